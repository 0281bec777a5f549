// The per-user application data folder already admits the user only, and new files inherit that.
#include "logfile.h"

#include <QFile>
#include <QString>

#include <windows.h>

LogFile::LogFile(const QByteArray &path) : m_handle(qintptr(INVALID_HANDLE_VALUE))
{
    const QString name = QFile::decodeName(path);
    // OPEN_ALWAYS keeps an existing file's contents and creates a missing one, but a missing
    // directory makes the call fail.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(name.utf16()), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return;
    }
    // The handle is stored only once the size is known, so after a failure isOpen() is false and
    // the destructor closes nothing.
    m_handle = qintptr(h);
    m_size = size.QuadPart;
}

LogFile::~LogFile()
{
    if (isOpen())
        CloseHandle(HANDLE(m_handle));
}

bool LogFile::isOpen() const
{
    return HANDLE(m_handle) != INVALID_HANDLE_VALUE;
}

bool LogFile::append(const QByteArray &data)
{
    if (!isOpen())
        return false;
    const HANDLE h = HANDLE(m_handle);
    LARGE_INTEGER at;
    at.QuadPart = m_size;
    // A fresh handle points at offset 0, where writing would overwrite the earlier lines.
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        return false;
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(h, p, DWORD(left), &written, nullptr) || written == 0) {
            // A partial write is undone: with m_size 1000 and 40 of 100 bytes written, the file is
            // cut back to 1000. SetEndOfFile cuts at the file pointer, so the seek comes first.
            if (p != data.constData()) {
                SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
                SetEndOfFile(h);
            }
            return false;
        }
        p += written;
        left -= written;
    }
    m_size += data.size();
    return true;
}

void LogFile::restrictDirectory(const QByteArray &) {}
