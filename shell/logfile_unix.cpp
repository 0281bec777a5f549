/*
 * Holds one descriptor from constructor to destructor; m_handle stays -1 when the file cannot be
 * opened or examined, and append() then refuses. m_size starts at the size found and grows only
 * after a complete write, which makes it the point to go back to.
 */
#include "logfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogFile::LogFile(const QByteArray &path) : m_handle(-1)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    // A file left by an earlier version carries the default mode.
    if (st.st_mode & 077)
        ::fchmod(fd, st.st_mode & 0700);
    m_handle = fd;
    m_size = st.st_size;
}

LogFile::~LogFile()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

bool LogFile::isOpen() const
{
    return m_handle >= 0;
}

bool LogFile::append(const QByteArray &data)
{
    if (m_handle < 0)
        return false;
    const int fd = int(m_handle);
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // write() may take only part of the data, or be interrupted by a signal before any; both
        // go round again.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // From 1000 bytes, an append of 80 that stops after 30 is cut back to 1000.
            if (p != data.constData())
                (void)::ftruncate(fd, off_t(m_size));
            return false;
        }
    }
    m_size += data.size();
    return true;
}

void LogFile::restrictDirectory(const QByteArray &path)
{
    struct stat st;
    // Only the owner's bits remain: 0755 becomes 0700.
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077))
        ::chmod(path.constData(), st.st_mode & 0700);
}
