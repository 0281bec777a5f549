/*
 * Runs scripts in a web engine page, reloads it and keeps one named script installed for its
 * coming documents. Each method first tests the guarded page pointer, which turns null once the
 * page is destroyed.
 */
#include "enginepage.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
const QString kDocumentScriptName = QStringLiteral("skyloft-document-hooks");
}

EnginePage::EnginePage(QWebEnginePage *page) : ScriptPage(page), m_page(page) {}

void EnginePage::runJavaScript(const QString &script, const Answer &answer)
{
    // With the page gone, the answer is never called, so a caller must not wait on it alone.
    if (!m_page)
        return;
    if (answer)
        m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                              [answer](const QVariant &value) { answer(value); });
    else
        m_page->runJavaScript(script, QWebEngineScript::MainWorld);
}

void EnginePage::reload()
{
    if (!m_page)
        return;
    // A fresh GET of the shown address: the engine's reload would post a form result again.
    const QUrl shown = m_page->url().isEmpty() ? m_page->requestedUrl() : m_page->url();
    m_page->load(shown);
}

QUrl EnginePage::url() const
{
    return m_page ? m_page->url() : QUrl();
}

void EnginePage::setDocumentScript(const QString &source)
{
    if (!m_page)
        return;
    QWebEngineScriptCollection &scripts = m_page->scripts();
    // Inserting does not replace a script of the same name: without this removal, old and new
    // would both run.
    for (const QWebEngineScript &old : scripts.findScripts(kDocumentScriptName))
        scripts.remove(old);
    // An empty source thus only uninstalls.
    if (source.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(kDocumentScriptName);
    script.setSourceCode(source);
    // Takes effect from the next document; the one already shown is untouched.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}
