#pragma once

#include "scriptpage.h"

#include <QStringList>
#include <QTimer>

// A page that answers each script after a delay of the test's choosing, or never.
class FakePage : public ScriptPage
{
public:
    using ScriptPage::ScriptPage;

    // Answer for a script; -1 delay: never answered.
    std::function<QVariant(const QString &)> answerOf = [](const QString &) { return QVariant(); };
    int delayMs = 0;
    QStringList scripts;
    int reloads = 0;
    QUrl address = QUrl(QStringLiteral("https://portal.test/"));
    QString documentScript;

    void runJavaScript(const QString &script, const Answer &answer) override
    {
        scripts << script;
        if (delayMs < 0 || !answer)
            return;
        const QVariant value = answerOf(script);
        QTimer::singleShot(delayMs, this, [answer, value] { answer(value); });
    }
    void reload() override { ++reloads; }
    QUrl url() const override { return address; }
    void setDocumentScript(const QString &source) override { documentScript = source; }
};
