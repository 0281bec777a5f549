#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the FreeRDP client, put first on PATH under both names the launcher looks for
// ("xfreerdp3", then "xfreerdp"; the name does not tell the version): it answers
// /version and /help the way the real one does, writes the arguments of each start, one per line,
// to a file of its own in the record directory and then waits, like a client with a desktop open,
// until it is ended. An optional script body replaces the waiting. With a version 3, it reads its
// arguments from /args-from:env:NAME or from /args-from:fd:N to the stream's end, as FreeRDP 3
// does. It also notes how many sockets it holds, and which descriptors.
class StandInClient
{
public:
    explicit StandInClient(const QByteArray &body = "exec sleep 600\n",
                           const QByteArray &version = "2.11.7", const QByteArray &help = {})
    {
        const QString script = m_dir.filePath(QStringLiteral("xfreerdp"));
        const QByteArray record = m_dir.filePath(QStringLiteral("args.")).toUtf8() + "$$";
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // Each record is written whole and then moved into place, so a reader never sees half.
        // bash: a descriptor above 9 is named in a redirection.
        f.write("#!/bin/bash\n"
                "if [ \"$1\" = /version ]; then echo 'This is FreeRDP version " +
                version +
                " (stand-in)'; exit 0; fi\n"
                "if [ \"$1\" = /help ]; then cat <<'HELP'\n" +
                help +
                "HELP\nexit 0; fi\n"
                "printf '%s\\n' \"$@\" > \"" +
                record +
                ".cmdline\"\n"
                "find /proc/$$/fd -mindepth 1 -printf '%f %l\\n' > \"" +
                record + ".fds.part\"; mv \"" + record + ".fds.part\" \"" + record +
                ".fds\"\n"
                "n=0; for d in /proc/$$/fd/*; do case \"$(readlink \"$d\")\" in socket:*) "
                "n=$((n+1));; esac; done; echo $n > \"" +
                record +
                ".sockets\"\n"
                "case \"$1\" in\n"
                "/args-from:env:*) eval \"printf '%s' \\\"\\$${1#/args-from:env:}\\\"\" > \"" +
                record +
                ".part\" ;;\n"
                "/args-from:fd:*) eval \"cat <&${1#/args-from:fd:}\" > \"" +
                record +
                ".part\" ;;\n"
                "*) printf '%s\\n' \"$@\" > \"" +
                record +
                ".part\" ;;\n"
                "esac\n"
                "mv \"" +
                record + ".part\" \"" + record + "\"\n" + body);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::link(script, m_dir.filePath(QStringLiteral("xfreerdp3")));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~StandInClient() { qputenv("PATH", m_oldPath); }

    // The argument lists of every start so far, as the client read them.
    QList<QStringList> starts() const { return records(QString()); }
    // The command lines of every start so far, as any process could read them.
    QList<QStringList> commandLines() const { return records(QStringLiteral(".cmdline")); }
    // The descriptors each start held as it began ("number target"), but the script's own (255).
    QList<QStringList> descriptors() const
    {
        QList<QStringList> out = records(QStringLiteral(".fds"));
        for (QStringList &fds : out)
            fds = fds.filter(QRegularExpression(QStringLiteral("^(?!255 )")));
        return out;
    }
    // How many sockets each start held, as it began.
    QList<QStringList> socketCounts() const { return records(QStringLiteral(".sockets")); }
    QString directory() const { return m_dir.path(); }
    // The path the launcher finds first.
    QString program() const { return m_dir.filePath(QStringLiteral("xfreerdp3")); }

private:
    QList<QStringList> records(const QString &suffix) const
    {
        const QRegularExpression name(QStringLiteral("^args\\.\\d+") +
                                      QRegularExpression::escape(suffix) + QLatin1Char('$'));
        QList<QStringList> out;
        const QStringList files =
            QDir(m_dir.path())
                .entryList({QStringLiteral("args.*")}, QDir::Files, QDir::Time | QDir::Reversed);
        for (const QString &file : files) {
            if (!name.match(file).hasMatch())
                continue;
            QFile f(m_dir.filePath(file));
            f.open(QIODevice::ReadOnly);
            QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            if (!args.isEmpty() && args.last().isEmpty())
                args.removeLast();
            out << args;
        }
        return out;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
