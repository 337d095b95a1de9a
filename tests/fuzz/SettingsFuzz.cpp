// The settings reader on arbitrary bytes: no crash, and what it reads writes back to a
// file that reads the same.

#include "SettingsFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace telvaris;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PhotoSettings defaults = defaultSettings(QStringLiteral("/home/fuzz"));

    const SettingsFileRead first = parseSettings(bytes, defaults);
    if (first.linesRead < 0 || first.linesRead > SettingsLineCount)
        std::abort();
    const QByteArray written = serializeSettings(first.values);
    const SettingsFileRead second = parseSettings(written, defaults);
    if (second.linesRead != SettingsLineCount || serializeSettings(second.values) != written)
        std::abort();
    return 0;
}
