#pragma once

#include <QStringList>
#include <QtGlobal>

// Records what is logged while it lives, and hands every message on to the handler that was
// installed before. One at a time: a message handler is a plain function.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(record)) { s_active = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    int countStartingWith(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : m_lines)
            n += line.startsWith(prefix);
        return n;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (!s_active)
            return;
        s_active->m_lines << text;
        if (s_active->m_previous)
            s_active->m_previous(type, context, text);
    }

    QtMessageHandler m_previous;
    QStringList m_lines;
    static inline LogCapture *s_active = nullptr;
};
