#include "privatefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rdp {

QByteArray readWholeFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    // To the end, not to a size asked for first: it may still grow. A short read of a file is its
    // end, which saves a connection file the call that would find it.
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, int(n));
        if (n > 0 && size_t(n) == sizeof chunk)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return bytes;
}

struct PrivateFile::Open
{
    QString path;
    QByteArray name;
    int fd;
};

PrivateFile::PrivateFile(const QString &stem, const QString &suffix)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // One draw for all six: each is a system call.
        quint64 draw = QRandomGenerator::global()->generate64();
        QString random(6, QLatin1Char('x'));
        for (QChar &c : random) {
            c = QLatin1Char(kLetters[draw % 62]);
            draw /= 62;
        }
        const QString path = stem + random + suffix;
        const QByteArray name = QFile::encodeName(path);
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_open.reset(new Open{path, name, fd});
            return;
        }
        if (errno != EEXIST && errno != EINTR)
            return;
    }
}

void PrivateFile::Remove::operator()(Open *open) const
{
    ::close(open->fd);
    ::unlink(open->name.constData());
    delete open;
}

QString PrivateFile::path() const
{
    return m_open ? m_open->path : QString();
}

QString PrivateFile::fill(const QByteArray &bytes)
{
    if (!m_open)
        return QString();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(m_open->fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const std::unique_ptr<Open> open(m_open.release());
    if (::close(open->fd) != 0 || written != bytes.size()) {
        ::unlink(open->name.constData());
        return QString();
    }
    return open->path;
}

QString createPrivateFile(const QString &stem, const QString &suffix, const QByteArray &bytes)
{
    return PrivateFile(stem, suffix).fill(bytes);
}

bool makePrivateDirectory(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Whoever made it, it counts only when it is ours and no one else can put files in it.
    struct stat st;
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

} // namespace rdp
