// skyloft-exec: started by Skyloft ahead of need, once its window is up. When a desktop opens,
// Skyloft writes the client's program, arguments and environment to this program's standard input,
// and this program takes a session of its own and becomes the client: the same process, with the
// same pipes. A start from the large browser process would copy its page tables and make every
// thread of it fault on its memory afterwards; this costs a pipe write.
//
// Request: "SKX1", the body's length (4 bytes, little endian), then the body: the count of
// arguments and of environment entries (4 bytes each, little endian) and as many strings, each
// ended by a zero byte: the program (an absolute path), the arguments (the first is the program's
// name), the environment. Nothing may follow in the body. The standard input is read exactly that
// far, so whatever Skyloft writes later reaches the client.
//
// Exit codes: 0 when the input ends before a request (an unused stub let go), 126 for a request
// that is not well formed (nothing is run), 127 when the program cannot be run.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kMaxBody = 4u << 20;
constexpr int kBadRequest = 126;
constexpr int kCannotRun = 127;

void say(const char *a, const char *b = "", const char *c = "", const char *d = "")
{
    for (const char *s : {"skyloft-exec: ", a, b, c, d, "\n"}) {
        size_t left = std::strlen(s);
        while (left > 0) {
            const ssize_t n = ::write(2, s, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            s += n;
            left -= size_t(n);
        }
    }
}

// Reads exactly n bytes; 0 when the input ended before the first byte, -1 when it ended or failed
// later, 1 when all came.
int readExactly(char *buffer, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(0, buffer + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return got == 0 && r == 0 ? 0 : -1;
        got += size_t(r);
    }
    return 1;
}

uint32_t le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

} // namespace

int main()
{
    char header[8];
    const int head = readExactly(header, sizeof header);
    if (head == 0)
        return 0;
    if (head < 0 || std::memcmp(header, "SKX1", 4) != 0) {
        say("not a request");
        return kBadRequest;
    }
    const uint32_t length = le32(header + 4);
    if (length < 8 || length > kMaxBody) {
        say("request of a length out of bounds");
        return kBadRequest;
    }
    std::vector<char> body(length);
    if (readExactly(body.data(), length) != 1) {
        say("request cut short");
        return kBadRequest;
    }
    const uint32_t argumentCount = le32(body.data());
    const uint32_t environmentCount = le32(body.data() + 4);
    std::vector<char *> strings;
    char *p = body.data() + 8;
    char *const end = body.data() + body.size();
    while (p < end) {
        auto *zero = static_cast<char *>(std::memchr(p, 0, size_t(end - p)));
        if (!zero) {
            say("request with an unended string");
            return kBadRequest;
        }
        strings.push_back(p);
        p = zero + 1;
    }
    if (argumentCount < 1 || strings.size() != 1 + size_t(argumentCount) + environmentCount ||
        strings[0][0] != '/') {
        say("request that does not add up");
        return kBadRequest;
    }
    std::vector<char *> arguments(strings.begin() + 1, strings.begin() + 1 + argumentCount);
    arguments.push_back(nullptr);
    std::vector<char *> environment(strings.begin() + 1 + argumentCount, strings.end());
    environment.push_back(nullptr);
    // With no controlling terminal the client asks its questions on the pipes Skyloft reads,
    // never on a terminal Skyloft was started from.
    if (::setsid() < 0) {
        say("no session of its own: ", std::strerror(errno));
        return kBadRequest;
    }
    ::execve(strings[0], arguments.data(), environment.data());
    const int error = errno;
    say("cannot run ", strings[0], ": ", std::strerror(error));
    return kCannotRun;
}
