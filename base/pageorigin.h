#pragma once

#include <QString>
#include <QUrl>

// Whether two addresses belong to the same web origin: scheme, host and effective port, as a
// browser compares them. User info, path, query and fragment play no part; an address without a
// host (file:, about:, data:) has no origin that matches anything.
bool sameOrigin(const QUrl &a, const QUrl &b);

// The origin as a page's `location.origin` spells it, e.g. "https://127.0.0.1:8443"; empty for an
// address without a host.
QString serialisedOrigin(const QUrl &url);

// Wraps a script so that it runs, at global scope, only in a document of that origin; elsewhere it
// does nothing and gives no value. The test happens in the page when the script arrives, so a
// navigation between sending and running cannot carry the script to a stranger.
QString originGuardedScript(const QUrl &origin, const QString &script);
// The same, with `prelude` run first in the guarded document, outside the script's evaluation.
QString originGuardedScript(const QUrl &origin, const QString &prelude, const QString &script);
