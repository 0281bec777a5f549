#pragma once

#include "featuretoken.h"
#include "ifeaturetokenwatchercontext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Recognises a portal's login page by its markers and, a second later, fills and submits it.
class FeatureTokenWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWatchIntervalMs = 250;
    static constexpr int kOperationDelayMs = 1000;
    static constexpr int kTicksPerArming = 4;
    // Arming pushes a scheduled operation back, but never past this long after it was scheduled:
    // a page whose text keeps changing still gets filled.
    static constexpr int kLatestOperationMs = 3000;

    explicit FeatureTokenWatcher(QObject *parent = nullptr);

    void setContext(IFeatureTokenWatcherContext *context);
    void startWatch();

    // Where the oVirt "autoConnect" choice is kept.
    static QString storageFilePath();

    // Where the watch stands: checks left before it gives up, whether it runs, and whether a fill
    // is due.
    int ticksLeft() const { return watchCount; }
    bool isWatching() const { return watchTimer.isActive(); }
    bool isOperationScheduled() const { return operationTimer.isActive(); }

private slots:
    void doWatchToken();
    void doOperation();

private:
    QString substituted(const QString &script);

    QTimer watchTimer;
    LoginCredentials loginInfo;
    int watchCount = kTicksPerArming;
    TokenTable tokenTable;
    IFeatureTokenWatcherContext *context = nullptr;
    QTimer operationTimer;
    QElapsedTimer scheduledFor; // since the scheduled operation was scheduled
    FeatureToken currentToken;
    QString oldClickElement;
    QString ovirtAutoConnect;
    bool hasOvirtAutoConnect = false;
    bool ticking = false;   // the context's answers may spin the event loop
    bool operating = false; // the same, while a fill and its press are sent
};
