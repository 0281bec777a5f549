#pragma once

#include "scriptpage.h"

#include <QPointer>

class QWebEnginePage;

// The automation's view of a web engine page. A child of the page: it goes with it.
class EnginePage : public ScriptPage
{
    Q_OBJECT

public:
    explicit EnginePage(QWebEnginePage *page);

    void runJavaScript(const QString &script, const Answer &answer) override;
    void reload() override;
    QUrl url() const override;
    void setDocumentScript(const QString &source) override;

private:
    QPointer<QWebEnginePage> m_page;
};
