#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the FreeRDP client, put first on PATH: it writes its arguments, one per line, to
// a file of its own in the record directory and then waits, like a client with a desktop open,
// until it is ended. An optional script body replaces the waiting.
class StandInClient
{
public:
    explicit StandInClient(const QByteArray &body = "exec sleep 600\n")
    {
        const QString script = m_dir.filePath(QStringLiteral("xfreerdp"));
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n"
                "[ \"$1\" = /help ] && exit 0\n"
                "printf '%s\\n' \"$@\" > \"" +
                m_dir.filePath(QStringLiteral("args.")).toUtf8() + "$$\"\n" + body);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~StandInClient() { qputenv("PATH", m_oldPath); }

    // The argument lists of every start so far.
    QList<QStringList> starts() const
    {
        QList<QStringList> out;
        const QStringList files =
            QDir(m_dir.path())
                .entryList({QStringLiteral("args.*")}, QDir::Files, QDir::Time | QDir::Reversed);
        for (const QString &name : files) {
            QFile f(m_dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            if (!args.isEmpty() && args.last().isEmpty())
                args.removeLast();
            out << args;
        }
        return out;
    }
    QString directory() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
