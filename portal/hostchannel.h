#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>

class HostListener;
class QLocalSocket;
class WebViewController;

// A local socket through which a program of the same user drives the host bridge. One JSON object
// per line each way: {"key": K, "value": V} in, every report out in the same form.
class HostChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLineBytes = 64 * 1024;
    static constexpr int kMaxHosts = 16;
    // Reports waiting for hosts that do not read, per host and for all hosts together.
    static constexpr qint64 kMaxUnsentPerHost = 4 * 1024 * 1024;
    static constexpr qint64 kMaxUnsentTotal = 16 * 1024 * 1024;

    explicit HostChannel(WebViewController *controller, QObject *parent = nullptr);
    ~HostChannel() override;

    // The socket's name for this user: a path in the private runtime directory on Unix.
    static QString defaultName();
    // False when the name cannot be used, or when a live client already serves it (that one is
    // left alone).
    bool listen(const QString &name = defaultName());
    QString fullServerName() const;
    int hostCount() const { return m_hosts.size(); }
    qint64 unsentBytes() const;

    // Parses one line; on failure returns false and sets error.
    static bool parseCommand(const QByteArray &line, QString &key, QString &value, QString &error);

private:
    void onNewConnection(QLocalSocket *socket);
    void onReadyRead(QLocalSocket *socket);
    void onReport(const QString &key, const QString &value);
    void sendLine(QLocalSocket *socket, const QByteArray &line);
    void dropHost(QLocalSocket *socket);

    struct Host
    {
        QByteArray pending;
        bool discarding = false;
    };
    WebViewController *m_controller;
    HostListener *m_listener;
    // Keys are only compared, never followed, unless the host is still in the table.
    QHash<QLocalSocket *, Host> m_hosts;
    bool m_refusing = false;
};
