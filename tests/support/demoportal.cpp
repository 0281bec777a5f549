// A demo portal on 127.0.0.1 for trying the client without a server of one's own: it passes the
// identity check, lists one desktop whose connection file points at a local RDP server, and has
// a log-out link to the exit address.
//   skyloft-demo-portal --rdp-port PORT [--port PORT]
#include "testportal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Starts a portal in the default HTTPS mode, registers two routes and serves from the event loop.
// The identity answer comes from the TestPortal constructor. Connections are accepted in the event
// loop, so routes added after start() are still in place before the first request is handled.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: any)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption rdpOption(QStringLiteral("rdp-port"),
                                 QStringLiteral("Port of the demo desktop."),
                                 QStringLiteral("port"), QStringLiteral("3389"));
    parser.addOption(portOption);
    parser.addOption(rdpOption);
    // Ends the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(app);

    TestPortal portal;
    // Fails when openssl cannot make the certificate or the port cannot be bound.
    if (!portal.start(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "skyloft-demo-portal: cannot start\n";
        return 1;
    }
    const QByteArray rdp = "full address:s:127.0.0.1:" + parser.value(rdpOption).toLatin1() +
                           "\r\nusername:s:demo\r\nscreen mode id:i:1\r\n"
                           "desktopwidth:i:1024\r\ndesktopheight:i:768\r\n";
    // The path must equal the href of the desk link in the page below, or the click gets a 404.
    portal.route("/desktop.rdp", TestPortal::attachment(rdp, "Demo desktop.rdp"));
    // Replaces the default page the constructor put at "/", since routes are keyed by path.
    portal.route(
        "/",
        TestPortal::page(
            "<!doctype html><html><head><meta charset='utf-8'><title>Skyloft demo "
            "portal</title><style>"
            "body{font-family:sans-serif;margin:0;background:#1e2f54;color:#fff;}"
            "header{display:flex;justify-content:space-between;align-items:center;padding:14px "
            "28px;"
            "background:#14213d;} header a{color:#f6be8c;}"
            "main{display:flex;justify-content:center;padding-top:60px;}"
            "a.desk{display:block;width:260px;padding:28px;border-radius:10px;background:#f6be8c;"
            "color:#14213d;text-decoration:none;text-align:center;font-size:20px;}"
            "a.desk svg{display:block;margin:0 auto 10px;}"
            "</style></head><body><header><b>Skyloft demo portal</b>"
            "<a id='logout' href='/abouttovari'>Log out</a></header><main>"
            // A drawn screen: no font on the terminal may lack it.
            "<a class='desk' id='desk' href='/desktop.rdp'>"
            "<svg width='64' height='50' viewBox='0 0 64 50' aria-hidden='true'>"
            "<rect x='2' y='2' width='60' height='36' rx='4' fill='#14213d'/>"
            "<rect x='7' y='7' width='50' height='26' rx='1' fill='#3d6aa8'/>"
            "<rect x='27' y='38' width='10' height='6' fill='#14213d'/>"
            "<rect x='17' y='44' width='30' height='4' rx='2' fill='#14213d'/></svg>"
            "Demo desktop<br>"
            "<small>click to connect</small></a></main></body></html>"));
    // Printed once the portal listens, so a script can wait for this line and learn the real port,
    // which it cannot know beforehand with --port 0. Without the flush the line could stay in the
    // buffer of a piped stdout while exec() runs.
    QTextStream(stdout) << "PORT=" << portal.port() << "\n" << Qt::flush;
    return app.exec();
}
