#pragma once

// The web engine's classes as Qt 5 names them, on Qt 5 and Qt 6 alike. Only this file knows which
// Qt it is built with.

#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtGlobal>

#if QT_VERSION_MAJOR >= 6
#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

using QWebEngineDownloadItem = QWebEngineDownloadRequest;
#else
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#endif

namespace webcompat {

#if QT_VERSION_MAJOR >= 6
// Qt 5's default profile keeps cookies, storage and cache on disk under the name "Default", where
// this one keeps them too; Qt 6's default profile keeps nothing.
inline QWebEngineProfile *storedDefaultProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile)
        profile = new QWebEngineProfile(QStringLiteral("Default"), QCoreApplication::instance());
    return profile;
}

// The profile that keeps its data on disk, as Qt 5's default one does.
inline QWebEngineProfile *diskProfile()
{
    return storedDefaultProfile();
}

// Qt 6 reports a certificate error by a signal whose argument must be answered before the signal
// returns, else the error stands; this answers it with what the Qt 5 style virtual decides.
class WebEnginePage : public QWebEnginePage
{
public:
    // A page on the default profile gets the one that behaves as Qt 5's.
    explicit WebEnginePage(QObject *parent = nullptr)
        : QWebEnginePage(storedDefaultProfile(), parent)
    {
        answerErrors();
    }
    explicit WebEnginePage(QWebEngineProfile *profile, QObject *parent = nullptr)
        : QWebEnginePage(profile == QWebEngineProfile::defaultProfile() ? storedDefaultProfile()
                                                                        : profile,
                         parent)
    {
        answerErrors();
    }

protected:
    // True lets the page load despite the error.
    virtual bool certificateError(const QWebEngineCertificateError &) { return false; }

private:
    void answerErrors()
    {
        connect(this, &QWebEnginePage::certificateError, this,
                [this](QWebEngineCertificateError error) {
                    if (certificateError(error))
                        error.acceptCertificate();
                    else
                        error.rejectCertificate();
                });
    }
};

// The end of a download, completed, cancelled or interrupted.
inline constexpr auto downloadFinished = &QWebEngineDownloadRequest::isFinishedChanged;

inline auto certificateErrorType(const QWebEngineCertificateError &error)
{
    return error.type();
}
inline QString certificateErrorText(const QWebEngineCertificateError &error)
{
    return error.description();
}

inline QList<QWebEngineScript> scriptsNamed(const QWebEngineScriptCollection &scripts,
                                            const QString &name)
{
    return scripts.find(name);
}

// Calls f(received, total) whenever either count changes.
template <typename Functor>
void onDownloadProgress(QWebEngineDownloadItem *item, const QObject *context, Functor f)
{
    const auto report = [item, f] { f(item->receivedBytes(), item->totalBytes()); };
    QObject::connect(item, &QWebEngineDownloadRequest::receivedBytesChanged, context, report);
    QObject::connect(item, &QWebEngineDownloadRequest::totalBytesChanged, context, report);
}
#else
using WebEnginePage = QWebEnginePage;

inline QWebEngineProfile *diskProfile()
{
    return QWebEngineProfile::defaultProfile();
}

inline constexpr auto downloadFinished = &QWebEngineDownloadItem::finished;

inline auto certificateErrorType(const QWebEngineCertificateError &error)
{
    return error.error();
}
inline QString certificateErrorText(const QWebEngineCertificateError &error)
{
    return error.errorDescription();
}

inline QList<QWebEngineScript> scriptsNamed(const QWebEngineScriptCollection &scripts,
                                            const QString &name)
{
    return scripts.findScripts(name);
}

template <typename Functor>
void onDownloadProgress(QWebEngineDownloadItem *item, const QObject *context, Functor f)
{
    QObject::connect(item, &QWebEngineDownloadItem::downloadProgress, context, f);
}
#endif

} // namespace webcompat
