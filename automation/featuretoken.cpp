/*
 * Holds what is known of each portal kind's login page: a table from type name to an ordered list
 * of rules, the substring tests that pick a rule for a page's markup, and the JavaScript that goes
 * with it. FeatureTokenWatcher builds the table once, passes markup to `recognise`, keeps a copy
 * of the rule found and later runs its scripts through `substituteCredentials`. `autoConnectKey`
 * is shared by the watcher, which writes the oVirt choice, and PortalHooks, which reads it back.
 * The functions keep no state between calls.
 */
#include "featuretoken.h"

#include "jsescape.h"

#include <QUrl>

// A rule with no features passes the first loop for whatever page is shown, so each rule needs at
// least one marker of its own.
bool FeatureToken::matches(const QString &markup) const
{
    for (const QString &f : features)
        if (!markup.contains(f))
            return false;
    for (const QString &e : excludes)
        if (markup.contains(e))
            return false;
    return true;
}

// List order decides when several rules fit: a page holding both `skipWizardLink` and `btnLogin`
// takes the skip link's rule, which stands first. An empty list, as for a type name the table
// lacks, gives -1.
int recognise(const QList<FeatureToken> &rules, const QString &markup)
{
    for (int i = 0; i < rules.size(); ++i)
        if (rules[i].matches(markup))
            return i;
    return -1;
}

// The placeholders must stand inside single quotes in the script, since only the text between the
// quotes is supplied here. With the password `$domain`, the script `value='$password'` becomes
// `value='$domain'`, and the domain is not put in its place.
QString substituteCredentials(const QString &script, const QString &username,
                              const QString &password, const QString &domain)
{
    // One pass over the script: a value is never searched again, so a credential that holds a
    // placeholder's text arrives as it is.
    const struct
    {
        QLatin1String placeholder;
        QString value;
    } fills[] = {{QLatin1String("$username"), jsEscape(username)},
                 {QLatin1String("$password"), jsEscape(password)},
                 {QLatin1String("$domain"), jsEscape(domain)}};
    QString out;
    out.reserve(script.size());
    int i = 0;
    while (i < script.size()) {
        bool replaced = false;
        if (script.at(i) == QLatin1Char('$')) {
            for (const auto &fill : fills) {
                if (QStringRef(&script, i, script.size() - i).startsWith(fill.placeholder)) {
                    out += fill.value;
                    // Skips the placeholder in the script, not the value's length: `i` indexes the
                    // input, while `out` grows on its own.
                    i += fill.placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        // A dollar sign that begins none of the three placeholders is copied like other text.
        if (!replaced)
            out += script.at(i++);
    }
    return out;
}

QString portalHostOf(const QString &serverAddress)
{
    QString address = serverAddress;
    if (address.isEmpty())
        return QString();
    if (!address.startsWith(QLatin1String("https://")) &&
        !address.startsWith(QLatin1String("http://")))
        address.prepend(QStringLiteral("https://"));
    return QUrl(address, QUrl::TolerantMode).host(QUrl::FullyDecoded);
}

// Dots turn into underscores in the host as well as before the suffix: `vdi.example` gives
// `vdi_example_autoConnect`. A change here orphans the values already stored, and writer and
// reader must both go through this function.
QString autoConnectKey(const QString &portalHost)
{
    return QStringLiteral("%1.%2")
        .arg(portalHost, QStringLiteral("autoConnect"))
        .replace(QLatin1Char('.'), QLatin1Char('_'));
}

namespace {

// The scripts come in the order fill, plain, prepare, which is not the order of the struct's
// fields. The two flags say whether the press needs remembered credentials and whether the host is
// told when the page is found.
FeatureToken rule(QStringList features, QStringList excludes, QString element,
                  bool onlyIfRemembered, bool notify, QString fill = QString(),
                  QString plain = QString(), QString prepare = QString())
{
    FeatureToken t;
    t.features = std::move(features);
    t.excludes = std::move(excludes);
    t.tokenElement = std::move(element);
    t.clickOnlyIfRemembered = onlyIfRemembered;
    t.notifyHost = notify;
    t.fillScript = std::move(fill);
    t.plainScript = std::move(plain);
    t.prepareScript = std::move(prepare);
    return t;
}

// `%1` to `%3` are the element ids and are filled in now; the dollar placeholders stay for
// `substituteCredentials`. The loop selects the option whose text equals the domain and leaves the
// selection alone if none does. Selecting by script fires no event, so a `change` event is sent
// for the page's own handlers.
QString ovirtFill(const char *user, const char *password, const char *select)
{
    return QStringLiteral(
               "document.getElementById('%1').value='$username'; "
               "document.getElementById('%2').value='$password'; "
               "var select=document.getElementById('%3'); for(var i=0; "
               "i<select.options.length; i++){ if(select.options[i].innerHTML=='$domain'){ "
               "select.options[i].selected=true; break;} }\n var "
               "evObj=document.createEvent('HTMLEvents'); evObj.initEvent('change', true, "
               "true); document.getElementById('%3').dispatchEvent(evObj);")
        .arg(QLatin1String(user), QLatin1String(password), QLatin1String(select));
}

} // namespace

// The keys are compared whole with the session's `conEntityTypeName`. Within a list, put the
// narrower or more urgent rule first, as the first match is taken.
TokenTable buildTokenTable()
{
    TokenTable table;
    // Shared as an exclude by the three `Log_On` rules: while the page holds this label, none of
    // them matches, so the form is not filled and pressed again.
    const QString citrixError = QStringLiteral("<span id=\"errorMessageLabel\">");

    table.insert(
        QStringLiteral("velbay"),
        {rule({QStringLiteral("vb-login-btn")}, {QStringLiteral("class=\"vb-error-msg\"")},
              QStringLiteral("vb-login-btn"), true, false,
              QStringLiteral("document.getElementById('j_username').value='$username'; "
                             "document.getElementById('j_password').value='$password';"))});

    // The skip links come first and are pressed whether or not credentials are remembered. The
    // `Log_On` rules split on `id="passwd"`: with it the field is filled by id, without it the
    // second element of a class is used, and `logonbox-logoarea` wins over `CTXMSAM_ContentFont`
    // when a page has both.
    table.insert(
        QStringLiteral("citrixReceiver"),
        {rule({QStringLiteral("skipWizardLink")}, {QStringLiteral("web-screen-link")},
              QStringLiteral("skipWizardLink"), false, false),
         rule({QStringLiteral("pluginassistant-skiplink")}, {QStringLiteral("web-screen-link")},
              QStringLiteral("pluginassistant-skiplink"), false, false),
         rule({QStringLiteral("btnLogin")}, {}, QStringLiteral("btnLogin"), true, true,
              QStringLiteral("document.getElementById('user').value='$username';"
                             "document.getElementById('password').value='$password'; "
                             "document.getElementById('feedbackArea').style.display='none';"),
              QStringLiteral("document.getElementById('feedbackArea').style.display='none';")),
         rule({QStringLiteral("loginBtn")}, {}, QStringLiteral("loginBtn"), true, true,
              QStringLiteral("document.getElementById('username').value='$username'; "
                             "document.getElementById('password').value='$password';")),
         rule({QStringLiteral("Log_On"), QStringLiteral("logonbox-logoarea"),
               QStringLiteral("id=\"passwd\"")},
              {citrixError}, QStringLiteral("Log_On"), true, true,
              QStringLiteral("document.getElementById('Enter user name').value='$username'; "
                             "document.getElementById('passwd').value='$password';")),
         rule({QStringLiteral("Log_On"), QStringLiteral("logonbox-logoarea")},
              {citrixError, QStringLiteral("id=\"passwd\"")}, QStringLiteral("Log_On"), true, true,
              QStringLiteral("document.getElementById('Enter user name').value='$username'; "
                             "document.getElementsByClassName('prePopulatedCredential')[1].value="
                             "'$password';")),
         rule({QStringLiteral("Log_On"), QStringLiteral("CTXMSAM_ContentFont")},
              {citrixError, QStringLiteral("id=\"passwd\"")}, QStringLiteral("Log_On"), true, true,
              QStringLiteral("document.getElementById('Enter user name').value='$username'; "
                             "document.getElementsByClassName('CTXMSAM_ContentFont')[1].value="
                             "'$password';"))});

    // Two rules fill the same form and differ only in their excludes, so they share one script.
    const QString formFill =
        ovirtFill("LoginFormView_userName", "LoginFormView_password", "LoginFormView_profile");
    // `btn-lg` in the last rule is a class, not an id; PortalHooks::click treats that one name
    // specially, so renaming it here alone breaks the press.
    table.insert(
        QStringLiteral("ovirt"),
        {rule({QStringLiteral("LoginPopupView_loginButton")},
              {QStringLiteral("aria-hidden=\"false\" style")},
              QStringLiteral("LoginPopupView_loginButton"), true, false,
              ovirtFill("LoginPopupView_userName", "LoginPopupView_password",
                        "LoginPopupView_domain")),
         rule({QStringLiteral("LoginFormView_loginButton")}, {QStringLiteral(" temp-link-color\"")},
              QStringLiteral("LoginFormView_loginButton"), true, false, formFill),
         rule({QStringLiteral("LoginFormView_loginButton")}, {},
              QStringLiteral("LoginFormView_loginButton"), true, false, formFill),
         rule({QStringLiteral("id=\"username\""), QStringLiteral("id=\"password\""),
               QStringLiteral("id=\"profile\"")},
              {QStringLiteral("pficon-layered")}, QStringLiteral("btn-lg"), true, false,
              ovirtFill("username", "password", "profile"))});

    // The prepare script runs before the fill and the press, remembered or not, so the submit
    // handler is in place when the button is clicked. It calls `webHelper`, which the page has
    // only once the web channel is connected.
    table.insert(
        QStringLiteral("rds"),
        {rule({QStringLiteral("btnSignIn")}, {}, QStringLiteral("btnSignIn"), true, false,
              QStringLiteral("document.getElementById('DomainUserName').value='$username'; "
                             "document.getElementById('UserPass').value='$password';"),
              QString(),
              QStringLiteral("document.getElementById('FrmLogin').onsubmit=function(e){"
                             "webHelper.formSubmit();};"))});

    // All three markers are needed, as `loginBtn` alone would not show that the fields the fill
    // script writes to are there.
    table.insert(
        QStringLiteral("hdp"),
        {rule({QStringLiteral("loginBtn"), QStringLiteral("id=\"userName\""),
               QStringLiteral("id=\"userPass\"")},
              {QStringLiteral("id=\"errorLb\" style=")}, QStringLiteral("loginBtn"), true, true,
              QStringLiteral("document.getElementById('userName').value='$username'; "
                             "document.getElementById('userPass').value='$password';"))});
    return table;
}
