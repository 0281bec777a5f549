#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>

// The little the automation needs of a web page: run a script (the answer may come late or never),
// fetch the shown address again, and give every new document a script before its own scripts.
class ScriptPage : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(const QVariant &)>;
    using QObject::QObject;

    virtual void runJavaScript(const QString &script, const Answer &answer) = 0;
    // Loads the shown address afresh. Never sends a form again, even if the page is a POST result.
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
    // Runs at the creation of every later document of the page; empty removes it.
    virtual void setDocumentScript(const QString &source) = 0;
};
