// The translator: time per file against a plain memmem scan of the same bytes. The hand-off to the
// client is bench_launch's, which waits for the client's probe on an event loop as the client does.
#include "benchutil.h"
#include "clientarguments.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Log lines (the translator notes the denied USB device) are not what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QByteArray file =
        "screen mode id:i:2\r\nfull address:s:10.1.2.3\r\nusername:s:tester\r\n"
        "gatewayhostname:s:gw.example\r\ngatewayusername:s:gu\r\ngatewaypassword:s:pw\r\n"
        "audiomode:i:1\r\nvideoplaybackmode:i:1\r\nuse multimon:i:1\r\n"
        "usbdevicestoredirect:s:*;USB\\VID_045E&PID_0040;-USB\\VID_1234&PID_5678\r\n";
    while (file.size() < 4000)
        file += "redirectprinters:i:1\r\nautoreconnection enabled:i:1\r\n";

    const char *needles[] = {
        "gatewayhostname:s:", "gatewayusername:s:",    "gatewaypassword:s:",     "gatewaydomain:s:",
        "audiomode:i:1",      "videoplaybackmode:i:1", "use multimon:i:1",       "multi touch:i:1",
        "use gfx:i:1",        "GDI rendering:i:1",     "usbdevicestoredirect:s:"};
    const int n = 20000;
    std::vector<double> translate, scan;
    volatile size_t sink = 0;
    for (int round = 0; round < 5; ++round) {
        double t = nowSeconds();
        for (int i = 0; i < n; ++i)
            sink += size_t(rdp::clientArguments(
                               QString(),
                               rdp::clientOptions(rdp::ConnectionFile(rdp::searchableText(file))),
                               rdp::ClientKind())
                               .arguments.size());
        translate.push_back((nowSeconds() - t) / n * 1e6);
        t = nowSeconds();
        for (int i = 0; i < n; ++i)
            for (const char *needle : needles)
                sink += size_t(memmem(file.constData(), size_t(file.size()), needle,
                                      strlen(needle)) != nullptr);
        scan.push_back((nowSeconds() - t) / n * 1e6);
    }
    printFigure("translator per file", median(translate), "us", median(scan), "memmem scan", 0);

    return sink == 42 ? 1 : 0;
}
