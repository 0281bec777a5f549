#include "pagescripts.h"

#include "pageevents.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// Both `webHelper` and `skyloftPage` must be registered on the page's channel under exactly these
// names, since the script looks them up there.
QString pageBridgeScript()
{
    // Built on the first call and kept, so the resource is read once per process.
    static const QString script = [] {
        QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        channelJs.open(QIODevice::ReadOnly);
        return QStringLiteral("(function(){\n") + QString::fromUtf8(channelJs.readAll()) +
               QStringLiteral(R"JS(
if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
new QWebChannel(qt.webChannelTransport, function(channel) {
    window.webHelper = channel.objects.webHelper;
    var page = channel.objects.skyloftPage;
    page.ready();
    var pending = null;
    function flush() {
        var r = pending; pending = null;
        if (r) page.changed(Math.floor(r.left), Math.floor(r.top),
                            Math.ceil(r.right - r.left), Math.ceil(r.bottom - r.top));
    }
    function note(node) {
        var el = node && node.nodeType === 1 ? node : (node && node.parentElement);
        if (!el || !el.getBoundingClientRect) return;
        var b = el.getBoundingClientRect();
        if (!pending) { pending = {left: b.left, top: b.top, right: b.right, bottom: b.bottom};
                        setTimeout(flush, 100); return; }
        pending.left = Math.min(pending.left, b.left); pending.top = Math.min(pending.top, b.top);
        pending.right = Math.max(pending.right, b.right);
        pending.bottom = Math.max(pending.bottom, b.bottom);
    }
    function observe() {
        new MutationObserver(function(list) {
            for (var i = 0; i < list.length; i++) note(list[i].target);
        }).observe(document.documentElement, {childList: true, subtree: true, attributes: true,
                                               characterData: true});
    }
    if (document.documentElement) observe();
    else document.addEventListener('DOMContentLoaded', observe);
});
})();
)JS");
    }();
    return script;
}

PageEvents *installPageBridge(QWebEnginePage *page, QObject *webHelper)
{
    auto *channel = new QWebChannel(page);
    auto *events = new PageEvents(channel);
    channel->registerObject(QStringLiteral("webHelper"), webHelper);
    channel->registerObject(QStringLiteral("skyloftPage"), events);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("skyloft-page-bridge"));
    bridge.setSourceCode(pageBridgeScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
    return events;
}
