#pragma once

#include <QByteArray>
#include <QtGlobal>

// One day's log file, open for the length of one message. One implementation per platform.
class LogFile
{
public:
    // Opens path for appending, creating it readable by the user only; never creates a directory.
    explicit LogFile(const QByteArray &path);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    bool isOpen() const;
    qint64 size() const { return m_size; }
    // Appends all of data, or after a failed or short write (disk full) takes the file back to
    // where it was, so that no piece of a line is left for the next one to run on from.
    bool append(const QByteArray &data);

    // Takes group and other access off a directory of the user's own.
    static void restrictDirectory(const QByteArray &path);

private:
    qintptr m_handle;
    qint64 m_size = 0;
};
