// The vCard reader on arbitrary bytes: no crash, a refused input yields no contact, and every
// contact it yields has a name.

#include "VCardReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace telvaris;
    const VCardRead read = ReadVCards(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (read.error != VCardError::None && !read.contacts.isEmpty())
        std::abort();
    for (const VCardContact& contact : read.contacts)
        if (contact.displayName.isEmpty())
            std::abort();
    return 0;
}
