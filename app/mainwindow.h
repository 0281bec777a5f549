#pragma once

#include "controldata.h"
#include "featuretokenwatcher.h"
#include "languages.h"
#include "loginattempts.h"
#include "loginform.h"
#include "portaladdress.h"
#include "portalhooks.h"
#include "portalorigins.h"
#include "scriptrunner.h"
#include "urldialog.h"
#include "webhelper.h"
#include "webviewcontroller.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <QVariant>

class DownLoadWebPage;
class PageEvents;
class QNetworkReply;
class QProgressIndicator;
class QStackedLayout;
class QWebEngineView;

// Files the window looks for on the terminal. Tests point them elsewhere.
struct TerminalFiles
{
    PortalEnvironment portal;
    QString oemMarkFile = QStringLiteral("/home/root/qt_wrlo_oem_mark_file");
    QString desktopOnTopMarkFile = QStringLiteral("/tmp/osterm_has_desktop_in_top_mark_file");
    QString injectScriptFile; // empty: "resource/inject.js" beside the executable
};

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `host` is the bridge to a driving host: it opens the portal and moves the window, and takes
    // the reports.
    explicit MainWindow(QWidget *parent = nullptr, const TerminalFiles &files = TerminalFiles(),
                        WebViewController *host = WebViewController::instance());
    ~MainWindow() override;

    // For whoever drives the window. The portal view is null while it is only warming up behind
    // the login form.
    QWebEngineView *portalWebView() const { return portalWarm ? nullptr : portalView; }
    const ControlData &sessionData() const { return controlData; }
    const WebHelper &pageBridge() const { return webHelper; }
    // The driver may give the watcher its context, as a host-driven load does.
    FeatureTokenWatcher &loginWatcher() { return watcher; }
    IFeatureTokenWatcherContext &watcherContext() { return hooks; }

public slots:
    void doCmdMoveWindow(QString mode);
    void doActiveWindow();

private slots:
    void on_Login();
    void on_config();
    void ResponseUrl(QNetworkReply *reply);
    void finishedWeb();
    void doExit();
    void languageIndexChanged(int index);
    void doRepaintRequest(QRect rect);
    void doF6Pressed();
    void doFormSubmit();
    void doSetShieldWebContentCheckingFlag();
    void doSetRepaintRequest();
    void loadSource();
    void doStartCmdByFeatureData(QVariant data);
    void doF5Pressed();
    void doOvirtNoResponse();
    void doLoadFinished(bool finished);
    void doWindowJavascriptObjectCleared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLoginForm();
    void identityAnswered(const IdentityAnswer &answer);
    void showLockedSettings();
    void setupLanguage();
    void retranslateLoginForm();
    void setLoginFormTexts();
    void openPortal();
    // False, after telling the person why, when a web view would end the process.
    bool webEngineCanStart();
    void loadPortal(const ControlData &data);
    void buildPortalLayers();
    void warmPortal();
    void revealWarmPortal();
    void applyPortalLoad(const PortalLoad &load);
    void connectPageNotifications();
    void releasePortal();
    void coverLoginPage(bool covered);
    void removeLoadingLayer();
    bool pageShowsPortalOrigin() const;

    LoginFormControls form;
    QWidget *loginPage = nullptr;
    QWidget *loadingPage = nullptr;
    QWebEngineView *portalView = nullptr;
    DownLoadWebPage *downloadPage = nullptr;
    // Before the members that take a while to make: a login by itself asks the server at once.
    LoginAttempts loginAttempts;
    UrlDialog urlDialog;
    QWidget *stackHost = nullptr;
    QStackedLayout *pageStack = nullptr;
    QProgressIndicator *busyIndicator = nullptr;
    Languages languages;
    FeatureTokenWatcher watcher;
    WebViewController *const hostBridge;
    WebHelper webHelper;
    bool extendLayoutApplied = false;
    ControlData controlData;

    TerminalFiles terminalFiles;
    PortalOrigins portalOrigins;
    PageEvents *pageEvents = nullptr;
    QPointer<DownLoadWebPage> notifiedPage;
    // The layers are built but hidden, and nothing has been loaded into the view.
    bool portalWarm = false;
    ScriptRunner scriptRunner;
    PortalHooks hooks; // after every member it refers to
};
