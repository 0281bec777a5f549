#pragma once

#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QPointer>

class QProcess;

// Watches what the client prints and, when it asks a question on its terminal (trust a server
// certificate, a user name, domain or password), asks the person in a dialog and writes the answer
// to the client. It never answers by itself, but for the gateway password it was given. The
// client asks for the desktop's (or the gateway's) user name, domain and password one after the
// other, each only when it lacks it; the person fills them in one dialog, whose answers go to the
// client's following questions of that group in turn. Output that is not a question is kept only
// as a short rolling window, so a long session does not grow memory.
class ClientPrompter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWindowBytes = 8 * 1024;
    // How often the file's gateway password is given before the person is asked instead.
    static constexpr int kGatewayAnswers = 2;

    // What the connection already says, for the dialogs to name the peer and fill their fields.
    struct Known
    {
        QString desktop; // host:port
        QString gateway; // host:port, empty for none
        QString user, domain;
        QString gatewayUser, gatewayDomain;
        // Answers the client's own "GatewayPassword:" prompt, so that FreeRDP 2 never needs it
        // on its command line.
        QString gatewayPassword;
    };

    ClientPrompter(QProcess *process, Known known);
    ~ClientPrompter() override;

    enum class Question
    {
        None,
        Certificate,
        Username,
        Domain,
        Password,
        GatewayUsername,
        GatewayDomain,
        GatewayPassword,
        Pin // a smart card's; asked alone
    };
    // What the tail of the client's output asks, if anything.
    static Question questionIn(const QByteArray &tail);

    // A credentials question's group and its place in the order the client asks in.
    enum class Party
    {
        None,
        Desktop,
        Gateway
    };
    enum Field
    {
        User,
        Domain,
        Password,
        FieldCount
    };
    static Party partyOf(Question question);
    static Field fieldOf(Question question);

    // What FreeRDP 2 and 3 print about the certificate before they ask.
    struct Certificate
    {
        QString server; // host:port
        QString kind;   // the client's own word: "RDP-Server", "RDP-Gateway", "RDP-Redirect"
        QString commonName;
        QString subject;
        QString issuer;
        QDateTime validFrom, validTo; // FreeRDP 3 only; invalid where the client does not say
        QString fingerprint;
        bool changed = false;
        QString previousFingerprint; // when changed
        // The client's own finding, from its log: the name is not the address it connects to.
        bool nameMismatch = false;
        bool clientLogged = false; // whether any of the client's certificate log lines were seen
    };
    static Certificate certificateIn(const QByteArray &output);
    // Whether the name on the certificate covers the host it was had from: FreeRDP's finding,
    // else (when its log was not seen) the common name against the host.
    static bool nameMatches(const Certificate &certificate);
    enum class Validity
    {
        Unknown, // the client gave no dates
        Valid,
        Expired,
        NotYetValid
    };
    static Validity validityAt(const Certificate &certificate, const QDateTime &now);
    // Whether the certificate is the gateway's rather than the desktop's.
    static bool isGateway(const Certificate &certificate, const Known &known);
    // The summary the person reads, in the UI's language.
    static QString certificateText(const Certificate &certificate);
    // What is wrong with it, one plain sentence a line; empty when nothing the client said is.
    static QString certificateProblems(const Certificate &certificate, const QDateTime &now);

    // The client's output, as it comes.
    void take(const QByteArray &chunk);
    // Whether the person refused the certificate the client asked about.
    bool certificateRefused() const { return m_refused; }

private:
    void ask(Question question);
    void askCertificate();
    void askCredentials(Question question);
    void askAlone(Question question);
    bool answerFromDialog(Question question);
    void answer(const QByteArray &text);
    void refuseCertificate();
    void giveUp();
    void dismiss();
    void forgetAnswers();

    QProcess *m_process;
    Known m_known;
    QByteArray m_window;
    QPointer<QDialog> m_dialog;
    bool m_refused = false;
    int m_gatewayAnswers = 0;
    // What the person typed for the questions of one group still to come, in the client's order.
    Party m_party = Party::None;
    int m_nextField = FieldCount;
    QString m_answers[FieldCount];
};
