// The RD Web Access login form's submit to its POST at the server: the page opened as "rds",
// where the login rule installs the submit hook and presses, against the same page opened as a
// type without hooks and pressed by hand. Alternating, in one run.
#include "benchutil.h"
#include "hostedclient.h"
#include "settings.h"

#include <QApplication>
#include <QDateTime>

namespace {
const QByteArray kPage =
    "<html><body><form id='FrmLogin' method='post' action='/submit'>"
    "<input id='DomainUserName' name='user'><input id='UserPass' name='password' type='password'>"
    "<input type='hidden' name='t' id='t'><button id='btnSignIn' type='submit'>Sign in</button>"
    "</form><p>Sign in to reach your desktops. This text makes the page long enough.</p>"
    "<script>document.addEventListener('submit', function(){"
    "document.getElementById('t').value=Date.now();}, true);</script></body></html>";

// Milliseconds from the page's submit event to the POST's arrival; negative on failure.
double submitToPost(TestPortal &portal, bool withHooks)
{
    portal.clearRequests();
    qint64 arrived = 0;
    QMetaObject::Connection seen =
        QObject::connect(&portal, &TestPortal::requestSeen, [&arrived](const QByteArray &t) {
            if (t.startsWith("/submit") && !arrived)
                arrived = QDateTime::currentMSecsSinceEpoch();
        });
    HostedClient client;
    writeClientConfig(QStringLiteral("ignorecerterrors"), QStringLiteral("1"));
    client.send({{"con_entity_type_name", withHooks ? "rds" : "firefox"},
                 {"server_address", portal.baseUrl() + "/login"},
                 {"username", "alice"},
                 {"password", "pw-1"},
                 {"remember_me", "true"},
                 {"load_source", ""}});
    QElapsedTimer t;
    t.start();
    if (!withHooks) {
        while (client.evaluate(QStringLiteral("String(!!document.getElementById('btnSignIn'))"))
                       .toString() != QLatin1String("true") &&
               t.elapsed() < 20000)
            QTest::qWait(50);
        // What the login rule would do, minus the hook.
        client.evaluate(QStringLiteral("document.getElementById('DomainUserName').value='alice';"
                                       "document.getElementById('UserPass').value='pw-1';"
                                       "document.getElementById('btnSignIn').click();"));
    }
    while (!arrived && t.elapsed() < 30000)
        QTest::qWait(5);
    QObject::disconnect(seen);
    const QList<TestPortal::Request> posts = portal.requestsTo("/submit");
    if (!arrived || posts.isEmpty())
        return -1;
    QByteArray body = posts.first().body;
    const int at = body.indexOf("t=");
    const qint64 submitted = at < 0 ? 0 : body.mid(at + 2).split('&').first().toLongLong();
    return submitted > 0 ? double(arrived - submitted) : -1;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPortal portal;
    if (!portal.start())
        return 1;
    portal.route("/login", TestPortal::page(kPage));
    portal.route("/submit", TestPortal::page("<html><body>welcome</body></html>"));
    std::vector<double> hooked, plain;
    for (int i = 0; i < 5; ++i) {
        const double a = submitToPost(portal, true);
        const double b = submitToPost(portal, false);
        if (a < 0 || b < 0) {
            std::printf("bench_submit: a run failed (%g, %g)\n", a, b);
            return 1;
        }
        hooked.push_back(a);
        plain.push_back(b);
    }
    // Milliseconds are the resolution here: a ratio of a few ms over a few ms is noise, so the
    // goal allows half again; a hook that holds the submit shows as seconds.
    printFigure("RD Web Access submit to POST", std::max(median(hooked), 1.0), "ms",
                std::max(median(plain), 1.0), "same page, no hooks", 1.5);
    return 0;
}
