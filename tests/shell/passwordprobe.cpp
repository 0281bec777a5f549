// Writes and reads back a remembered password in whatever Secret Service state the environment
// gives, and prints what happened and where the system-wide settings were looked for, for the
// settings test to judge.
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <sys/stat.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString password = QStringLiteral("probe-s3cret-\u03a9");
    QElapsedTimer timer;
    timer.start();
    // "read" only reads what an earlier run (or another account) left; "login" then logs in as
    // an automatic login does, with the field as read and untouched.
    const QString mode = app.arguments().value(1);
    if (mode.isEmpty())
        writeClientConfig(QStringLiteral("password"), password);
    const qint64 writeMs = timer.restart();
    const QString read = readClientConfig(QStringLiteral("password"));
    const qint64 readMs = timer.elapsed();
    if (mode == QLatin1String("login"))
        storePasswordAtLogin(true, read, false);
    const QString stored = QSettings(clientConfigPath(), QSettings::IniFormat)
                               .value(QStringLiteral("password"))
                               .toString();
    struct stat st;
    const QByteArray keyFile =
        QFile::encodeName(clientConfigDir() + QStringLiteral("/ClientConfig.key"));
    const QString keyMode = stat(keyFile.constData(), &st) == 0
                                ? QString::number(st.st_mode & 0777, 8)
                                : QStringLiteral("none");
    out << "marker=" << stored.section(QLatin1Char(':'), 0, 0) << "\n"
        << "roundtrip="
        << (read == password ? "ok"
            : read.isEmpty() ? "empty"
                             : "garbage")
        << "\n"
        << "keyfile=" << keyMode << "\n"
        << "writems=" << writeMs << "\n"
        << "readms=" << readMs << "\n"
        << "systemfile=" << systemClientConfigPath() << "\n"
        << "serviceIP=" << readClientConfig(QStringLiteral("serviceIP")) << "\n";
    return 0;
}
