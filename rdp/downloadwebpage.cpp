#include "downloadwebpage.h"

#include "catrust.h"
#include "rdpclient.h"
#include "rdptranslator.h"
#include "settings.h"

#include <QDebug>
#include <QFile>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

DownLoadWebPage::DownLoadWebPage(QObject *parent, ProcessStarter starter)
    : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent), m_starter(std::move(starter))
{
    connect(profile(), &QWebEngineProfile::downloadRequested, this,
            &DownLoadWebPage::doDownLoadRequested);
}

DownLoadWebPage::~DownLoadWebPage() = default;

bool DownLoadWebPage::isExitAddress(const QUrl &url)
{
    return url.toString().endsWith(QLatin1String("abouttovari"), Qt::CaseInsensitive);
}

void DownLoadWebPage::doDownLoadRequested(QWebEngineDownloadItem *item)
{
    const QString directory = rdpclient::downloadDirectory();
    if (directory.isEmpty()) {
        qDebug() << "download refused: no private directory to save the connection file in";
        item->cancel();
        return;
    }
    connect(item, &QWebEngineDownloadItem::finished, this, &DownLoadWebPage::doDownLoadFinished);
    item->setDownloadDirectory(directory);
    item->setDownloadFileName(QStringLiteral("tmp.rdp"));
    qDebug() << item->downloadDirectory() << item->downloadFileName();
    downloadFilePath = item->downloadDirectory() + QLatin1Char('/') + item->downloadFileName();
    QFile::remove(downloadFilePath);
    item->accept();
}

void DownLoadWebPage::doDownLoadFinished()
{
    launchRdpClient(this, downloadFilePath, m_starter);
}

void DownLoadWebPage::translateRdpFile(const char *rdpFilePath, QStringList &arguments)
{
    arguments << rdp::translateFile(QString::fromLatin1(rdpFilePath));
}

bool DownLoadWebPage::certificateError(const QWebEngineCertificateError &error)
{
    // An unknown issuer passes when the private CAs vouch for the chain and this host.
    const bool accepted =
        isFlagOn(readClientConfig(QStringLiteral("ignorecerterrors"))) ||
        (error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
         chainVerifiesAgainst(error.certificateChain(), error.url().host(),
                              privateCaCertificates()));
    // The host only: the address may carry credentials.
    if (!accepted)
        qDebug().noquote() << "certificate refused for" << error.url().host() << ":"
                           << error.errorDescription();
    return accepted;
}

bool DownLoadWebPage::acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType, bool)
{
    if (isExitAddress(url)) {
        emit exitFromPage();
        return false;
    }
    return true;
}
