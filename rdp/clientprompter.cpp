#include "clientprompter.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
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
}

ClientPrompter::ClientPrompter(QProcess *process, QString gatewayPassword)
    : QObject(process), m_process(process), m_gatewayPassword(std::move(gatewayPassword))
{
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this] { dismiss(); });
}

ClientPrompter::~ClientPrompter()
{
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
    if (word.endsWith("GatewayPassword"))
        return Question::GatewayPassword;
    if (word.endsWith("Password"))
        return Question::Password;
    if (word.endsWith("Domain"))
        return Question::Domain;
    if (word.endsWith("Username") || word.endsWith("User name"))
        return Question::Username;
    return Question::None;
}

ClientPrompter::Certificate ClientPrompter::certificateIn(const QByteArray &output)
{
    // FreeRDP 2: "Certificate details for h:p (RDP-Server):" or "!!!Certificate for h:p
    // (RDP-Server) has changed!!!" then "New Certificate details:" and "Old Certificate details:".
    // FreeRDP 3 prints the same on its terminal. Its log lines ("[time] [pid:tid] [LEVEL]…") say
    // "has changed" for a certificate it has never seen, so they are not read at all.
    static const QRegularExpression logLine(QStringLiteral("^\\[\\d+:\\d+:\\d+:\\d+\\] \\["));
    static const QRegularExpression details(
        QStringLiteral("^Certificate details for (\\S+) \\(.*\\):"));
    static const QRegularExpression changed(
        QStringLiteral("^!!!Certificate for (\\S+) \\(.*\\) has changed!!!"));
    static const QRegularExpression field(
        QStringLiteral("^\\s+(Common Name|Subject|Issuer|Thumbprint):\\s*(.*)$"));
    Certificate c;
    bool old = false;
    for (QString line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (logLine.match(line).hasMatch())
            continue;
        if (const auto m = details.match(line); m.hasMatch()) {
            c = Certificate(); // a question asked again starts anew
            c.server = m.captured(1);
            old = false;
        } else if (const auto m = changed.match(line); m.hasMatch()) {
            c = Certificate();
            c.server = m.captured(1);
            c.changed = true;
            old = false;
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
            QString &slot = name == QLatin1String("Common Name") ? c.commonName
                            : name == QLatin1String("Subject")   ? c.subject
                            : name == QLatin1String("Issuer")    ? c.issuer
                                                                 : c.fingerprint;
            slot = value;
        }
    }
    return c;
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
    add(tr("指纹："), c.fingerprint);
    add(tr("以前的指纹："), c.previousFingerprint);
    return lines.join(QLatin1Char('\n'));
}

void ClientPrompter::take(const QByteArray &chunk)
{
    m_window += chunk;
    if (m_window.size() > kWindowBytes)
        m_window = m_window.right(kWindowBytes);
    const Question question = questionIn(m_window);
    if (question == Question::GatewayPassword && !m_gatewayPassword.isEmpty() &&
        m_gatewayAnswers < kGatewayAnswers) {
        // The file's own gateway password, handed over here rather than on the command line.
        ++m_gatewayAnswers;
        m_window.clear();
        if (m_process->state() != QProcess::NotRunning)
            m_process->write(m_gatewayPassword.toLocal8Bit() + '\n');
        qDebug() << "rdp client asked for the gateway password: given from the connection file";
        return;
    }
    if (question != Question::None && !m_dialog)
        ask(question);
}

void ClientPrompter::ask(Question question)
{
    if (question == Question::Certificate) {
        auto *dialog = new QDialog(nullptr);
        dialog->setObjectName(QStringLiteral("certificatePrompt"));
        dialog->setWindowTitle(tr("远程桌面证书"));
        auto *layout = new QVBoxLayout(dialog);
        const int detailsEnd = m_window.lastIndexOf(kTrustQuestion);
        const Certificate certificate = certificateIn(m_window.left(detailsEnd));
        auto *headline = new QLabel(
            certificate.changed
                ? tr("警告：远程桌面服务器的证书与上次连接时不同！可能有人在冒充该服务器。"
                     "除非管理员确认证书已更换，否则请拒绝。")
                : tr("远程桌面服务器的证书无法验证。是否信任？"));
        headline->setObjectName(QStringLiteral("certificateHeadline"));
        headline->setWordWrap(true);
        layout->addWidget(headline);
        auto *details = new QPlainTextEdit(dialog);
        details->setObjectName(QStringLiteral("certificateDetails"));
        details->setReadOnly(true);
        details->setPlainText(certificateText(certificate));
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
    } else {
        auto *dialog = new QInputDialog(nullptr);
        dialog->setObjectName(QStringLiteral("credentialPrompt"));
        dialog->setWindowTitle(tr("远程桌面"));
        dialog->setLabelText(question == Question::Password          ? tr("密码：")
                             : question == Question::GatewayPassword ? tr("网关密码：")
                             : question == Question::Domain          ? tr("域：")
                                                                     : tr("用户名："));
        if (question == Question::Password || question == Question::GatewayPassword)
            dialog->setTextEchoMode(QLineEdit::Password);
        connect(dialog, &QInputDialog::accepted, this, [this, dialog] {
            // The typed text goes to the client only; it is never logged.
            answer(dialog->textValue().toLocal8Bit() + '\n');
        });
        // No answer at all: the client reads end of input and gives up on its own.
        connect(dialog, &QInputDialog::rejected, this, [this] {
            if (m_process->state() != QProcess::NotRunning)
                m_process->closeWriteChannel();
            dismiss();
        });
        m_dialog = dialog;
    }
    m_dialog->show();
}

void ClientPrompter::dismiss()
{
    m_window.clear();
    if (QDialog *dialog = m_dialog) {
        m_dialog = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
}

void ClientPrompter::refuseCertificate()
{
    if (m_dialog)
        m_refused = true;
    answer("N\n");
}

void ClientPrompter::answer(const QByteArray &text)
{
    if (!m_dialog)
        return; // already answered
    if (m_process->state() != QProcess::NotRunning)
        m_process->write(text);
    dismiss();
}
