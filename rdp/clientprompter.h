#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class QProcess;

// Watches what the client prints and, when it asks a question on its terminal (trust a server
// certificate, a user name, domain or password), asks the person in a dialog and writes the answer
// to the client. It never answers by itself. Output that is not a question is kept only as a short
// rolling window, so a long session does not grow memory.
class ClientPrompter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWindowBytes = 8 * 1024;
    // How often the file's gateway password is given before the person is asked instead.
    static constexpr int kGatewayAnswers = 2;

    // `gatewayPassword` answers the client's own "GatewayPassword:" prompt, so that FreeRDP 2
    // never needs it on its command line.
    explicit ClientPrompter(QProcess *process, QString gatewayPassword = QString());
    ~ClientPrompter() override;

    enum class Question
    {
        None,
        Certificate,
        Username,
        Domain,
        Password,
        GatewayPassword
    };
    // What the tail of the client's output asks, if anything.
    static Question questionIn(const QByteArray &tail);

    // What FreeRDP 2 and 3 print about the certificate before they ask, without their log lines.
    struct Certificate
    {
        QString server; // host:port
        QString commonName;
        QString subject;
        QString issuer;
        QString fingerprint;
        bool changed = false;
        QString previousFingerprint; // when changed
    };
    static Certificate certificateIn(const QByteArray &output);
    // The summary the person reads, in the UI's language.
    static QString certificateText(const Certificate &certificate);

    // For a client started before its connection file was read.
    void setGatewayPassword(const QString &password) { m_gatewayPassword = password; }
    // The client's output, as it comes.
    void take(const QByteArray &chunk);
    // Whether the person refused the certificate the client asked about.
    bool certificateRefused() const { return m_refused; }

private:
    void ask(Question question);
    void answer(const QByteArray &text);
    void refuseCertificate();
    void dismiss();

    QProcess *m_process;
    QByteArray m_window;
    QPointer<QDialog> m_dialog;
    bool m_refused = false;
    QString m_gatewayPassword;
    int m_gatewayAnswers = 0;
};
