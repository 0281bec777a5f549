#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QProcess;

namespace rdpclient {

// What the run knows about one client program.
struct ClientInfo
{
    QString program;       // full path; empty when no client was found
    QString version;       // as the client printed it, e.g. "3.10.3"; empty when it did not say
    int majorVersion = 0;  // 0 when unknown; then the arguments keep the FreeRDP 2 form
    QSet<QString> offered; // option names it lists; empty: nothing is left out
    bool optionsFromHelp = false; // false: the names come from the version's known list
};

// "This is FreeRDP version 3.10.3 (n/a)" gives "3.10.3".
QString versionIn(const QByteArray &output);
int majorOf(const QString &version);
// A character of an option name: a letter or digit, then also "-".
bool isOptionNameChar(QChar c, bool first);
// The option names a /help text lists ("    /gateway: …", "    +window-drag …").
QSet<QString> optionsInHelp(const QByteArray &help);
// The options a stock client of this major version always lists, for when its help cannot be
// read (FreeRDP 2 opens the display before it prints anything). Empty when there is no such list.
QSet<QString> knownOptions(int majorVersion);
// Fills in the version and options from the two answers.
ClientInfo learnedFrom(const QString &program, const QByteArray &versionOutput,
                       const QByteArray &helpOutput);

} // namespace rdpclient

// Learns the installed client's version and options once per program and run, with asynchronous
// processes, so a click on a desktop never waits for it unless it is still under way.
class ClientProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAnswerTimeoutMs = 10000;

    // The run's one probe.
    static ClientProbe *instance();
    explicit ClientProbe(QObject *parent = nullptr);

    // Starts learning `program` unless it is known or under way. An empty program is known at once.
    void learn(const QString &program);
    bool knows(const QString &program) const;
    rdpclient::ClientInfo info(const QString &program) const;

signals:
    void learned(const QString &program);

private:
    void ask(const QString &program, const QString &option,
             const std::function<void(const QByteArray &)> &then);
    void finish(const rdpclient::ClientInfo &info);

    QHash<QString, rdpclient::ClientInfo> m_known;
    QSet<QString> m_underWay;
};
