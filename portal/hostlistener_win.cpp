// Named pipes through QLocalServer. Another instance may create pipe instances of the same name,
// so a live server is looked for first; a server that stopped after a failed accept is reopened.
#include "hostlistener.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
constexpr int kProbeMs = 300;
constexpr int kRelistenMs = 1000;
} // namespace

struct HostListener::Private
{
    QLocalServer *server = nullptr;
    QString name;
};

HostListener::HostListener(QObject *parent) : QObject(parent), d(new Private)
{
    d->server = new QLocalServer(this);
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            socket->setParent(this);
            emit newConnection(socket);
        }
    });
}

HostListener::~HostListener() = default;

QString HostListener::fullServerName() const
{
    return d->server->fullServerName();
}

HostListener::Result HostListener::listen(const QString &name, QString &error)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kProbeMs)) {
        probe.abort();
        return Result::InUse;
    }
    if (!d->server->listen(name)) {
        error = d->server->errorString();
        return Result::Failed;
    }
    d->name = name;
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this] {
        if (!d->server->isListening())
            d->server->listen(d->name);
    });
    watch->start(kRelistenMs);
    return Result::Listening;
}
