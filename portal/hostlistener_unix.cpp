// A listening socket of our own rather than QLocalServer: QLocalServer closes itself and removes
// its socket file on the first failed accept, and replaces whatever holds the name.
#include "hostlistener.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// How long to wait before accepting again when the process has no descriptor to spare.
constexpr int kAcceptRetryMs = 200;

bool toAddress(const QByteArray &path, sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Whether a server answers on path. A full backlog still counts as alive.
bool answers(const sockaddr_un &addr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true; // cannot tell: leave the name alone
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    const int err = errno;
    ::close(fd);
    return rc == 0 || (err != ECONNREFUSED && err != ENOENT);
}
} // namespace

struct HostListener::Private
{
    int fd = -1;
    QByteArray path;
    dev_t dev = 0;
    ino_t ino = 0;
    QSocketNotifier *notifier = nullptr;
    bool starved = false;
};

HostListener::HostListener(QObject *parent) : QObject(parent), d(new Private) {}

HostListener::~HostListener()
{
    if (d->fd < 0)
        return;
    ::close(d->fd);
    // Only our own socket file: another client may have taken the name since.
    struct stat st;
    if (::lstat(d->path.constData(), &st) == 0 && st.st_dev == d->dev && st.st_ino == d->ino)
        ::unlink(d->path.constData());
}

QString HostListener::fullServerName() const
{
    return d->fd < 0 ? QString() : QFile::decodeName(d->path);
}

HostListener::Result HostListener::listen(const QString &name, QString &error)
{
    if (d->fd >= 0) {
        error = QStringLiteral("already listening");
        return Result::Failed;
    }
    const QString full = QDir::isAbsolutePath(name) ? name : QDir::tempPath() + '/' + name;
    const QByteArray path = QFile::encodeName(full);
    sockaddr_un target;
    if (!toAddress(path, target)) {
        error = QStringLiteral("name too long");
        return Result::Failed;
    }
    // Bound first in a private directory beside the name and linked into place: the socket never
    // exists under its name with a wider mode, and link() never replaces what holds the name.
    QByteArray work = QFile::encodeName(QFileInfo(full).absolutePath()) + "/.skyloft-XXXXXX";
    sockaddr_un addr;
    if (!toAddress(work + "/s", addr)) {
        error = QStringLiteral("name too long");
        return Result::Failed;
    }
    if (!::mkdtemp(work.data())) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    const QByteArray bound = work + "/s";
    toAddress(bound, addr);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    Result result = Result::Failed;
    struct stat st;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::chmod(bound.constData(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
        ::lstat(bound.constData(), &st) == 0) {
        for (int attempt = 0; attempt < 3 && result == Result::Failed; ++attempt) {
            if (::link(bound.constData(), path.constData()) == 0) {
                result = Result::Listening;
            } else if (errno != EEXIST) {
                break;
            } else if (answers(target)) {
                result = Result::InUse;
            } else {
                ::unlink(path.constData()); // left by a client that ended without cleaning up
            }
        }
    }
    if (result == Result::Failed)
        error = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(bound.constData());
    ::rmdir(work.constData());
    if (result != Result::Listening) {
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    d->fd = fd;
    d->path = path;
    d->dev = st.st_dev;
    d->ino = st.st_ino;
    d->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // An instrumented build checks an object's type on the first call, which takes descriptors:
    // make that call now rather than when descriptors have run out.
    d->notifier->setEnabled(true);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int client = ::accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                d->starved = false;
                auto *socket = new QLocalSocket(this);
                if (socket->setSocketDescriptor(client))
                    emit newConnection(socket);
                else
                    delete socket; // closes the descriptor
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: the host waits in the backlog; try again shortly
            // rather than spin on a socket that stays readable.
            if (!d->starved)
                qDebug() << "HostChannel: cannot accept a host for now:" << std::strerror(errno);
            d->starved = true;
            d->notifier->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] { d->notifier->setEnabled(true); });
            return;
        }
    });
    return Result::Listening;
}
