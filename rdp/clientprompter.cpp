#include "clientprompter.h"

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

ClientPrompter::ClientPrompter(QProcess *process) : QObject(process), m_process(process)
{
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &ClientPrompter::onOutput);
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
    // The client's log lines may follow the question at once on the merged channels.
    if (tail.contains(kTrustQuestion))
        return Question::Certificate;
    // A prompt is the last, unfinished line: "Password: ", "Domain: ", "Username: ".
    const int lineStart = tail.lastIndexOf('\n') + 1;
    const QByteArray last = tail.mid(lineStart);
    if (!last.endsWith(": "))
        return Question::None;
    const QByteArray word = last.left(last.size() - 2).trimmed();
    if (word.endsWith("Password"))
        return Question::Password;
    if (word.endsWith("Domain"))
        return Question::Domain;
    if (word.endsWith("Username") || word.endsWith("User name"))
        return Question::Username;
    return Question::None;
}

QString ClientPrompter::certificateDetails(const QByteArray &output)
{
    // What the client printed for the person, without its own log lines.
    static const QRegularExpression logLine(
        QStringLiteral("^\\[\\d+:\\d+:\\d+:\\d+\\] \\[\\d+:\\d+\\] \\["));
    QStringList kept;
    for (const QString &line : QString::fromLocal8Bit(output).split(QLatin1Char('\n')))
        if (!logLine.match(line).hasMatch() && !line.trimmed().isEmpty())
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

void ClientPrompter::onOutput()
{
    m_window += m_process->readAllStandardOutput();
    if (m_window.size() > kWindowBytes)
        m_window = m_window.right(kWindowBytes);
    const Question question = questionIn(m_window);
    if (question != Question::None && !m_dialog)
        ask(question);
}

void ClientPrompter::ask(Question question)
{
    if (question == Question::Certificate) {
        auto *dialog = new QDialog(nullptr);
        dialog->setObjectName(QStringLiteral("certificatePrompt"));
        dialog->setWindowTitle(QStringLiteral("远程桌面证书 / Remote desktop certificate"));
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(QStringLiteral(
            "远程桌面服务器的证书无法验证。是否信任？\nThe remote desktop server's certificate "
            "cannot be verified. Trust it?")));
        auto *details = new QPlainTextEdit(dialog);
        details->setObjectName(QStringLiteral("certificateDetails"));
        details->setReadOnly(true);
        const int detailsEnd = m_window.lastIndexOf(kTrustQuestion);
        details->setPlainText(certificateDetails(m_window.left(detailsEnd)));
        layout->addWidget(details);
        auto *buttons = new QDialogButtonBox(dialog);
        auto *always = buttons->addButton(QStringLiteral("始终信任 / Trust always"),
                                          QDialogButtonBox::AcceptRole);
        auto *session = buttons->addButton(QStringLiteral("仅本次 / Trust for this session"),
                                           QDialogButtonBox::AcceptRole);
        auto *refuse =
            buttons->addButton(QStringLiteral("拒绝 / Refuse"), QDialogButtonBox::RejectRole);
        always->setObjectName(QStringLiteral("trustAlways"));
        session->setObjectName(QStringLiteral("trustSession"));
        refuse->setObjectName(QStringLiteral("refuse"));
        refuse->setDefault(true);
        layout->addWidget(buttons);
        connect(always, &QPushButton::clicked, this, [this] { answer("Y\n"); });
        connect(session, &QPushButton::clicked, this, [this] { answer("T\n"); });
        connect(refuse, &QPushButton::clicked, this, [this] { answer("N\n"); });
        // Closing the window or Escape is the person's refusal.
        connect(dialog, &QDialog::rejected, this, [this] { answer("N\n"); });
        m_dialog = dialog;
    } else {
        auto *dialog = new QInputDialog(nullptr);
        dialog->setObjectName(QStringLiteral("credentialPrompt"));
        dialog->setWindowTitle(QStringLiteral("远程桌面 / Remote desktop"));
        const char *label = question == Question::Password ? "密码 / Password:"
                            : question == Question::Domain ? "域 / Domain:"
                                                           : "用户名 / Username:";
        dialog->setLabelText(QString::fromUtf8(label));
        if (question == Question::Password)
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

void ClientPrompter::answer(const QByteArray &text)
{
    if (!m_dialog)
        return; // already answered
    if (m_process->state() != QProcess::NotRunning)
        m_process->write(text);
    dismiss();
}
