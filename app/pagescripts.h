#pragma once

#include <QString>

// The script every portal document gets at creation: it connects the web channel, publishes
// `webHelper`, and reports the document's creation and the areas its changes cover.
QString pageBridgeScript();

class PageEvents;
class QObject;
class QWebEnginePage;

// Gives `page` the bridge: a web channel that publishes `webHelper` and the page's own events,
// and the script above at every document's creation. The events go with the page.
PageEvents *installPageBridge(QWebEnginePage *page, QObject *webHelper);
