// libFuzzer target: any bytes as the connection file head, translated for FreeRDP 2 and 3.
#include "freerdpdialect.h"
#include "rdptranslator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray head(
        reinterpret_cast<const char *>(data),
        int(size < size_t(rdp::kFileHeadBytes) ? size : size_t(rdp::kFileHeadBytes)));
    const QStringList options = rdp::translateOptions(head, QSize(1280, 800));
    // The fixed options are always there, whatever the file says.
    if (!options.contains(QStringLiteral("/f")) ||
        !options.contains(QStringLiteral("-bitmap-cache")))
        __builtin_trap();
    for (const int minor : {10, 17}) {
        const QStringList three = rdp::toDialect(options, 3, minor);
        if (!three.contains(QStringLiteral("/f")) ||
            !three.contains(QStringLiteral("/cache:offscreen:off,glyph:off,bitmap:off")))
            __builtin_trap();
        for (const QString &o : three)
            if (o.startsWith(QLatin1String("/g:")) || o.startsWith(QLatin1String("/gp:")) ||
                o.endsWith(QLatin1String("-cache")))
                __builtin_trap();
    }
    return 0;
}
