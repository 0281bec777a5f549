#include "downloadpolicy.h"

#include "pageorigin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace downloadpolicy {

namespace {

QUrl effectiveOrigin(const QUrl &url)
{
    if (url.scheme() == QLatin1String("blob"))
        return QUrl(url.path(QUrl::FullyEncoded));
    return url;
}

bool isWeb(const QUrl &url)
{
    return (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Web pages only, a blob by the origin that made it; the comparison is the page bridge's.
    const QUrl x = effectiveOrigin(a);
    const QUrl y = effectiveOrigin(b);
    // The leading colons pick the global function; without them this one would call itself.
    return isWeb(x) && isWeb(y) && ::sameOrigin(x, y);
}

Verdict judge(const Download &download)
{
    if (!download.portal.isOpen())
        return Verdict::NoPortal;
    const QUrl origin = effectiveOrigin(download.url);
    if (!isWeb(origin) || !download.portal.contains(origin))
        return Verdict::ForeignAddress;
    if (exceedsConnectionFileSize(download.totalBytes))
        return Verdict::TooLarge;
    const bool blob = download.url.scheme() == QLatin1String("blob");
    if (download.initiators.isEmpty() && !blob)
        return Verdict::UnknownInitiator;
    for (const QUrl &initiator : download.initiators) {
        // A request without an origin is this program's own only for the very address it
        // loaded; from anywhere else it is a sandboxed or data: document choosing the file.
        if (!isWeb(initiator)) {
            if (download.url != download.portal.loaded())
                return Verdict::OpaqueInitiator;
            continue;
        }
        // Any other origin asking for the same address taints it: which request became this
        // download cannot be told apart.
        if (!download.portal.contains(initiator))
            return Verdict::ForeignInitiator;
    }
    return Verdict::Accept;
}

bool StartBudget::take(qint64 nowMs)
{
    while (!m_starts.isEmpty() && nowMs - m_starts.first() >= kWindowMs)
        m_starts.removeFirst();
    if (m_starts.size() >= kStarts)
        return false;
    m_starts << nowMs;
    return true;
}

QString originForLog(const QUrl &url)
{
    const QUrl origin = effectiveOrigin(url);
    if (isWeb(origin))
        return serialisedOrigin(origin);
    // data:, about: and the like: the scheme says enough, the rest may be the file itself.
    return url.scheme().isEmpty() ? QStringLiteral("(no address)")
                                  : url.scheme() + QLatin1Char(':');
}

QString refusalMessage(Verdict verdict, const QUrl &url)
{
    switch (verdict) {
    case Verdict::ForeignAddress:
        return QCoreApplication::translate(
                   "downloadpolicy",
                   "门户中的远程桌面连接文件来自 %1，不是门户自己的地址，因此未被打开。"
                   "如果该地址可信，管理员可以在系统设置 portalorigins 中允许它。")
            .arg(originForLog(url));
    case Verdict::ForeignInitiator:
    case Verdict::UnknownInitiator:
    case Verdict::OpaqueInitiator:
        return QCoreApplication::translate(
                   "downloadpolicy",
                   "门户页面中另一个来源的内容请求了远程桌面连接文件（%1），因此未被打开。"
                   "如果该来源可信，管理员可以在系统设置 portalorigins 中允许它。")
            .arg(originForLog(url));
    case Verdict::TooMany:
        return QCoreApplication::translate(
            "downloadpolicy", "短时间内门户请求打开的远程桌面过多，其余的未被打开。请稍后再试。");
    case Verdict::Accept:
    case Verdict::NoPortal:
    case Verdict::TooLarge:
        break;
    }
    return QString();
}

QString describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accept:
        return QStringLiteral("accepted");
    case Verdict::NoPortal:
        return QStringLiteral("no portal is open");
    case Verdict::ForeignAddress:
        return QStringLiteral("it does not come from the portal's origin");
    case Verdict::ForeignInitiator:
        return QStringLiteral("a document of another origin asked for it");
    case Verdict::UnknownInitiator:
        return QStringLiteral("no request from the portal asked for it");
    case Verdict::OpaqueInitiator:
        return QStringLiteral("a document without an origin asked for it");
    case Verdict::TooLarge:
        return QStringLiteral("it is larger than a connection file can be");
    case Verdict::TooMany:
        return QStringLiteral("more connection files than a person opens in a minute");
    }
    return QString();
}

// The limit itself is allowed: 524288 bytes pass, 524289 do not.
bool exceedsConnectionFileSize(qint64 bytes)
{
    return bytes > kMaxConnectionFileBytes;
}

Failure failureOf(Verdict verdict)
{
    return verdict == Verdict::TooLarge ? Failure::NotAConnectionFile : Failure::None;
}

Failure failureOf(bool completed, qint64 receivedBytes, qint64 totalBytes)
{
    // Size first: a file cancelled for its size did not complete either, and coming again would
    // not help.
    if (exceedsConnectionFileSize(receivedBytes) || exceedsConnectionFileSize(totalBytes))
        return Failure::NotAConnectionFile;
    return completed ? Failure::None : Failure::Incomplete;
}

QString failureMessage(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return QString();
    case Failure::Incomplete:
        return QCoreApplication::translate("downloadpolicy",
                                           "远程桌面的连接文件未能完整下载，请重新打开桌面。");
    case Failure::NotAConnectionFile:
        return QCoreApplication::translate("downloadpolicy",
                                           "门户提供的文件不是远程桌面连接文件，请联系管理员。");
    case Failure::NotSaved:
        return QCoreApplication::translate("downloadpolicy",
                                           "远程桌面的连接文件无处保存，请联系管理员。");
    }
    return QString();
}

// There are three outcomes: no value leaves the engine's header alone, an empty value sends no
// Referer, and anything else replaces it.
std::optional<QByteArray> refererFor(const QUrl &requestUrl, const QUrl &initiator,
                                     const QUrl &portal)
{
    if (!isWeb(portal) || !downloadpolicy::sameOrigin(initiator, portal) ||
        downloadpolicy::sameOrigin(requestUrl, portal))
        return std::nullopt;
    if (portal.scheme() == QLatin1String("https") && requestUrl.scheme() != QLatin1String("https"))
        return QByteArray();
    QUrl origin;
    origin.setScheme(portal.scheme());
    origin.setHost(portal.host(QUrl::EncodeUnicode));
    const bool defaultPort =
        portal.port() == (portal.scheme() == QLatin1String("https") ? 443 : 80);
    origin.setPort(defaultPort ? -1 : portal.port());
    origin.setPath(QStringLiteral("/"));
    return origin.toEncoded();
}

QByteArray withReducedReferrers(const QByteArray &engineFlags)
{
    static const QByteArray feature = "ReducedReferrerGranularity";
    static const QByteArray option = "--enable-features=";
    // Empty switches split into one empty word, which is removed so that the result has no leading
    // space.
    QList<QByteArray> words = engineFlags.simplified().split(' ');
    words.removeAll(QByteArray());
    // The engine reads the last --enable-features only.
    int last = -1;
    for (int i = 0; i < words.size(); ++i)
        if (words[i].startsWith(option))
            last = i;
    if (last < 0) {
        words << option + feature;
    } else {
        // "--enable-features=A" gets ",ReducedReferrerGranularity" appended. An option with
        // nothing after the equals sign splits into one empty entry and gets no comma; a feature
        // already listed is not added again.
        const QList<QByteArray> features = words[last].mid(option.size()).split(',');
        if (!features.contains(feature))
            words[last] +=
                (features.value(0).isEmpty() && features.size() == 1 ? "" : ",") + feature;
    }
    return words.join(' ');
}

bool keepNoVisitedLinks(const QString &profileDir)
{
    const QString table = QDir::cleanPath(profileDir + QStringLiteral("/Visited Links"));
    const QFileInfo info(table);
    if (info.isDir() && !info.isSymLink())
        return true;
    // A link goes too, not what it names.
    if ((info.exists() || info.isSymLink()) && !QFile::remove(table))
        return false;
    QStringList made;
    for (QString level = table; !level.isEmpty() && !QFileInfo::exists(level);
         level = QFileInfo(level).path()) {
        made.prepend(level);
        if (QFileInfo(level).path() == level)
            break;
    }
    if (!QDir().mkpath(table))
        return false;
    for (const QString &level : made)
        QFile::setPermissions(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace downloadpolicy
