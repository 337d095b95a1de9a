// The list reply parser on arbitrary bytes: no crash, no entry that is empty on both
// sides, and never more entries than the reply has lines.

#include "ServiceArrays.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace telvaris;
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ServiceListEntry> entries = ParseServiceArrays(reply);
    if (entries.size() > reply.count(QLatin1String("\r\n")))
        std::abort();
    for (const ServiceListEntry& entry : entries) {
        if (entry.text.isEmpty() && entry.object.text.isEmpty())
            std::abort();
        (void)ServiceRecordObjectId(entry.object.text);
    }
    return 0;
}
