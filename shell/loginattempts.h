#pragma once

#include "identitycheck.h"

#include <QObject>
#include <QPointer>

#include <memory>

// The identity checks of the logins a person starts: one per press of the button, and the one a
// login by itself sends while the window is still being made, which the first press for the same
// address takes over. Only the latest attempt's answer counts; the busy cursor shows while any
// attempt is pending.
class LoginAttempts : public QObject
{
    Q_OBJECT

public:
    // Sends the check of a login by itself at once, when the settings ask for one.
    explicit LoginAttempts(QObject *parent = nullptr);
    ~LoginAttempts() override;

    // A login by itself has asked the server and nobody has taken its check over yet.
    bool startedEarly() const { return m_startCheck != nullptr; }
    // Starts the attempt for the server `address`. True, with the answer in `early`, when the
    // check the window's start sent has answered already; `answered` then never comes for it.
    bool begin(const QString &address, IdentityAnswer *early);
    // The latest attempt's answer is in and not handled yet.
    bool latestHasAnswer() const { return m_latest && m_latest->hasAnswer(); }
    // One pending attempt fewer: the one that just answered, however it was handled.
    void finish();
    int pending() const { return m_pending; }

signals:
    // The latest attempt's answer; its receiver calls `finish`. An earlier attempt's answer is
    // left aside and finished here.
    void answered(const IdentityAnswer &answer);

private:
    std::unique_ptr<IdentityCheck> m_startCheck;
    QPointer<IdentityCheck> m_latest;
    int m_pending = 0;
};

// What the identity check asks, for the server address as typed.
QUrl identityCheckUrl(const QString &address);
// Its request: no redirect followed, the private CA trusted, certificate errors ignored only when
// the settings say so. Made on the check's thread: the TLS library's set-up may still be under way.
QNetworkRequest identityCheckRequest();
