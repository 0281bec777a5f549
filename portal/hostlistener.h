#pragma once

#include <QObject>

#include <memory>

class QLocalSocket;

// Takes hosts in on a local socket name, one implementation per platform. It keeps listening when
// an accept fails (a process out of file descriptors), and it never takes the name from a server
// that still answers.
class HostListener : public QObject
{
    Q_OBJECT

public:
    enum class Result
    {
        Listening,
        InUse,
        Failed
    };

    explicit HostListener(QObject *parent = nullptr);
    ~HostListener() override;

    // On failure error says why; InUse means a live server holds the name and was left alone.
    Result listen(const QString &name, QString &error);
    QString fullServerName() const;

signals:
    // A connected host; the receiver takes it over (it starts as the listener's child).
    void newConnection(QLocalSocket *socket);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
