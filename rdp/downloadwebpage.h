#pragma once

#include "clientlauncher.h"

#include "webcompat.h"

// The portal's page: saves every download as the connection file and starts the remote desktop
// client for it, leaves the portal on the exit address, and decides on certificate errors.
class DownLoadWebPage : public webcompat::WebEnginePage
{
    Q_OBJECT

public:
    explicit DownLoadWebPage(QObject *parent, ProcessStarter starter = defaultProcessStarter());
    ~DownLoadWebPage() override;

    static bool isExitAddress(const QUrl &url);

    void doDownLoadRequested(QWebEngineDownloadItem *item);
    void doDownLoadFinished();
    void translateRdpFile(const char *rdpFilePath, QStringList &arguments);

    QString downloadFilePath;

signals:
    void exitFromPage();

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;
    bool acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type,
                                 bool isMainFrame) override;

private:
    ProcessStarter m_starter;
};
