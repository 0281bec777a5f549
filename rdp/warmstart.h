#pragma once

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

class QProcess;

// A client process started ahead of need. The stub program (skyloft-exec) waits on its standard
// input until it is told what to become, and then becomes the client in place: the process, its
// pipes and everything connected to them stay. A direct start from this large process costs more
// while the person waits: Qt 5 forks it, copying its page tables, and Qt 6's vfork start with a
// session of its own (a child hook) measured slower here than telling a stub. A Qt 6 build with no
// terminal kept, whose client needs no session, starts it directly (rdpclient::startStub).
//
// Taking the stub leaves none waiting for a moment; the next one is started after kRestartMs, off
// the path of the start that took it.
class WarmStart : public QObject
{
    Q_OBJECT

public:
    // An empty stub program makes a warm start that never has a stub.
    explicit WarmStart(QString stubProgram, QObject *parent = nullptr);
    ~WarmStart() override;
    // The one the download page takes its clients from, with the stub this installation carries.
    static WarmStart *instance();

    // Whether it ever has a stub: false for an empty stub program.
    bool startsStubs() const { return !m_stub.isEmpty(); }
    // Starts a stub unless one waits already.
    void prepare();
    bool isReady() const;
    // The waiting stub, now a child of `owner` and left to it; nullptr when none waits.
    QProcess *take(QObject *owner);

    // What a stub reads: the program (made absolute), the arguments after its name, and the
    // environment. Empty when the program cannot be found. A zero byte ends a string, as it would
    // in a direct start.
    static QByteArray request(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment);
    // Tells a taken stub to become `program`, with the stub's process environment when one was
    // set and this program's own otherwise, and `added` ("NAME=value" each) on top of it. Returns
    // once the request is written.
    static bool become(QProcess *stub, const QString &program, const QStringList &arguments,
                       const QByteArrayList &added = {});

    static constexpr int kRestartMs = 1000;

private:
    void startStub();

    QString m_stub;
    QPointer<QProcess> m_waiting;
};
