#pragma once

#include "portalorigins.h"

#include <QList>
#include <QUrl>

#include <optional>

// What the portal page may hand over as a connection file, and what it tells other sites about
// itself. Pure decisions; the page applies them.
namespace downloadpolicy {

// A connection file is a few dozen lines; anything near this is no connection file.
constexpr qint64 kMaxConnectionFileBytes = 512 * 1024;

// Scheme, host and port (the scheme's default when absent); a blob: address counts as the
// origin it was made in. Addresses without a host (data:, about:) match nothing.
bool sameOrigin(const QUrl &a, const QUrl &b);

enum class Verdict
{
    Accept,
    NoPortal,         // no portal opened yet
    ForeignAddress,   // the file comes from another origin
    ForeignInitiator, // a document of another origin asked for it
    UnknownInitiator, // nobody seen asking for it
    OpaqueInitiator,  // a document without an origin (sandboxed, data:) asked for it
    TooLarge,
    TooMany // more clients than a person opens in a while
};

struct Download
{
    QUrl url;
    PortalOrigins portal;
    // Origins of the documents seen asking for this address since its last download; an empty
    // entry is a request without an origin: the application's own load, or a sandboxed or data:
    // document. A blob: address never reaches the network, so none are seen for it.
    QList<QUrl> initiators;
    qint64 totalBytes = -1; // -1: not known yet
};

Verdict judge(const Download &download);
QString describe(Verdict verdict);
// What the person reads about a refused download, in the UI's language; empty where the
// refusal is no business of theirs (no portal yet) or is told otherwise (size).
QString refusalMessage(Verdict verdict, const QUrl &url);
// How an address appears in the log and the messages: its origin, never its path's data or its
// query.
QString originForLog(const QUrl &url);

// Connection files accepted from one portal page in a while: a person opens a desktop or two; a
// page that hands out more is not the person asking.
class StartBudget
{
public:
    static constexpr int kStarts = 4;
    static constexpr qint64 kWindowMs = 60 * 1000;
    // Whether one more may start now; when it may, it is counted.
    bool take(qint64 nowMs);

private:
    QList<qint64> m_starts;
};
bool exceedsConnectionFileSize(qint64 bytes);

// Why a download the portal handed out gave no connection file, as the person is told it. Only
// the portal's own downloads are told: another origin's refusal is the page's business, not a
// failure of the desktop the person opened.
enum class Failure
{
    None,
    Incomplete,         // it ended before the whole file had come
    NotAConnectionFile, // larger than a connection file can be
    NotSaved,           // no private directory to save it in
};

// A download refused on request.
Failure failureOf(Verdict verdict);
// A download that was taken and has ended; its sizes as the engine last reported them (-1 for
// a size not known).
Failure failureOf(bool completed, qint64 receivedBytes, qint64 totalBytes);
// What the person reads, in the UI's language; empty for Failure::None.
QString failureMessage(Failure failure);

// The Referer to send instead of the engine's, or nothing to leave it alone. A request to
// another origin that the portal's document makes gets the portal's origin only, and none at all
// when it goes from https to plain http: the portal's address carries credentials in its query.
std::optional<QByteArray> refererFor(const QUrl &requestUrl, const QUrl &initiator,
                                     const QUrl &portal);

// The engine's switches with the feature that makes "strict-origin-when-cross-origin" the default
// referrer policy added, merged into an --enable-features already there. Documents of other
// origins then learn the portal's origin only, in the header as in document.referrer.
QByteArray withReducedReferrers(const QByteArray &engineFlags);

// Leaves the engine no table of visited links in the profile folder profileDir: the portal's
// address carries the password, and the table keeps a salted MD5 of every address, salt beside
// it, a quick test of any guess. Qt has no switch to keep it in memory only on a profile that
// keeps its cookies on disk, so a directory takes the table's name, which the engine then cannot
// open and runs without saving. A table left by an earlier start goes. Levels of the folder made
// here are the user's alone, as the engine makes them. False when the name could not be taken.
bool keepNoVisitedLinks(const QString &profileDir);

} // namespace downloadpolicy
