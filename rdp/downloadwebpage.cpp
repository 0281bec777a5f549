#include "downloadwebpage.h"

#include "catrust.h"
#include "clientexit.h"
#include "downloadpolicy.h"
#include "pageconsole.h"
#include "portalrequestinterceptor.h"
#include "rdpclient.h"
#include "settings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QUuid>
#include <QWebEngineProfile>

#include <utility>

namespace {
// A path of its own for what pages write to their console, so that it can be told apart from and
// switched off without the client's own lines.
Q_LOGGING_CATEGORY(lcPageConsole, "skyloft.page.console")

QWebEngineProfile *portalProfile()
{
    // The engine reads its switches when the first profile is made, which is the portal page's.
    // A frame of another origin would otherwise read the portal's whole address, query and all,
    // from document.referrer, where no request interceptor reaches.
    static const bool prepared = [] {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                downloadpolicy::withReducedReferrers(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
        return true;
    }();
    Q_UNUSED(prepared);
    QWebEngineProfile *profile = webcompat::diskProfile();
    // Before any page of the profile has made the engine open its table of visited links.
    static const bool tableless = [profile] {
        const bool kept = downloadpolicy::keepNoVisitedLinks(profile->persistentStoragePath());
        if (!kept)
            qDebug() << "the profile may keep visited addresses:"
                     << profile->persistentStoragePath();
        return kept;
    }();
    Q_UNUSED(tableless);
    return profile;
}

} // namespace

DownLoadWebPage::DownLoadWebPage(QObject *parent)
    : webcompat::WebEnginePage(portalProfile(), parent)
{
    QWebEngineProfile *shared = profile();
    // The portal's address carries credentials in its query; a disk cache keeps it in clear. A
    // cache left by an earlier version goes with it.
    if (shared->httpCacheType() != QWebEngineProfile::MemoryHttpCache) {
        const QString diskCache = shared->cachePath() + QStringLiteral("/Cache");
        shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        QDir(diskCache).removeRecursively();
    }
    // On the profile, not the page: the requests of download links are the profile's alone.
    m_interceptor = PortalRequestInterceptor::of(shared);
    m_interceptor->lendAddress(this, [this] { return portalAddress(); });
    connect(shared, &QWebEngineProfile::downloadRequested, this,
            &DownLoadWebPage::doDownLoadRequested);
    // Once a document is in, whatever it does next (a script's or a meta refresh's navigation,
    // which the engine also calls a redirect) is the document's, not its server's. The address
    // shown moves to the loaded one as the load begins, and to where its redirects led once a
    // document is in; the end of the load closes it in any case.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (m_origins && !m_origins->isLoaded(url))
            m_inPortalLoad = false;
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_inPortalLoad = false; });
}

DownLoadWebPage::~DownLoadWebPage()
{
    // Taken out first: a cancel reports its end at once, and that handler must find nothing.
    const auto downloads = std::exchange(m_downloads, {});
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        if (it.value())
            it.value()->cancel();
        QFile::remove(it.key());
    }
    // The clients are children of the page and end with it, after this page's members are gone;
    // their files go now.
    const auto clients = std::exchange(m_clients, {});
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (it.value())
            it.value()->disconnect(this);
        QFile::remove(it.key());
    }
}

void DownLoadWebPage::startEngine()
{
    portalProfile();
}

bool DownLoadWebPage::isExitAddress(const QUrl &url)
{
    return url.toString().endsWith(QLatin1String("abouttovari"), Qt::CaseInsensitive);
}

void DownLoadWebPage::doDownLoadRequested(QWebEngineDownloadItem *item)
{
    // The profile is shared: another page's downloads are not this page's to take.
    if (item->page() != this)
        return;
    // The engine resumes an interrupted download as a new request under the same id, and the
    // first one hears nothing more: it ended there, cut.
    for (auto it = m_downloads.cbegin(); it != m_downloads.cend(); ++it) {
        if (it.value() && it.value() != item && it.value()->id() == item->id()) {
            const QString cut = it.key();
            finishDownload(it.value(), cut);
            break;
        }
    }
    downloadpolicy::Download request;
    request.url = item->url();
    if (m_origins)
        request.portal = *m_origins;
    request.initiators = m_interceptor->takeInitiators(item->url());
    request.totalBytes = item->totalBytes();
    downloadpolicy::Verdict verdict = downloadpolicy::judge(request);
    if (verdict == downloadpolicy::Verdict::Accept &&
        !m_budget.take(QDateTime::currentMSecsSinceEpoch()))
        verdict = downloadpolicy::Verdict::TooMany;
    if (verdict != downloadpolicy::Verdict::Accept) {
        // The origin only: a data: address is the whole file, a query may hold anything.
        qDebug().noquote() << "download refused:" << downloadpolicy::describe(verdict) << "-"
                           << downloadpolicy::originForLog(item->url());
        item->cancel();
        tellFailure(downloadpolicy::failureOf(verdict));
        tellRefusal(verdict, item->url());
        return;
    }
    const QString directory = rdpclient::downloadDirectory();
    if (directory.isEmpty()) {
        qDebug() << "download refused: no private directory to save the connection file in";
        item->cancel();
        tellFailure(downloadpolicy::Failure::NotSaved);
        return;
    }
    // A file of its own for each download: a later download must not replace the file an
    // earlier client is still reading.
    const QString name =
        QStringLiteral("skyloft-%1.rdp").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    item->setDownloadDirectory(directory);
    item->setDownloadFileName(name);
    const QString path = directory + QLatin1Char('/') + name;
    qDebug().noquote() << "download accepted:" << path;
    downloadFilePath = path;
    m_downloads.insert(path, item);
    m_latest = item;
    QPointer<QWebEngineDownloadItem> guarded(item);
    webcompat::onDownloadProgress(item, this, [this, guarded, path](qint64 received, qint64 total) {
        if (!guarded || guarded->state() != QWebEngineDownloadItem::DownloadInProgress)
            return;
        if (downloadpolicy::exceedsConnectionFileSize(received) ||
            downloadpolicy::exceedsConnectionFileSize(total)) {
            // A cancelled item tells its sizes no more.
            m_cancelledSizes[path] = qMax(received, total);
            qDebug().noquote() << "download cancelled: larger than a connection file can be -"
                               << path;
            guarded->cancel();
        }
    });
    connect(item, webcompat::downloadFinished, this,
            [this, guarded, path] { finishDownload(guarded, path); });
    item->accept();
}

void DownLoadWebPage::doDownLoadFinished()
{
    if (m_latest)
        finishDownload(m_latest, downloadFilePath);
}

void DownLoadWebPage::finishDownload(QWebEngineDownloadItem *item, const QString &path)
{
    if (!m_downloads.contains(path)) {
        if (!m_clients.contains(path))
            return;
        qDebug().noquote() << "no second client for" << path << "while its first runs";
        return;
    }
    m_downloads.remove(path);
    const qint64 cancelledSize = m_cancelledSizes.take(path);
    const downloadpolicy::Failure failure = downloadpolicy::failureOf(
        item && item->state() == QWebEngineDownloadItem::DownloadCompleted,
        item ? item->receivedBytes() : -1, qMax(item ? item->totalBytes() : -1, cancelledSize));
    if (failure != downloadpolicy::Failure::None) {
        // A cut file is no connection file: no client starts on it.
        qDebug().noquote() << "download not completed, no client started:" << path;
        QFile::remove(path);
        tellFailure(failure);
        return;
    }
    startClient(path);
}

void DownLoadWebPage::startClient(const QString &path)
{
    // The start may wait for the client's probe, so the process can still be NotRunning here; a
    // client that cannot start says so with FailedToStart, which releases the file.
    QProcess *process = launchRdpClient(this, path);
    if (!process) {
        QFile::remove(path);
        return;
    }
    m_clients.insert(path, process);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, path] { releaseFile(path); });
    connect(process, &QProcess::errorOccurred, this, [this, path](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            releaseFile(path);
    });
}

void DownLoadWebPage::releaseFile(const QString &path)
{
    if (m_clients.remove(path))
        QFile::remove(path);
}

void DownLoadWebPage::translateRdpFile(const char *rdpFilePath, QStringList &arguments)
{
    arguments << rdpClientOptions(QString::fromLatin1(rdpFilePath));
}

bool DownLoadWebPage::certificateError(const QWebEngineCertificateError &error)
{
    // An unknown issuer passes when the private CAs vouch for the chain and this host.
    const bool accepted = isFlagOn(readClientConfig(QStringLiteral("ignorecerterrors"))) ||
                          (webcompat::certificateErrorType(error) ==
                               QWebEngineCertificateError::CertificateAuthorityInvalid &&
                           chainVerifiesAgainst(error.certificateChain(), error.url().host(),
                                                privateCaCertificates()));
    // The host only: the address may carry credentials.
    if (!accepted)
        qDebug().noquote() << "certificate refused for" << error.url().host() << ":"
                           << webcompat::certificateErrorText(error);
    return accepted;
}

bool DownLoadWebPage::acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type,
                                              bool isMainFrame)
{
    if (isExitAddress(url)) {
        emit exitFromPage();
        return false;
    }
    if (isMainFrame && m_origins) {
        // Only the server's redirects of the load this program asked for may say where the
        // portal is (the record believes the move to https alone); a navigation the page's
        // script or a frame starts after its document is in says nothing.
        if (type == QWebEnginePage::NavigationTypeRedirect) {
            if (m_inPortalLoad)
                m_origins->reached(url);
        } else {
            m_inPortalLoad =
                type == QWebEnginePage::NavigationTypeTyped && m_origins->isLoaded(url);
        }
    }
    return true;
}

void DownLoadWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                               const QString &message, int lineNumber,
                                               const QString &sourceId)
{
    QStringList secrets = pageconsole::passwordsInAddress(portalAddress());
    if (m_secrets)
        secrets << m_secrets();
    const char *name = level == ErrorMessageLevel     ? "error"
                       : level == WarningMessageLevel ? "warning"
                                                      : "info";
    qCDebug(lcPageConsole).noquote()
        << pageconsole::formatMessage(QLatin1String(name), message, lineNumber, sourceId, secrets);
}

void DownLoadWebPage::tellRefusal(downloadpolicy::Verdict verdict, const QUrl &url)
{
    const QString text = downloadpolicy::refusalMessage(verdict, url);
    // Once a page: a page that keeps asking must not bury the person in boxes.
    if (text.isEmpty() || m_refusalTold)
        return;
    m_refusalTold = true;
    auto *box = new QMessageBox(QMessageBox::Warning, ClientExit::title(), text);
    box->setObjectName(QStringLiteral("downloadRefusalMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void DownLoadWebPage::tellFailure(downloadpolicy::Failure failure)
{
    const QString text = downloadpolicy::failureMessage(failure);
    if (text.isEmpty())
        return;
    // One box however many attempts fail before it is read. Not modal, as the client's own
    // messages: the portal stays usable for the next attempt.
    if (!m_failureBox) {
        m_failureBox = new QMessageBox(QMessageBox::Warning, ClientExit::title(), text);
        m_failureBox->setObjectName(QStringLiteral("downloadFailureMessage"));
        m_failureBox->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_failureBox->setText(text);
    m_failureBox->show();
}
