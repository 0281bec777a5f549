// libFuzzer target: any bytes as the connection file head.
#include "rdptranslator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray head(
        reinterpret_cast<const char *>(data),
        int(size < size_t(rdp::kFileHeadBytes) ? size : size_t(rdp::kFileHeadBytes)));
    const QStringList options = rdp::translateOptions(head);
    // The fixed options are always there, whatever the file says.
    if (!options.contains(QStringLiteral("/f")) ||
        !options.contains(QStringLiteral("-bitmap-cache")))
        __builtin_trap();
    return 0;
}
