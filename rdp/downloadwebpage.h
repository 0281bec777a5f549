#pragma once

#include "clientlauncher.h"
#include "downloadpolicy.h"
#include "webcompat.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

#include <functional>

class PortalRequestInterceptor;
class QMessageBox;
class QProcess;

// The portal's page: saves a connection file the portal hands out and starts the remote desktop
// client for it, leaves the portal on the exit address, and decides on certificate errors.
class DownLoadWebPage : public webcompat::WebEnginePage
{
    Q_OBJECT

public:
    using AddressSource = std::function<QUrl()>;
    using SecretsSource = std::function<QStringList()>;

    explicit DownLoadWebPage(QObject *parent);
    ~DownLoadWebPage() override;

    static bool isExitAddress(const QUrl &url);
    // Starts the web engine on the portal's profile, as the first page would; for a start that
    // knows a portal page is coming.
    static void startEngine();

    // Where the portal is: its origins alone may hand out connection files, and the address it
    // was loaded at has the query the page must keep to itself. Without one, every download is
    // refused. The page adds the origins its own load's redirects reach.
    void setPortalOrigins(PortalOrigins *origins) { m_origins = origins; }
    // Passwords known to the application, hidden wherever the page's console messages show them.
    void setKnownSecrets(SecretsSource secrets) { m_secrets = std::move(secrets); }

    void doDownLoadRequested(QWebEngineDownloadItem *item);
    // Starts the client for the latest accepted download if it has completed and has none yet.
    void doDownLoadFinished();
    // Appends the client options for the saved file, the same the client is started with.
    void translateRdpFile(const char *rdpFilePath, QStringList &arguments);

    // The file of the latest accepted download.
    QString downloadFilePath;

signals:
    void exitFromPage();

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;
    bool acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type,
                                 bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;

private:
    QUrl portalAddress() const { return m_origins ? m_origins->loaded() : QUrl(); }
    void finishDownload(QWebEngineDownloadItem *item, const QString &path);
    void startClient(const QString &path);
    void releaseFile(const QString &path);
    void tellFailure(downloadpolicy::Failure failure);
    void tellRefusal(downloadpolicy::Verdict verdict, const QUrl &url);

    PortalOrigins *m_origins = nullptr;
    // The main frame is in the load this program started, so its redirects are the portal's.
    bool m_inPortalLoad = false;
    bool m_refusalTold = false;
    downloadpolicy::StartBudget m_budget;
    SecretsSource m_secrets;
    PortalRequestInterceptor *m_interceptor = nullptr;
    // Files of downloads still running, and of clients not yet ended; each goes with its owner.
    QHash<QString, QPointer<QWebEngineDownloadItem>> m_downloads;
    // The start each running download will have, planned as it began: its end starts the client
    // at once. A plan dropped unused removes its copy's file.
    QHash<QString, QPointer<QProcess>> m_clients;
    // The size a running download was cancelled for, by its file.
    QHash<QString, qint64> m_cancelledSizes;
    QPointer<QWebEngineDownloadItem> m_latest;
    QPointer<QMessageBox> m_failureBox;
};
