#include "clientprompter.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
const QByteArray kTrustQuestion = "Do you trust the above certificate? (Y/T/N)";

// "host:port" without its port; "[::1]:3389" gives "::1".
QString hostOf(const QString &address)
{
    QString host = address;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.indexOf(QLatin1Char(':')) == colon)
        host.truncate(colon);
    else if (host.startsWith(QLatin1Char('[')) && host.contains(QLatin1String("]:")))
        host = host.mid(1, host.indexOf(QLatin1Char(']')) - 1);
    return host;
}

// The same peer, a port left out being the usual one.
bool sameAddress(const QString &a, const QString &b, int defaultPort)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const auto withPort = [defaultPort](const QString &address) {
        return hostOf(address) == address ? address + QStringLiteral(":%1").arg(defaultPort)
                                          : address;
    };
    return withPort(a).compare(withPort(b), Qt::CaseInsensitive) == 0;
}

// OpenSSL's way of printing a time: "Jan  3 23:48:19 2027 GMT".
QDateTime opensslTime(const QString &text)
{
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() != 5 || parts[4] != QLatin1String("GMT"))
        return QDateTime();
    const int month = months.indexOf(parts[0]) + 1;
    const QTime time = QTime::fromString(parts[2], QStringLiteral("HH:mm:ss"));
    const QDate date(parts[3].toInt(), month, parts[1].toInt());
    if (month == 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QString shownTime(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

// A certificate's name against a host: equal, or a wildcard for one label.
bool nameCovers(const QString &name, const QString &host)
{
    if (name.compare(host, Qt::CaseInsensitive) == 0)
        return true;
    if (!name.startsWith(QLatin1String("*.")))
        return false;
    const int dot = host.indexOf(QLatin1Char('.'));
    return dot > 0 && host.mid(dot).compare(name.mid(1), Qt::CaseInsensitive) == 0;
}
} // namespace

ClientPrompter::ClientPrompter(QProcess *process, Known known)
    : QObject(process), m_process(process), m_known(std::move(known))
{
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        dismiss();
        forgetAnswers();
    });
}

ClientPrompter::~ClientPrompter()
{
    forgetAnswers();
    if (m_dialog)
        m_dialog->deleteLater();
}

ClientPrompter::Question ClientPrompter::questionIn(const QByteArray &tail)
{
    // A question is the client's last, unfinished line, never a line it logs: a log line can
    // carry any text of the connection file ("Unsupported RDP file binary option x
    // [value=…]"), and an answer would go to whatever the client reads next. Where the
    // client logs before the person answers, the log line follows the question on its line.
    const QByteArray last = tail.mid(tail.lastIndexOf('\n') + 1);
    if (last.startsWith(kTrustQuestion))
        return Question::Certificate;
    if (last.startsWith('['))
        return Question::None;
    // "Password: ", "Domain: ", "Username: "; FreeRDP 3 pads its prompt: "Domain:          ".
    const QByteArray trimmed = last.trimmed();
    if (!trimmed.endsWith(':') || last.size() == trimmed.size() || !last.endsWith(' '))
        return Question::None;
    const QByteArray word = trimmed.left(trimmed.size() - 1).trimmed();
    // The gateway's words end like the desktop's: they are told apart first.
    if (word.endsWith("GatewayPassword"))
        return Question::GatewayPassword;
    if (word.endsWith("GatewayDomain"))
        return Question::GatewayDomain;
    if (word.endsWith("GatewayUsername"))
        return Question::GatewayUsername;
    if (word.endsWith("Smartcard-Pin"))
        return Question::Pin;
    if (word.endsWith("Password"))
        return Question::Password;
    if (word.endsWith("Domain"))
        return Question::Domain;
    if (word.endsWith("Username") || word.endsWith("User name"))
        return Question::Username;
    return Question::None;
}

ClientPrompter::Party ClientPrompter::partyOf(Question question)
{
    switch (question) {
    case Question::Username:
    case Question::Domain:
    case Question::Password:
        return Party::Desktop;
    case Question::GatewayUsername:
    case Question::GatewayDomain:
    case Question::GatewayPassword:
        return Party::Gateway;
    default:
        return Party::None;
    }
}

ClientPrompter::Field ClientPrompter::fieldOf(Question question)
{
    switch (question) {
    case Question::Username:
    case Question::GatewayUsername:
        return User;
    case Question::Domain:
    case Question::GatewayDomain:
        return Domain;
    case Question::Password:
    case Question::GatewayPassword:
        return Password;
    default:
        return FieldCount;
    }
}

ClientPrompter::Certificate ClientPrompter::certificateIn(const QByteArray &output)
{
    // FreeRDP 2: "Certificate details for h:p (RDP-Server):" or "!!!Certificate for h:p
    // (RDP-Server) has changed!!!" then "New Certificate details:" and "Old Certificate details:".
    // FreeRDP 3 prints the same on its terminal, and the dates. Its log lines ("[time]
    // [pid:tid] [LEVEL]…") say "has changed" for a certificate it has never seen, so of the log
    // only the name check of its TLS layer is read, which comes before the details.
    static const QRegularExpression logLine(QStringLiteral("^\\[\\d+:\\d+:\\d+:\\d+\\] \\["));
    static const QRegularExpression mismatchFor(QStringLiteral(
        "\\[com\\.freerdp\\.crypto\\] - .*The hostname used for this connection \\((\\S+)\\)"));
    static const QRegularExpression details(
        QStringLiteral("^Certificate details for (\\S+) \\((.*)\\):"));
    static const QRegularExpression changed(
        QStringLiteral("^!!!Certificate for (\\S+) \\((.*)\\) has changed!!!"));
    static const QRegularExpression field(QStringLiteral(
        "^\\s+(Common Name|Subject|Issuer|Valid from|Valid to|Thumbprint):\\s*(.*)$"));
    Certificate c;
    bool old = false;
    QString mismatched; // the address the client last found the name wrong for
    for (QString line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (logLine.match(line).hasMatch()) {
            if (const auto m = mismatchFor.match(line); m.hasMatch())
                mismatched = m.captured(1);
            continue;
        }
        const auto start = [&](const QRegularExpressionMatch &m, bool hasChanged) {
            c = Certificate(); // a question asked again starts anew
            c.server = m.captured(1);
            c.kind = m.captured(2);
            c.changed = hasChanged;
            c.nameMismatch = !mismatched.isEmpty() && mismatched == c.server;
            mismatched.clear();
            old = false;
        };
        if (const auto m = details.match(line); m.hasMatch()) {
            start(m, false);
        } else if (const auto m = changed.match(line); m.hasMatch()) {
            start(m, true);
        } else if (line.startsWith(QLatin1String("Old Certificate details"))) {
            old = true;
        } else if (line.startsWith(QLatin1String("New Certificate details"))) {
            old = false;
        } else if (const auto m = field.match(line); m.hasMatch()) {
            const QString name = m.captured(1);
            const QString value = m.captured(2).trimmed();
            if (old) {
                if (name == QLatin1String("Thumbprint"))
                    c.previousFingerprint = value;
                continue;
            }
            if (name == QLatin1String("Valid from"))
                c.validFrom = opensslTime(value);
            else if (name == QLatin1String("Valid to"))
                c.validTo = opensslTime(value);
            else
                (name == QLatin1String("Common Name") ? c.commonName
                 : name == QLatin1String("Subject")   ? c.subject
                 : name == QLatin1String("Issuer")    ? c.issuer
                                                      : c.fingerprint) = value;
        }
    }
    return c;
}

bool ClientPrompter::nameMatches(const Certificate &c)
{
    // FreeRDP checks the name only for a certificate it has not seen before; for a changed one
    // its silence says nothing. The common name is then what the person can be told about.
    if (c.nameMismatch)
        return false;
    return c.commonName.isEmpty() || nameCovers(c.commonName, hostOf(c.server));
}

ClientPrompter::Validity ClientPrompter::validityAt(const Certificate &c, const QDateTime &now)
{
    if (!c.validFrom.isValid() && !c.validTo.isValid())
        return Validity::Unknown;
    if (c.validFrom.isValid() && now < c.validFrom)
        return Validity::NotYetValid;
    if (c.validTo.isValid() && now > c.validTo)
        return Validity::Expired;
    return Validity::Valid;
}

bool ClientPrompter::isGateway(const Certificate &c, const Known &known)
{
    return c.kind == QLatin1String("RDP-Gateway") || sameAddress(c.server, known.gateway, 443);
}

QString ClientPrompter::certificateText(const Certificate &c)
{
    QStringList lines;
    auto add = [&lines](const QString &label, const QString &value) {
        if (!value.isEmpty())
            lines << label + QLatin1Char(' ') + value;
    };
    add(tr("服务器："), c.server);
    add(tr("通用名称："), c.commonName);
    add(tr("主题："), c.subject);
    add(tr("颁发者："), c.issuer);
    if (c.validFrom.isValid() || c.validTo.isValid()) {
        add(tr("有效期自："), c.validFrom.isValid() ? shownTime(c.validFrom) : QString());
        add(tr("有效期至："), c.validTo.isValid() ? shownTime(c.validTo) : QString());
    } else {
        // FreeRDP 2 prints no dates.
        lines << tr("有效期：远程桌面客户端未提供");
    }
    // A fingerprint is longer than the rest: on a line of its own, below its label.
    if (!c.fingerprint.isEmpty())
        lines << tr("指纹：") << QStringLiteral("    ") + c.fingerprint;
    if (!c.previousFingerprint.isEmpty())
        lines << tr("以前的指纹：") << QStringLiteral("    ") + c.previousFingerprint;
    return lines.join(QLatin1Char('\n'));
}

QString ClientPrompter::certificateProblems(const Certificate &c, const QDateTime &now)
{
    QStringList lines;
    if (!nameMatches(c))
        lines << (c.commonName.isEmpty()
                      ? tr("证书上的名称与服务器地址 %1 不符。").arg(hostOf(c.server))
                      : tr("证书上的名称 %1 与服务器地址 %2 不符。")
                            .arg(c.commonName, hostOf(c.server)));
    switch (validityAt(c, now)) {
    case Validity::Expired:
        lines << tr("证书已于 %1 过期。").arg(shownTime(c.validTo));
        break;
    case Validity::NotYetValid:
        lines << tr("证书要到 %1 才生效。").arg(shownTime(c.validFrom));
        break;
    default:
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

void ClientPrompter::take(const QByteArray &chunk)
{
    m_window += chunk;
    if (m_window.size() > kWindowBytes)
        m_window = m_window.right(kWindowBytes);
    const Question question = questionIn(m_window);
    if (question == Question::None)
        return;
    if (question == Question::GatewayPassword && !m_known.gatewayPassword.isEmpty() &&
        m_gatewayAnswers < kGatewayAnswers) {
        // The file's own gateway password, handed over here rather than on the command line.
        ++m_gatewayAnswers;
        m_window.clear();
        if (m_process->state() != QProcess::NotRunning)
            m_process->write(m_known.gatewayPassword.toLocal8Bit() + '\n');
        qDebug() << "rdp client asked for the gateway password: given from the connection file";
        return;
    }
    if (m_dialog || answerFromDialog(question))
        return;
    ask(question);
}

bool ClientPrompter::answerFromDialog(Question question)
{
    // Only a later field of the group the person filled in: a field asked again (after a wrong
    // password, say) is a new round, asked anew.
    const Party party = partyOf(question);
    const int field = fieldOf(question);
    if (party == Party::None || party != m_party || field < m_nextField)
        return false;
    m_window.clear();
    if (m_process->state() != QProcess::NotRunning)
        m_process->write(m_answers[field].toLocal8Bit() + '\n');
    m_nextField = field + 1;
    if (m_nextField >= FieldCount)
        forgetAnswers();
    return true;
}

void ClientPrompter::forgetAnswers()
{
    for (QString &answer : m_answers) {
        answer.fill(QLatin1Char(' '));
        answer.clear();
    }
    m_party = Party::None;
    m_nextField = FieldCount;
}

void ClientPrompter::ask(Question question)
{
    forgetAnswers();
    if (question == Question::Certificate)
        askCertificate();
    else if (partyOf(question) != Party::None)
        askCredentials(question);
    else
        askAlone(question);
    m_dialog->show();
}

void ClientPrompter::askCertificate()
{
    auto *dialog = new QDialog(nullptr);
    dialog->setObjectName(QStringLiteral("certificatePrompt"));
    dialog->setWindowTitle(tr("远程桌面证书"));
    auto *layout = new QVBoxLayout(dialog);
    const int detailsEnd = m_window.lastIndexOf(kTrustQuestion);
    const Certificate certificate = certificateIn(m_window.left(detailsEnd));
    const bool gateway = isGateway(certificate, m_known);
    const QString server = !certificate.server.isEmpty() ? certificate.server
                           : gateway                     ? m_known.gateway
                                                         : m_known.desktop;
    const QString whose = gateway ? tr("网关 %1").arg(server) : tr("桌面 %1").arg(server);
    auto *headline =
        new QLabel(certificate.changed ? tr("警告：%1 的证书与上次连接时不同！可能有人在冒充它。"
                                            "除非管理员确认证书已更换，否则请拒绝。")
                                             .arg(whose)
                                       : tr("%1 的证书无法验证。是否信任？").arg(whose));
    headline->setObjectName(QStringLiteral("certificateHeadline"));
    headline->setWordWrap(true);
    layout->addWidget(headline);
    const QString problems = certificateProblems(certificate, QDateTime::currentDateTimeUtc());
    auto *problemLabel = new QLabel(problems, dialog);
    problemLabel->setObjectName(QStringLiteral("certificateProblems"));
    problemLabel->setWordWrap(true);
    problemLabel->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    problemLabel->setVisible(!problems.isEmpty());
    layout->addWidget(problemLabel);
    auto *details = new QPlainTextEdit(dialog);
    details->setObjectName(QStringLiteral("certificateDetails"));
    details->setReadOnly(true);
    details->setPlainText(certificateText(certificate));
    details->setMinimumWidth(700);
    layout->addWidget(details);
    auto *buttons = new QDialogButtonBox(dialog);
    auto *always = buttons->addButton(tr("始终信任"), QDialogButtonBox::AcceptRole);
    auto *session = buttons->addButton(tr("仅本次"), QDialogButtonBox::AcceptRole);
    auto *refuse = buttons->addButton(tr("拒绝"), QDialogButtonBox::RejectRole);
    always->setObjectName(QStringLiteral("trustAlways"));
    session->setObjectName(QStringLiteral("trustSession"));
    refuse->setObjectName(QStringLiteral("refuse"));
    refuse->setDefault(true);
    layout->addWidget(buttons);
    connect(always, &QPushButton::clicked, this, [this] { answer("Y\n"); });
    connect(session, &QPushButton::clicked, this, [this] { answer("T\n"); });
    connect(refuse, &QPushButton::clicked, this, [this] { refuseCertificate(); });
    // Closing the window or Escape is the person's refusal.
    connect(dialog, &QDialog::rejected, this, [this] { refuseCertificate(); });
    m_dialog = dialog;
}

void ClientPrompter::askCredentials(Question question)
{
    const Party party = partyOf(question);
    const Field first = fieldOf(question);
    const bool gateway = party == Party::Gateway;
    const QString peer = gateway ? m_known.gateway : m_known.desktop;
    const QString known[FieldCount] = {gateway ? m_known.gatewayUser : m_known.user,
                                       gateway ? m_known.gatewayDomain : m_known.domain, QString()};

    auto *dialog = new QDialog(nullptr);
    dialog->setObjectName(QStringLiteral("credentialsPrompt"));
    dialog->setWindowTitle(tr("远程桌面"));
    auto *layout = new QVBoxLayout(dialog);
    auto *headline = new QLabel(
        gateway ? (peer.isEmpty() ? tr("登录到网关") : tr("登录到网关 %1").arg(peer))
                : (peer.isEmpty() ? tr("登录到远程桌面") : tr("登录到桌面 %1").arg(peer)),
        dialog);
    headline->setObjectName(QStringLiteral("credentialsHeadline"));
    headline->setWordWrap(true);
    headline->setMinimumWidth(380);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    static const char *const names[FieldCount] = {"userField", "domainField", "passwordField"};
    const QString labels[FieldCount] = {tr("用户名："), tr("域："), tr("密码：")};
    QLineEdit *edits[FieldCount] = {};
    QLineEdit *focus = nullptr;
    // The file's gateway password answers that question itself while it is still given.
    const bool fileGivesPassword =
        gateway && !m_known.gatewayPassword.isEmpty() && m_gatewayAnswers < kGatewayAnswers;
    for (int f = 0; f < FieldCount; ++f) {
        if (f == Password && fileGivesPassword)
            continue;
        // What the client asks no more of it already has: shown, not to be changed, and left out
        // when nothing is known of it.
        const bool asked = f >= first;
        if (!asked && known[f].isEmpty())
            continue;
        auto *edit = new QLineEdit(known[f], dialog);
        edit->setObjectName(QLatin1String(names[f]));
        edit->setReadOnly(!asked);
        if (!asked) {
            // Read as what it is: text, not a box to type in.
            edit->setFrame(false);
            edit->setFocusPolicy(Qt::NoFocus);
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Window));
            edit->setPalette(palette);
        }
        edit->setMinimumWidth(260);
        if (f == Password)
            edit->setEchoMode(QLineEdit::Password);
        form->addRow(labels[f], edit);
        edits[f] = edit;
        if (asked && !focus && known[f].isEmpty())
            focus = edit;
    }
    auto *buttons = new QDialogButtonBox(dialog);
    auto *ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("credentialsOk"));
    cancel->setObjectName(QStringLiteral("credentialsCancel"));
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (QLineEdit *start = focus ? focus : edits[first])
        start->setFocus();
    connect(dialog, &QDialog::accepted, this, [this, dialog, edits, party, first, question] {
        if (m_dialog != dialog)
            return;
        // The typed text goes to the client only; it is never logged.
        for (int f = first; f < FieldCount; ++f)
            m_answers[f] = edits[f] ? edits[f]->text() : QString();
        m_party = party;
        m_nextField = first;
        dismiss();
        answerFromDialog(question);
    });
    connect(dialog, &QDialog::rejected, this, [this] { giveUp(); });
    m_dialog = dialog;
}

void ClientPrompter::askAlone(Question question)
{
    auto *dialog = new QInputDialog(nullptr);
    dialog->setObjectName(QStringLiteral("credentialPrompt"));
    dialog->setWindowTitle(tr("远程桌面"));
    dialog->setLabelText(question == Question::Pin ? tr("智能卡 PIN：") : tr("密码："));
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setOkButtonText(tr("确定"));
    dialog->setCancelButtonText(tr("取消"));
    connect(dialog, &QInputDialog::accepted, this, [this, dialog] {
        // The typed text goes to the client only; it is never logged.
        answer(dialog->textValue().toLocal8Bit() + '\n');
    });
    connect(dialog, &QInputDialog::rejected, this, [this] { giveUp(); });
    m_dialog = dialog;
}

void ClientPrompter::giveUp()
{
    // No answer at all: the client reads end of input and gives up on its own.
    if (!m_dialog)
        return;
    if (m_process->state() != QProcess::NotRunning)
        m_process->closeWriteChannel();
    dismiss();
    forgetAnswers();
}

void ClientPrompter::dismiss()
{
    m_window.clear();
    if (QDialog *dialog = m_dialog) {
        // Cleared before hiding, so that a signal raised while the dialog closes finds no open
        // question and sends no second reply.
        m_dialog = nullptr;
        dialog->hide();
        // Deleted later because this often runs inside a signal of the dialog or one of its
        // buttons.
        dialog->deleteLater();
    }
}

void ClientPrompter::refuseCertificate()
{
    // Must come before answer, which clears m_dialog. A rejection that arrives after the question
    // was answered is not recorded as a refusal.
    if (m_dialog)
        m_refused = true;
    answer("N\n");
}

void ClientPrompter::answer(const QByteArray &text)
{
    if (!m_dialog)
        return; // already answered
    // The client may have ended while the dialog was open; the question is closed all the same.
    if (m_process->state() != QProcess::NotRunning)
        m_process->write(text);
    dismiss();
}
