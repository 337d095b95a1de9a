// Reads arbitrary bytes as a dictionary file. A file written by the program must read back
// to the same file, and no input may crash the reader or the lookup.

#include "Dictionary.h"
#include "Translator.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace telvaris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    // Every byte, defined in the code page or not, must come back as itself.
    if (toWindows1252(fromWindows1252(bytes)) != bytes)
        std::abort();

    Dictionary dictionary;
    dictionary.parse(bytes);
    const QByteArray first = dictionary.serialize();
    Dictionary reread;
    reread.parse(first);
    if (reread.size() != dictionary.size() || reread.serialize() != first)
        std::abort();

    Translator translator;
    translator.dictionary().parse(bytes);
    translator.setTranslatorMode(true);
    translator.setPromptHook([](const QString& core, const QString&) {
        return TranslationPrompt{TranslationPrompt::Outcome::Accepted, core + QStringLiteral(" pt")};
    });

    const QStringList lines = fromWindows1252(bytes).split(u'\n');
    const qsizetype count = std::min<qsizetype>(lines.size(), 16);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& line = lines.at(i);
        translator.setLanguageIsEnglish(true);
        if (translator.translate(line, true, {}) != line)
            std::abort();
        translator.translate(line, false, {});
        translator.setLanguageIsEnglish(false);
        translator.translate(line, true, QStringLiteral("Fuzz"));
        translator.translate(line, false, {});
    }

    // Entries added by prompts must not break the file either.
    const QByteArray grown = translator.dictionary().serialize();
    Dictionary grownReread;
    grownReread.parse(grown);
    if (grownReread.serialize() != grown)
        std::abort();
    return 0;
}
