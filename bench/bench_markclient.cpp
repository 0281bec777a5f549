// Stands in for the FreeRDP client: answers the version and option probes at once and otherwise
// writes the wall-clock time of its start to the file named by SKYLOFT_BENCH_MARK.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char **argv)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (argc > 1 && std::strcmp(argv[1], "/version") == 0) {
        std::puts("This is FreeRDP version 2.11.7 (n/a)");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "/help") == 0) {
        std::puts("Usage: xfreerdp [file] [options]\n    /v:<server>[:port]  Server hostname");
        return 0;
    }
    const char *mark = std::getenv("SKYLOFT_BENCH_MARK");
    if (!mark)
        return 1;
    FILE *f = std::fopen(mark, "w");
    if (!f)
        return 1;
    std::fprintf(f, "%ld.%09ld\n", long(now.tv_sec), now.tv_nsec);
    std::fclose(f);
    return 0;
}
