// Writes and reads back a remembered password in whatever Secret Service state the environment
// gives, and prints what happened, for the settings test to judge.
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
    // "read" only reads what an earlier run (or another account) left.
    if (app.arguments().value(1) != QLatin1String("read"))
        writeClientConfig(QStringLiteral("password"), password);
    const qint64 writeMs = timer.restart();
    const QString read = readClientConfig(QStringLiteral("password"));
    const qint64 readMs = timer.elapsed();
    const QString stored = QSettings(clientConfigPath(), QSettings::IniFormat)
                               .value(QStringLiteral("password"))
                               .toString();
    struct stat st;
    const QByteArray keyFile =
        QFile::encodeName(clientConfigDir() + QStringLiteral("/ClientConfig.key"));
    const QString mode = stat(keyFile.constData(), &st) == 0 ? QString::number(st.st_mode & 0777, 8)
                                                             : QStringLiteral("none");
    out << "marker=" << stored.section(QLatin1Char(':'), 0, 0) << "\n"
        << "roundtrip="
        << (read == password ? "ok"
            : read.isEmpty() ? "empty"
                             : "garbage")
        << "\n"
        << "keyfile=" << mode << "\n"
        << "writems=" << writeMs << "\n"
        << "readms=" << readMs << "\n";
    return 0;
}
