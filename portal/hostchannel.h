#pragma once

#include <QHash>
#include <QObject>

class QLocalServer;
class QLocalSocket;
class WebViewController;

// A local socket through which a program of the same user drives the host bridge. One JSON object
// per line each way: {"key": K, "value": V} in, every report out in the same form.
class HostChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLineBytes = 64 * 1024;

    explicit HostChannel(WebViewController *controller, QObject *parent = nullptr);
    ~HostChannel() override;

    // The socket's name for this user: a path in the private runtime directory on Unix.
    static QString defaultName();
    bool listen(const QString &name = defaultName());
    QString fullServerName() const;
    int hostCount() const { return m_buffers.size(); }

    // Parses one line; on failure returns false and sets error.
    static bool parseCommand(const QByteArray &line, QString &key, QString &value, QString &error);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void onReport(const QString &key, const QString &value);
    void sendLine(QLocalSocket *socket, const QByteArray &line);

    struct Buffer
    {
        QByteArray pending;
        bool discarding = false;
    };
    WebViewController *m_controller;
    QLocalServer *m_server;
    QHash<QLocalSocket *, Buffer> m_buffers;
};
