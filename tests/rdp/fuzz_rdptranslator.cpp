// libFuzzer target: any bytes as the connection file head, made into arguments for FreeRDP 2 and 3.
#include "clientarguments.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The length is compared as size_t before the cast to int, so an input of any size ends up at
    // no more than kFileHeadBytes.
    const QByteArray head(
        reinterpret_cast<const char *>(data),
        int(size < size_t(rdp::kFileHeadBytes) ? size : size_t(rdp::kFileHeadBytes)));
    const rdp::ClientOptions options =
        rdp::clientOptions(rdp::ConnectionFile(rdp::searchableText(head)), QSize(1280, 800));
    rdp::ClientKind client;
    const QStringList two =
        rdp::clientArguments(QStringLiteral("f.rdp"), options, client).arguments;
    // The fixed options are always there, whatever the file says.
    if (!two.contains(QStringLiteral("/f")) || !two.contains(QStringLiteral("-bitmap-cache")))
        __builtin_trap();
    client.major = 3;
    // The two minors lie on either side of 3.17, where /gateway values change from being quoted to
    // being escaped, so one input goes through both ways of writing them.
    for (const int minor : {10, 17}) {
        client.minor = minor;
        const rdp::ClientArguments three =
            rdp::clientArguments(QStringLiteral("f.rdp"), options, client);
        if (!three.arguments.contains(QStringLiteral("/f")) ||
            !three.arguments.contains(QStringLiteral("/cache:offscreen:off,glyph:off,bitmap:off")))
            __builtin_trap();
        // FreeRDP 2 spellings must not reach version 3. "/gateway:" and "/gdi:hw" pass, since
        // neither begins with "/g:" or "/gp:".
        for (const QString &o : three.arguments)
            if (o.startsWith(QLatin1String("/g:")) || o.startsWith(QLatin1String("/gp:")) ||
                o.endsWith(QLatin1String("-cache")))
                __builtin_trap();
    }
    return 0;
}
