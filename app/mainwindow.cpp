#include "mainwindow.h"

#include "downloadwebpage.h"
#include "enginepage.h"
#include "identity.h"
#include "loadinglayer.h"
#include "loginform.h"
#include "pageevents.h"
#include "pagescripts.h"
#include "qprogressindicator.h"
#include "sandboxcheck.h"
#include "settings.h"
#include "webviewcontroller.h"
#include "windowmove.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QWebEngineView>

namespace {
const QString kWindowTitle = QStringLiteral("Skyloft_V1.2");
} // namespace

MainWindow::MainWindow(QWidget *parent, const TerminalFiles &files, WebViewController *host)
    : QMainWindow(parent), hostBridge(host), webHelper(host), terminalFiles(files),
      hooks(scriptRunner, watcher, *host, {controlData, portalOrigins},
            {files.oemMarkFile, files.desktopOnTopMarkFile, files.injectScriptFile})
{
    // A login by itself: the engine's start, which holds this thread for a while, overlaps the
    // identity check, and a fast answer finds the engine ready at the end of this constructor.
    if (loginAttempts.startedEarly() && !webEngineWouldRefuseToStart())
        DownLoadWebPage::startEngine();
    setupLanguage();
    resize(636, 331);
    setWindowTitle(kWindowTitle);
    setWindowIcon(QIcon(QStringLiteral(":/resource/skyloft.png")));
    setObjectName(QStringLiteral("mainWindow"));
    setStyleSheet(QStringLiteral("#mainWindow{border-image:url(:/resource/background-oem.png);}"));
    buildLoginForm();

    connect(form.config, SIGNAL(clicked()), this, SLOT(on_config()));
    connect(form.login, SIGNAL(clicked()), this, SLOT(on_Login()));
    connect(form.language, SIGNAL(currentIndexChanged(int)), this, SLOT(languageIndexChanged(int)));
    // Enter in either field logs in, like the button.
    connect(form.user, &QLineEdit::returnPressed, this, &MainWindow::on_Login);
    connect(form.password, &QLineEdit::returnPressed, this, &MainWindow::on_Login);
    (form.user->text().isEmpty() ? form.user : form.password)->setFocus();

    webHelper.setAddresses(
        [this] { return portalView && portalView->page() ? portalView->page()->url() : QUrl(); },
        [this](const QUrl &url) { return portalOrigins.contains(url); });
    hooks.setErrorBox([](const QString &title, const QString &text) {
        QMessageBox::about(nullptr, title, text);
    });
    // Runs inside the engine's call: the hook behind it waits for nothing.
    connect(&webHelper, &WebHelper::onFormSubmit, this, &MainWindow::doFormSubmit);
    connect(&loginAttempts, &LoginAttempts::answered, this, &MainWindow::identityAnswered);
    // A driving host opens the portal and moves the window through the host bridge.
    connect(host, &WebViewController::loadSource, this, &MainWindow::loadSource);
    connect(host, &WebViewController::cmdMoveWindow, this, &MainWindow::doCmdMoveWindow);

    if (isFlagOn(readClientConfig(QStringLiteral("autologin"))))
        on_Login();
}

MainWindow::~MainWindow()
{
    // The page's scripts must not reach the bridge objects while the view goes down.
    watcher.setContext(nullptr);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

// ---- login form and language ------------------------------------------------------------------

void MainWindow::buildLoginForm()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    form = makeLoginControls(loginFieldWidth(screen ? screen->geometry().width() : 1920));
    setLoginFormTexts();
    form.autoLogin->setChecked(isFlagOn(readClientConfig(QStringLiteral("autologin"))));
    form.remember->setChecked(isFlagOn(readClientConfig(QStringLiteral("recordpass"))));
    if (form.remember->isChecked()) {
        form.user->setText(readClientConfig(QStringLiteral("user")));
        form.password->setText(readClientConfig(QStringLiteral("password")));
    }
    form.language->setCurrentIndex(
        readClientConfig(QStringLiteral("language"), QStringLiteral("0")).toInt(nullptr, 10));

    loginPage = new QWidget(this);
    setCentralWidget(loginPage);
    layOutLoginForm(loginPage, form);
    showLockedSettings();
}

// What an administrator locked is shown as the system file gives it and cannot be changed here.
void MainWindow::showLockedSettings()
{
    const auto lockEdit = [](QLineEdit *edit, const QString &key) {
        if (!isClientConfigLocked(key))
            return;
        edit->setText(readClientConfig(key));
        edit->setReadOnly(true);
    };
    lockEdit(form.user, QStringLiteral("user"));
    lockEdit(form.password, QStringLiteral("password"));
    form.autoLogin->setEnabled(!isClientConfigLocked(QStringLiteral("autologin")));
    form.remember->setEnabled(!isClientConfigLocked(QStringLiteral("recordpass")));
    form.language->setEnabled(!isClientConfigLocked(QStringLiteral("language")));
    const QString tip = tr("由管理员设置，不能更改");
    markLocked(form.user, form.user->isReadOnly(), tip);
    markLocked(form.password, form.password->isReadOnly(), tip);
    for (QWidget *w :
         {static_cast<QWidget *>(form.autoLogin), static_cast<QWidget *>(form.remember),
          static_cast<QWidget *>(form.language)})
        markLocked(w, !w->isEnabled(), tip);
}

void MainWindow::setupLanguage()
{
    languages.install(
        readClientConfig(QStringLiteral("language"), QStringLiteral("0")).toInt(nullptr, 10));
    urlDialog.retranslate();
}

void MainWindow::languageIndexChanged(int index)
{
    languages.install(index);
    urlDialog.retranslate();
    retranslateLoginForm();
    writeClientConfig(QStringLiteral("language"), Languages::storedValue(index));
}

void MainWindow::retranslateLoginForm()
{
    setLoginFormTexts();
    setWindowTitle(kWindowTitle);
    showLockedSettings();
}

void MainWindow::setLoginFormTexts()
{
    form.user->setPlaceholderText(tr("用户名："));
    form.autoLogin->setText(tr("自动登录"));
    form.password->setPlaceholderText(tr("密　码："));
    form.remember->setText(tr("记住密码"));
    form.login->setText(tr("登录"));
    form.config->setText(tr("设置"));
}

void MainWindow::on_config()
{
    urlDialog.setModal(true);
    urlDialog.show();
}

// ---- login and identity check -----------------------------------------------------------------

void MainWindow::on_Login()
{
    LoginChoices choices;
    choices.remember = form.remember->isChecked();
    choices.user = form.user->text();
    choices.passwordField = form.password->text();
    choices.passwordTyped = form.password->isModified();
    choices.autoLogin = form.autoLogin->isChecked();
    storeLoginChoices(choices);

    const QString address = urlDialog.serverAddress;
    if (address.isEmpty()) {
        QMessageBox::about(nullptr, tr("错误"), tr("服务器地址不能为空"));
        return;
    }

    IdentityAnswer early;
    if (loginAttempts.begin(address, &early)) {
        // A fast server answered the window's own check while the window was being made. A pass
        // opens the portal now, before the window's first show, which then overlaps the page's
        // load; anything else is told once the window is up, as a later answer would be.
        if (judgeIdentityAnswer(early).passed && !webEngineWouldRefuseToStart())
            identityAnswered(early);
        else
            QTimer::singleShot(0, this, [this, early] { identityAnswered(early); });
        return;
    }
    // The request takes its steps on its own thread, so the engine's start, which blocks this
    // thread for a while, overlaps the whole check; after this handler, so that a window shown
    // next is painted first.
    QTimer::singleShot(0, this, &MainWindow::warmPortal);
}

// The answer to an identity request made elsewhere and bounded by an IdentityReplyGuard; the
// window's own checks answer through identityAnswered.
void MainWindow::ResponseUrl(QNetworkReply *reply)
{
    IdentityAnswer answer;
    if (IdentityReplyGuard *guard = IdentityReplyGuard::of(reply))
        answer = guard->answer();
    reply->deleteLater();
    identityAnswered(answer);
}

void MainWindow::identityAnswered(const IdentityAnswer &answer)
{
    const IdentityVerdict verdict = judgeIdentityAnswer(answer);
    qDebug().noquote() << verdict.logLine;
    loginAttempts.finish();
    if (verdict.passed)
        openPortal();
    else
        QMessageBox::about(nullptr, QStringLiteral("错误"), tr("请检查服务器地址"));
}

bool MainWindow::webEngineCanStart()
{
    if (!webEngineWouldRefuseToStart())
        return true;
    qWarning().noquote() << "running as root with the web engine's sandbox on: the portal is not "
                            "opened (set QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox to allow it)";
    QMessageBox::about(
        nullptr, tr("错误"),
        tr("本程序以 root 身份运行，网页引擎在此情况下无法启用沙盒，因此无法打开门户。"
           "\n\n请以普通用户身份运行本程序。若管理员确需以 root 运行，请在启动前"
           "设置环境变量 QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox。"));
    return false;
}

void MainWindow::buildPortalLayers()
{
    // A second hand-over replaces the first one's view and page; the old page must not go on
    // catching downloads.
    releasePortal();

    portalView = new QWebEngineView(this);
    downloadPage = new DownLoadWebPage(this);
    // The hooks and the watcher work on whichever page the view shows.
    scriptRunner.setPage(new EnginePage(downloadPage));
    downloadPage->setPortalOrigins(&portalOrigins);
    downloadPage->setKnownSecrets([this] {
        return QStringList{form.password->text(), controlData.password,
                           hostBridge->controlData().password};
    });
    connect(downloadPage, SIGNAL(exitFromPage()), this, SLOT(doExit()));
    portalView->setPage(downloadPage);
    portalView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(portalView, SIGNAL(loadFinished(bool)), this, SLOT(finishedWeb()));

    pageEvents = installPageBridge(downloadPage, &webHelper);

    const LoadingLayer loading = makeLoadingLayer(this);
    loadingPage = loading.layer;
    busyIndicator = loading.indicator;

    // Keep the login page: setCentralWidget would delete the widget it replaces.
    if (centralWidget() == loginPage)
        takeCentralWidget();
    stackHost = new QWidget(this);
    // On its host from the start, so that each layer goes straight into the host: a layout of no
    // widget would show the login page, which has no parent here, as a window of its own, until
    // the host took it (a stray window on screen, and about 10 ms).
    pageStack = new QStackedLayout(stackHost);
    pageStack->setStackingMode(QStackedLayout::StackAll);
    pageStack->addWidget(loginPage);
    pageStack->addWidget(portalView);
    pageStack->addWidget(loadingPage);
    // The stack lowers each widget it takes in: put the layers back in their order, the login
    // page at the bottom and the loading layer on top.
    portalView->raise();
    loadingPage->raise();
    setCentralWidget(stackHost);
    loginPage->show();
    coverLoginPage(true);
}

// While the portal is up the form under it takes no click, no Tab and no focus.
void MainWindow::coverLoginPage(bool covered)
{
    loginPage->setEnabled(!covered);
    if (covered)
        return;
    if (!isActiveWindow())
        activateWindow();
    (form.user->text().isEmpty() ? form.user : form.password)->setFocus();
}

// Starts the web engine while the identity check is under way: the layers are built with the view
// on its empty first page and kept hidden, and nothing is loaded until the check has passed.
void MainWindow::warmPortal()
{
    // An answer already in comes next; a warm-up now would only stand in the portal's way.
    if (portalView || loginAttempts.latestHasAnswer() || webEngineWouldRefuseToStart())
        return;
    QWidget *focused = focusWidget();
    buildPortalLayers();
    portalWarm = true;
    portalView->hide();
    loadingPage->hide();
    busyIndicator->stopAnimation();
    // An empty document of no origin starts the renderer, which the portal's page then takes
    // over; nothing leaves the machine for it. Its end is not the portal's: the loading layer
    // waits for that.
    disconnect(portalView, SIGNAL(loadFinished(bool)), this, SLOT(finishedWeb()));
    portalView->load(QUrl(QStringLiteral("about:blank")));
    // The form stays in use until the check has passed.
    loginPage->setEnabled(true);
    // Moving the login page into the stack took the focus from whatever the person was in.
    if (focused)
        focused->setFocus();
}

void MainWindow::revealWarmPortal()
{
    portalWarm = false;
    connect(portalView, SIGNAL(loadFinished(bool)), this, SLOT(finishedWeb()));
    coverLoginPage(true);
    portalView->show();
    if (loadingPage) {
        loadingPage->show();
        busyIndicator->startAnimation();
    }
}

void MainWindow::openPortal()
{
    if (!webEngineCanStart())
        return;
    if (!portalWarm)
        buildPortalLayers();
    loadPortal(loginRecord(urlDialog.serverAddress, form.user->text(), form.password->text(),
                           form.remember->isChecked()));
}

void MainWindow::applyPortalLoad(const PortalLoad &load)
{
    for (const QString &line : load.logLines)
        qDebug().noquote() << line;
    if (load.kind == PortalLoad::Nothing || !portalView)
        return;
    // The bridge answers the origin the page is sent to, loaded or navigated by script, and those
    // its server's redirects lead to or an administrator lists.
    const QUrl url(load.url, QUrl::TolerantMode);
    portalOrigins.open(url,
                       parsePortalOrigins(readSystemClientConfig(QStringLiteral("portalorigins"))));
    if (load.kind == PortalLoad::LoadUrl) {
        portalView->load(url);
    } else {
        portalView->page()->runJavaScript(load.script);
    }
    // The warm view's first show takes a while; the portal's answer is on its way by then.
    if (portalWarm)
        revealWarmPortal();
    hooks.startShieldTimer(load.shieldIntervalMs);
}

void MainWindow::loadPortal(const ControlData &data)
{
    const PortalLoad load =
        buildPortalLoad(data, QDateTime::currentDateTime(), terminalFiles.portal);
    applyPortalLoad(load);
    if (!load.finalAddressLog.isEmpty())
        qDebug().noquote() << load.finalAddressLog;
}

// ---- load completion and exit -----------------------------------------------------------------

void MainWindow::finishedWeb()
{
    if (!busyIndicator)
        return;
    removeLoadingLayer();
    if (portalView)
        portalView->setFocus();
}

void MainWindow::removeLoadingLayer()
{
    if (busyIndicator) {
        busyIndicator->stopAnimation();
        delete busyIndicator;
        busyIndicator = nullptr;
    }
    if (loadingPage) {
        loadingPage->close();
        delete loadingPage;
        loadingPage = nullptr;
    }
}

void MainWindow::releasePortal()
{
    if (portalView) {
        portalView->close();
        portalView->deleteLater();
        portalView = nullptr;
    }
    if (downloadPage) {
        // Deferred: the page may be inside its own navigation handling right now.
        downloadPage->deleteLater();
        downloadPage = nullptr;
    }
    pageEvents = nullptr;
    portalWarm = false;
}

void MainWindow::doExit()
{
    releasePortal();
    // An exit before the first load ended leaves no spinner over the form.
    removeLoadingLayer();
    coverLoginPage(false);
}

bool MainWindow::pageShowsPortalOrigin() const
{
    return portalView && portalView->page() && portalOrigins.contains(portalView->page()->url());
}

// ---- host window commands ---------------------------------------------------------------------

void MainWindow::connectPageNotifications()
{
    if (!portalView || !downloadPage || !pageEvents)
        return;
    // Queued: the hooks wait for page answers, which must not happen inside the engine's own
    // signal emissions. Connected once per page: a page is made once and never reconnected.
    const auto queued = Qt::QueuedConnection;
    // Direct, and waiting for nothing: the next document's creation script must be in place
    // before that document exists.
    connect(downloadPage, &QWebEnginePage::loadStarted, this,
            &MainWindow::doWindowJavascriptObjectCleared);
    connect(portalView, &QWebEngineView::loadFinished, this, &MainWindow::doLoadFinished, queued);
    // Its hook runs only for a host-driven portal; an interactive login leaves the timer
    // unconnected.
    connect(&hooks.shieldTimer(), &QTimer::timeout, this,
            &MainWindow::doSetShieldWebContentCheckingFlag, Qt::UniqueConnection);
    connect(
        portalView, &QWebEngineView::loadFinished, this,
        [this] {
            if (portalView)
                doRepaintRequest(portalView->rect());
        },
        queued);
    connect(
        downloadPage, &QWebEnginePage::contentsSizeChanged, this,
        [this](const QSizeF &size) { doRepaintRequest(QRect(QPoint(), size.toSize())); }, queued);
    connect(
        pageEvents, &PageEvents::contentChanged, this,
        [this](const QRect &area) {
            if (pageShowsPortalOrigin())
                doRepaintRequest(area);
        },
        queued);
    connect(
        pageEvents, &PageEvents::documentCreated, this,
        [this] {
            if (pageShowsPortalOrigin())
                hooks.documentReady();
        },
        queued);
    // At once, so that no read starts waiting on a dead renderer; the recovery from the loop.
    connect(downloadPage, &QWebEnginePage::renderProcessTerminated, this,
            [this] { scriptRunner.rendererGone(); });
    connect(
        downloadPage, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            hooks.rendererGone(status != QWebEnginePage::NormalTerminationStatus);
        },
        queued);
}

void MainWindow::loadSource()
{
    watcher.setContext(&hooks);
    hooks.raiseShield();
    controlData = hostBridge->controlData();
    qDebug().noquote() << "SessionWindow::loadSource conEntityTypeName=" +
                              controlData.conEntityTypeName;
    const PortalLoad load =
        buildHostPortalLoad(controlData, QDateTime::currentDateTime(), terminalFiles.portal);
    // The window keeps the credentials as sent, with the serial the address was made with.
    controlData.serialId = load.record.serialId;
    // A type the builder does not know opens nothing: no view may cover the form for it.
    if (load.kind == PortalLoad::Nothing) {
        applyPortalLoad(load);
        return;
    }
    if (!portalView) {
        if (!webEngineCanStart())
            return;
        buildPortalLayers();
    }
    if (!notifiedPage || notifiedPage != downloadPage) {
        connectPageNotifications();
        notifiedPage = downloadPage;
    }
    applyPortalLoad(load);
}

void MainWindow::doCmdMoveWindow(QString mode)
{
    applyMoveSteps(
        this, planMoveWindow(mode, hostBridge->displayMode(), desktopOf(this), extendLayoutApplied),
        [this] { create(); });
}

void MainWindow::doActiveWindow()
{
    activateWindow();
}

void MainWindow::doF5Pressed()
{
    if (!portalView)
        return;
    portalView->stop();
    portalView->reload();
}

void MainWindow::doF6Pressed()
{
    qDebug() << "SessionWindow::doF6Pressed";
    doExit();
}

void MainWindow::doStartCmdByFeatureData(QVariant data)
{
    hostBridge->reportToHost(QStringLiteral("start_cmd"), data.toString());
}

// ---- page hooks -------------------------------------------------------------------------------

void MainWindow::doRepaintRequest(QRect rect)
{
    hooks.repaint(rect);
}

void MainWindow::doSetShieldWebContentCheckingFlag()
{
    hooks.endShield();
}

void MainWindow::doSetRepaintRequest()
{
    hooks.freshCheck();
}

void MainWindow::doLoadFinished(bool finished)
{
    hooks.loadFinished(finished);
}

void MainWindow::doWindowJavascriptObjectCleared()
{
    hooks.documentComing();
}

void MainWindow::doOvirtNoResponse()
{
    hooks.noResponse();
}

void MainWindow::doFormSubmit()
{
    hooks.formSubmitted();
}
