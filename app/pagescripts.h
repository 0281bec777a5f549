#pragma once

#include <QString>

// The script every portal document gets at creation: it connects the web channel, publishes
// `webHelper`, and reports the document's creation and the areas its changes cover.
QString pageBridgeScript();
