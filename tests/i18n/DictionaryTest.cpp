/*
 * Tests Dictionary and its Windows-1252 helpers with GoogleTest: the byte-to-character mapping in
 * both directions, trimming of control characters, parsing pairs of lines into an
 * English-to-Portuguese map with a reverse map, sorted CR LF serialization, run-time additions,
 * and loading and saving files. Most tests fill a Dictionary with parse or add, then check
 * lookups, size, changed() and the serialized bytes. The changed flag links the parts: parse and
 * load clear it, add sets it only when something new is stored, and saveIfChanged clears it
 * whether or not the write succeeds. File tests run in a fresh temporary folder each.
 */
#include "Dictionary.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <ostream>
#include <utility>
#include <vector>

// Readable failure output for Qt strings and byte arrays (found by argument-dependent lookup).
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Escapes CR and LF as \r and \n, and any other control or non-ASCII byte as \xHH, so a failing
// comparison prints on one line whatever the bytes are.
static void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (const char c : bytes) {
        // Bytes above 0x7F must compare as 128 to 255, not as negative values where char is
        // signed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            *os << "\\r";
        else if (byte == '\n')
            *os << "\\n";
        else if (byte < 0x20 || byte >= 0x7F)
            *os << "\\x" << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 15];
        else
            *os << c;
    }
    *os << '"';
}

using namespace telvaris;

namespace {

// Gives an empty array when the file cannot be opened, so a comparison with expected contents
// fails instead of the test stopping.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT here only returns from this helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The English keys of a serialized dictionary, in file order.
QStringList keysInFileOrder(const QByteArray& bytes)
{
    // Lines alternate between an English key and its Portuguese value, so every even index is a
    // key. A file ending in CR LF leaves one empty element after the split, which is checked and
    // dropped.
    QStringList lines = fromWindows1252(bytes).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends with CR LF";
    lines.removeLast();
    QStringList keys;
    for (qsizetype i = 0; i < lines.size(); i += 2)
        keys << lines.at(i);
    return keys;
}

// A literal's bytes, NULs included.
template <std::size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    // N - 1 drops only the literal's terminating NUL and keeps any embedded ones, so
    // bytesOf("\x00\r\n") gives 3 bytes.
    return QByteArray(literal, qsizetype(N - 1));
}

QByteArray allBytes()
{
    QByteArray bytes;
    // Bytes 0x00 to 0xFF, once each and in ascending order.
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Windows-1252 at the boundary

struct CodePageCase {
    unsigned char byte;
    char16_t unit;
};

class Windows1252Mapping : public testing::TestWithParam<CodePageCase> {};

TEST_P(Windows1252Mapping, DecodesAndEncodesTheSameCharacter)
{
    // byte is the file's byte and unit the single UTF-16 code unit it must decode to; each case
    // checks both directions.
    const CodePageCase c = GetParam();
    const QByteArray byte(1, char(c.byte));
    const QString text(QChar(c.unit));
    EXPECT_EQ(fromWindows1252(byte), text);
    EXPECT_EQ(toWindows1252(text), byte);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Windows1252Mapping, testing::Values(
    CodePageCase{0x00, 0x0000}, CodePageCase{0x41, u'A'}, CodePageCase{0x7F, 0x007F},
    CodePageCase{0x80, 0x20AC}, // euro sign
    CodePageCase{0x82, 0x201A}, CodePageCase{0x8A, 0x0160}, CodePageCase{0x8C, 0x0152},
    CodePageCase{0x92, 0x2019}, CodePageCase{0x96, 0x2013}, CodePageCase{0x99, 0x2122},
    CodePageCase{0x9C, 0x0153}, CodePageCase{0x9F, 0x0178},
    // The five bytes the code page leaves undefined keep their C1 code points.
    CodePageCase{0x81, 0x0081}, CodePageCase{0x8D, 0x008D}, CodePageCase{0x8F, 0x008F},
    CodePageCase{0x90, 0x0090}, CodePageCase{0x9D, 0x009D},
    CodePageCase{0xA0, 0x00A0}, CodePageCase{0xAA, 0x00AA}, CodePageCase{0xBA, 0x00BA},
    CodePageCase{0xC7, 0x00C7}, CodePageCase{0xE3, 0x00E3}, CodePageCase{0xFF, 0x00FF}));

TEST(Windows1252, EveryByteSurvivesADecodeAndAnEncode)
{
    const QByteArray bytes = allBytes();
    const QString text = fromWindows1252(bytes);
    // Each byte becomes exactly one code unit; none is dropped or split in two.
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(toWindows1252(text), bytes);
}

struct UnrepresentableCase {
    const char* name;
    // The Unicode text given to toWindows1252; expected is the byte string it must produce.
    QString text;
    QByteArray expected;
};

class Windows1252Unrepresentable : public testing::TestWithParam<UnrepresentableCase> {};

TEST_P(Windows1252Unrepresentable, BecomesAQuestionMark)
{
    EXPECT_EQ(toWindows1252(GetParam().text), GetParam().expected);
}

// One '?' stands for each character without a byte, even one made of a surrogate pair, while
// characters that do have a byte keep it: in the last case the first two characters become 0xE7
// and 0x80 and only the third turns into '?'.
INSTANTIATE_TEST_SUITE_P(Characters, Windows1252Unrepresentable, testing::Values(
    // U+0080 and U+009F are not what bytes 0x80 and 0x9F stand for.
    UnrepresentableCase{"C1NotInCodePage", QString(QChar(0x0080)) + QChar(0x009F), "??"},
    UnrepresentableCase{"LatinExtended", QString(QChar(0x0101)), "?"},
    UnrepresentableCase{"Cjk", QString::fromUtf8("a\xE6\x97\xA5" "b"), "a?b"},
    UnrepresentableCase{"OutsideBasicPlaneIsOneCharacter", QString::fromUtf8("\xF0\x9F\x98\x80!"), "?!"},
    UnrepresentableCase{"LoneHighSurrogate", QString(QChar(0xD83D)) + u'a', "?a"},
    UnrepresentableCase{"LoneLowSurrogate", QString(QChar(0xDE00)), "?"},
    UnrepresentableCase{"MixedWithRepresentable", QString::fromUtf8("\xC3\xA7\xE2\x82\xAC\xE2\x88\x9E"), "\xE7\x80?"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Trim

struct TrimCase {
    const char* name;
    QString text;
    QString expected;
};

class TrimControl : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimControl, RemovesCodesUpTo32AtBothEnds)
{
    // Only characters at the two ends are removed; inner spaces and controls stay, as the cases
    // show.
    EXPECT_EQ(trimControl(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimControl, testing::Values(
    TrimCase{"Empty", "", ""},
    TrimCase{"OnlySpaces", "    ", ""},
    TrimCase{"OnlyControls", QString("\t\r\n") + QChar(0) + QChar(0x1F), ""},
    TrimCase{"SpacesAndControls", " \tOpen \r\n", "Open"},
    TrimCase{"NulAtEnds", QChar(0) + QString("Open") + QChar(0), "Open"},
    TrimCase{"InnerSpacesStay", "  Open  file ", "Open  file"},
    TrimCase{"InnerControlStays", "a\tb", "a\tb"},
    // Code 127 and the no-break space are above 32.
    TrimCase{"DeleteStays", QString(QChar(0x7F)) + "a", QString(QChar(0x7F)) + "a"},
    TrimCase{"NoBreakSpaceStays", QString(QChar(0xA0)) + "a", QString(QChar(0xA0)) + "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Reading the file

struct ParseCase {
    const char* name;
    QByteArray file;
    std::vector<std::pair<QString, QString>> entries; // trimmed English -> stored Portuguese
};

class DictionaryParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DictionaryParse, ReadsPairsOfLines)
{
    const ParseCase& c = GetParam();
    Dictionary dictionary;
    // parse alone must leave changed() false, checked below, since nothing was added after
    // reading.
    dictionary.parse(c.file);
    EXPECT_EQ(dictionary.size(), qsizetype(c.entries.size()));
    for (const auto& [english, portuguese] : c.entries)
        EXPECT_EQ(dictionary.portugueseFor(english), portuguese) << english.toStdString();
    EXPECT_FALSE(dictionary.changed());
}

// Keys are trimmed and values stored as read; a missing final newline or a bare LF still ends a
// line; an odd line count gives the last key an empty value; the first of duplicate keys wins,
// also when they are equal only after trimming; and case makes keys distinct.
INSTANTIATE_TEST_SUITE_P(Files, DictionaryParse, testing::Values(
    ParseCase{"Empty", "", {}},
    ParseCase{"CrLf", "Open\r\nAbrir\r\nClose\r\nFechar\r\n", {{"Open", "Abrir"}, {"Close", "Fechar"}}},
    ParseCase{"BareLf", "Open\nAbrir\nClose\nFechar\n", {{"Open", "Abrir"}, {"Close", "Fechar"}}},
    ParseCase{"MixedEndingsNoFinalNewline", "Open\r\nAbrir\nClose\r\nFechar",
              {{"Open", "Abrir"}, {"Close", "Fechar"}}},
    ParseCase{"OddLineCountGivesEmptyTranslation", "Open\r\nAbrir\r\nPrinter\r\n",
              {{"Open", "Abrir"}, {"Printer", ""}}},
    ParseCase{"OddLineCountWithoutFinalNewline", "Open\r\nAbrir\r\nPrinter",
              {{"Open", "Abrir"}, {"Printer", ""}}},
    ParseCase{"KeysTrimmedValuesKept", "  Open \t\r\n  Abrir \r\n", {{"Open", "  Abrir "}}},
    ParseCase{"DuplicateKeyKeepsFirst", "Open\r\nAbrir\r\nClose\r\nFechar\r\nOpen\r\nAbra\r\n",
              {{"Open", "Abrir"}, {"Close", "Fechar"}}},
    ParseCase{"DuplicateAfterTrimKeepsFirst", "Open\r\nAbrir\r\n  Open\t\r\nAbra\r\n", {{"Open", "Abrir"}}},
    ParseCase{"CaseMakesDistinctKeys", "Save\r\nGravar\r\nsave\r\nguardar\r\n",
              {{"Save", "Gravar"}, {"save", "guardar"}}},
    // Only CR LF and LF end a line; a stray CR stays in the text.
    ParseCase{"StrayCarriageReturnIsText", "A\rB\r\nC\r\n", {{"A\rB", "C"}}},
    ParseCase{"Windows1252Letters", "Options\r\nOp\xE7\xF5" "es\r\nAmount in \x80\r\nValor em \x80\r\n",
              {{"Options", QString::fromUtf8("Opções")}, {QString::fromUtf8("Amount in €"), QString::fromUtf8("Valor em €")}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DictionaryParse, ReverseMapHoldsTheEnglishLineAsRead)
{
    Dictionary dictionary;
    // The values " Abrir " and "Abrir" both trim to "Abrir", so the reverse map keeps the first,
    // holding the English line "  Open " as it was read, untrimmed.
    dictionary.parse("  Open \r\n Abrir \r\nOpen file\r\nAbrir\r\nSave\r\nGravar\r\n");
    EXPECT_EQ(dictionary.englishFor("Abrir"), QString("  Open ")) << "first of the duplicates, untrimmed";
    EXPECT_EQ(dictionary.englishFor("Gravar"), QString("Save"));
    EXPECT_EQ(dictionary.portugueseFor("Open file"), QString("Abrir"));
    // Reverse keys are trimmed when stored but not when looked up.
    EXPECT_EQ(dictionary.englishFor(" Abrir "), std::nullopt) << "keys are looked up as given";
    EXPECT_EQ(dictionary.englishFor("abrir"), std::nullopt);
    EXPECT_EQ(dictionary.portugueseFor("SAVE"), std::nullopt);
}

TEST(DictionaryParse, ReplacesEarlierContentAndClearsChanged)
{
    Dictionary dictionary;
    dictionary.add("Open", "Abrir");
    ASSERT_TRUE(dictionary.changed());
    // parse replaces everything: the earlier addition is gone in both directions and changed is
    // cleared.
    dictionary.parse("Close\r\nFechar\r\n");
    EXPECT_FALSE(dictionary.changed());
    EXPECT_EQ(dictionary.size(), 1);
    EXPECT_EQ(dictionary.portugueseFor("Open"), std::nullopt);
    EXPECT_EQ(dictionary.englishFor("Abrir"), std::nullopt);
}

TEST(DictionaryParse, UndefinedBytesAndNulsAreKeptAsText)
{
    // Undefined code page bytes and NULs; the third line is one NUL used as a key and the fourth
    // holds two NULs as its value.
    const QByteArray file = bytesOf("\x81\x00\x8D\r\n\x8F\x90\x00\x9D\r\n\x00\r\n\x00\x00\r\n");
    Dictionary dictionary;
    dictionary.parse(file);

    const QString key = QString(QChar(0x81)) + QChar(0) + QChar(0x8D);
    const auto value = dictionary.portugueseFor(key);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(toWindows1252(*value), bytesOf("\x8F\x90\x00\x9D"));
    // A line of NULs trims to an empty key.
    EXPECT_EQ(dictionary.portugueseFor(""), QString(2, QChar(0)));

    Dictionary reread;
    reread.parse(dictionary.serialize());
    // Serializing, parsing and serializing again gives the same bytes even with NULs and undefined
    // bytes in the entries.
    EXPECT_EQ(reread.serialize(), dictionary.serialize());
}

TEST(DictionaryParse, ArbitraryBytesSerializeStably)
{
    QByteArray noise;
    // Seven runs of all 256 bytes put CR and LF at irregular places, so lines pair up oddly. Only
    // stability after one round is required, not any particular content.
    for (int round = 0; round < 7; ++round)
        noise += allBytes();
    Dictionary dictionary;
    dictionary.parse(noise);
    const QByteArray first = dictionary.serialize();
    Dictionary reread;
    reread.parse(first);
    EXPECT_EQ(reread.serialize(), first);
}

// ---------------------------------------------------------------------------------------
// Writing the file

TEST(DictionarySerialize, SortedWindows1252FileRoundTrips)
{
    // Already sorted and in the written form, so serialize must reproduce it byte for byte.
    const QByteArray file =
        "Amount in \x80\r\nValor em \x80\r\n"
        "Cancel\r\nCancelar\r\n"
        "Delete photo\r\nApagar fotografia\r\n"
        "Options\r\nOp\xE7\xF5" "es\r\n"
        "Slide show\r\nApresenta\xE7\xE3o\r\n";
    Dictionary dictionary;
    dictionary.parse(file);
    EXPECT_EQ(dictionary.serialize(), file);
    EXPECT_EQ(dictionary.portugueseFor("Slide show"), QString::fromUtf8("Apresentação"));
    EXPECT_EQ(dictionary.englishFor(QString::fromUtf8("Valor em €")), QString::fromUtf8("Amount in €"));
}

TEST(DictionarySerialize, WritesTrimmedKeyStoredValueAndCrLf)
{
    Dictionary dictionary;
    // Gives the entries Zoom with value "  Ampliar " and Printer with an empty value; the output
    // sorts Printer first, writes the empty value as an empty line and ends every line with CR LF.
    dictionary.parse("  Zoom \n  Ampliar \nPrinter");
    EXPECT_EQ(dictionary.serialize(), QByteArray("Printer\r\n\r\nZoom\r\n  Ampliar \r\n"));
}

TEST(DictionarySerialize, OrderFollowsLocaleAwareComparisonWithPlainTieBreak)
{
    // Mixes case variants, accented and unaccented forms, digits, an empty key, a key beginning
    // with NUL (trimmed to "z") and one beginning with a C1 character, where the locale and plain
    // comparisons tend to disagree.
    const QStringList english = {
        "zebra", "Zebra", "apple", "Apple", QString::fromUtf8("Äpfel"), QString::fromUtf8("éclair"),
        "Eclair", "eclair", "10 photos", "9 photos", "a b", "ab", "", "_x", "Photo", "photo",
        QString::fromUtf8("Ação"), "Acao", QString(QChar(0x81)) + "a", QString(QChar(0)) + "z",
    };
    Dictionary dictionary;
    for (qsizetype i = 0; i < english.size(); ++i)
        dictionary.add(english.at(i), QString("pt %1").arg(i));

    const QStringList keys = keysInFileOrder(dictionary.serialize());
    // Equal sizes show that no key was lost or doubled on the way to the file.
    ASSERT_EQ(keys.size(), dictionary.size());
    for (qsizetype i = 1; i < keys.size(); ++i) {
        const QString& a = keys.at(i - 1);
        const QString& b = keys.at(i);
        const int byLocale = QString::localeAwareCompare(a, b);
        // Adjacent keys must be strictly ordered: ordered by the locale, or tied by it and ordered
        // by plain comparison.
        EXPECT_TRUE(byLocale < 0 || (byLocale == 0 && QString::compare(a, b) < 0))
            << a.toStdString() << " before " << b.toStdString();
    }
}

// Collations treat some characters as ignorable, so distinct keys can compare equal; the
// file must still come out in one order, not in the hash's.
TEST(DictionarySerialize, KeysTiedByTheCollationFollowPlainOrder)
{
    const QChar c1a(0x81);
    const QChar c1b(0x9D);
    // In plain order; C1 control characters are ignorable in the Portuguese collation.
    const QStringList tiedKeys = {
        "a", QString("a") + c1a, QString("a") + c1b, QString(c1a) + "a", QString(c1a) + c1a + "a", QString(c1b) + "a",
    };

    // The previous default locale is kept so it can be restored for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    // The test means something only if the Portuguese collation really ties every key with "a";
    // otherwise it is skipped below.
    const bool tied = std::all_of(tiedKeys.begin(), tiedKeys.end(),
                                  [](const QString& key) { return QString::localeAwareCompare(key, "a") == 0; });
    QByteArray forward;
    QByteArray backward;
    if (tied) {
        Dictionary dictionary;
        Dictionary reversed;
        for (qsizetype i = 0; i < tiedKeys.size(); ++i) {
            dictionary.add(tiedKeys.at(i), QString::number(i));
            // The same pairs are added in reverse order, so any dependence on insertion or hash
            // order would show up as different bytes.
            reversed.add(tiedKeys.at(tiedKeys.size() - 1 - i), QString::number(tiedKeys.size() - 1 - i));
        }
        forward = dictionary.serialize();
        backward = reversed.serialize();
    }
    // Restored before GTEST_SKIP, which returns from the test, so the default locale is put back
    // on every path.
    QLocale::setDefault(previous);

    if (!tied)
        GTEST_SKIP() << "this collation does not ignore C1 control characters";
    // tiedKeys is listed in plain order, which is the order the file must use when the collation
    // ties them all.
    EXPECT_EQ(keysInFileOrder(forward), tiedKeys);
    EXPECT_EQ(backward, forward);
}

TEST(DictionarySerialize, SameEntriesGiveTheSameBytesWhateverTheInsertionOrder)
{
    QStringList english;
    // 7919 leaves a remainder of 919 modulo 1000, which shares no factor with 1000, so the 300
    // numbers are distinct: i = 1 gives "Entry 919" and i = 2 gives "Entry 838". i = 0 gives both
    // "Entry 0" and "entry 0", whose uppercased values are equal, so two keys share a value.
    for (int i = 0; i < 300; ++i)
        english << QString("Entry %1").arg(i * 7919 % 1000) << QString("entry %1").arg(i);
    Dictionary forward;
    Dictionary backward;
    for (qsizetype i = 0; i < english.size(); ++i)
        forward.add(english.at(i), english.at(i).toUpper());
    for (qsizetype i = english.size() - 1; i >= 0; --i)
        backward.add(english.at(i), english.at(i).toUpper());
    EXPECT_EQ(forward.serialize(), backward.serialize());
}

TEST(DictionarySerialize, UnrepresentableCharactersAreWrittenAsQuestionMarks)
{
    Dictionary dictionary;
    // The character outside the basic plane and the CJK character each become a single '?'.
    dictionary.add(QString::fromUtf8("Smile \xF0\x9F\x98\x80"), QString::fromUtf8("Sorria \xE6\x97\xA5"));
    EXPECT_EQ(dictionary.serialize(), QByteArray("Smile ?\r\nSorria ?\r\n"));
}

// ---------------------------------------------------------------------------------------
// Adding at run time

TEST(DictionaryAdd, AddsBothDirectionsWithTrimmedKeys)
{
    Dictionary dictionary;
    // The key is stored trimmed and the value untrimmed; the reverse entry is keyed by the trimmed
    // value and holds the English as given.
    dictionary.add(" New folder ", " Nova pasta");
    EXPECT_TRUE(dictionary.changed());
    EXPECT_EQ(dictionary.portugueseFor("New folder"), QString(" Nova pasta"));
    EXPECT_EQ(dictionary.englishFor("Nova pasta"), QString(" New folder "));
}

TEST(DictionaryAdd, NeverReplacesAPresentKey)
{
    Dictionary dictionary;
    dictionary.parse("Open\r\nAbrir\r\n");

    // A present key keeps its value, but the new value still gets a reverse entry pointing to that
    // key.
    dictionary.add("Open", "Abra");
    EXPECT_EQ(dictionary.portugueseFor("Open"), QString("Abrir"));
    EXPECT_EQ(dictionary.englishFor("Abra"), QString("Open")) << "the new reverse key is added";

    // A new key whose value already has a reverse entry is added, while the reverse entry keeps
    // its first English.
    dictionary.add("Unlock", "Abrir");
    EXPECT_EQ(dictionary.portugueseFor("Unlock"), QString("Abrir"));
    EXPECT_EQ(dictionary.englishFor("Abrir"), QString("Open")) << "the existing reverse entry stays";
    EXPECT_TRUE(dictionary.changed());
}

TEST(DictionaryAdd, PairAlreadyPresentChangesNothing)
{
    Dictionary dictionary;
    dictionary.parse("Open\r\nAbrir\r\n");
    // The identical pair adds nothing, so changed stays false.
    dictionary.add("Open", "Abrir");
    EXPECT_FALSE(dictionary.changed());
}

struct LineBreakCase {
    const char* name;
    QString english;
    QString portuguese;
};

class DictionaryAddLineBreak : public testing::TestWithParam<LineBreakCase> {};

// Written out, such a pair would shift every later pair of the file by one line.
TEST_P(DictionaryAddLineBreak, IsRefused)
{
    Dictionary dictionary;
    dictionary.parse("Open\r\nAbrir\r\n");
    dictionary.add(GetParam().english, GetParam().portuguese);
    EXPECT_FALSE(dictionary.changed());
    EXPECT_EQ(dictionary.size(), 1);
    // A refused pair leaves no reverse entry either.
    EXPECT_EQ(dictionary.englishFor(trimControl(GetParam().portuguese)), std::nullopt);
    EXPECT_EQ(dictionary.serialize(), QByteArray("Open\r\nAbrir\r\n"));
}

// A lone CR is refused here, even though parse keeps a stray CR as text.
INSTANTIATE_TEST_SUITE_P(Pairs, DictionaryAddLineBreak, testing::Values(
    LineBreakCase{"LfInEnglish", "First line\nSecond line", "Linha"},
    LineBreakCase{"CrLfInPortuguese", "Line", "Primeira\r\nSegunda"},
    LineBreakCase{"CrInPortuguese", "Line", "Primeira\rSegunda"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Load and save

class DictionaryFile : public testing::Test {
protected:
    // Every fixture gets its own temporary folder, so the tests cannot see each other's files.
    QString path(const QString& name = QStringLiteral("inglPort.tra")) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(DictionaryFile, MissingFileLeavesAnEmptyDictionary)
{
    Dictionary dictionary;
    dictionary.add("Open", "Abrir");
    // A missing file makes load return false and drops what was added before it.
    EXPECT_FALSE(dictionary.load(path()));
    EXPECT_EQ(dictionary.size(), 0);
    EXPECT_FALSE(dictionary.changed());
    // saveIfChanged reports success and creates no file when there is nothing to write.
    EXPECT_TRUE(dictionary.saveIfChanged(path()));
    EXPECT_FALSE(QFile::exists(path())) << "an empty, unchanged dictionary writes nothing";
}

TEST_F(DictionaryFile, LoadReadsTheFile)
{
    writeBytes(path(), "Open\r\nAbrir\r\nPrinter\r\n");
    Dictionary dictionary;
    EXPECT_TRUE(dictionary.load(path()));
    EXPECT_EQ(dictionary.portugueseFor("Open"), QString("Abrir"));
    EXPECT_EQ(dictionary.portugueseFor("Printer"), QString(""));
    EXPECT_FALSE(dictionary.changed());
}

TEST_F(DictionaryFile, UnchangedDictionaryLeavesTheFileAlone)
{
    // Unsorted on purpose: a rewrite would show as a reordering.
    const QByteArray original = "Save\r\nGravar\r\nOpen\r\nAbrir\r\n";
    writeBytes(path(), original);
    Dictionary dictionary;
    ASSERT_TRUE(dictionary.load(path()));
    EXPECT_TRUE(dictionary.saveIfChanged(path()));
    // Had the file been rewritten, serialize would have put Open before Save.
    EXPECT_EQ(readBytes(path()), original);
}

TEST_F(DictionaryFile, AddedEntryIsSavedOnceAndReadBack)
{
    writeBytes(path(), "Save\r\nGravar\r\n");
    Dictionary dictionary;
    ASSERT_TRUE(dictionary.load(path()));
    dictionary.add("Open", "Abrir");

    EXPECT_TRUE(dictionary.saveIfChanged(path()));
    EXPECT_FALSE(dictionary.changed());
    // The saved file is sorted, with the added Open ahead of the loaded Save.
    EXPECT_EQ(readBytes(path()), QByteArray("Open\r\nAbrir\r\nSave\r\nGravar\r\n"));
    Dictionary reread;
    ASSERT_TRUE(reread.load(path()));
    EXPECT_EQ(reread.englishFor("Abrir"), QString("Open"));

    // Nothing added since: the next save must not write again.
    writeBytes(path(), "edited by hand\r\n");
    EXPECT_TRUE(dictionary.saveIfChanged(path()));
    EXPECT_EQ(readBytes(path()), QByteArray("edited by hand\r\n"));
}

TEST_F(DictionaryFile, SaveIntoAPathThatCannotExistFailsAndClearsChanged)
{
    // A regular file where a folder is expected, so the target path can never be created.
    writeBytes(path("notAFolder"), "x");
    const QString target = path("notAFolder/inglPort.tra");
    Dictionary dictionary;
    dictionary.add("Open", "Abrir");
    EXPECT_FALSE(dictionary.saveIfChanged(target));
    // A failed save still clears changed, and the file in the way keeps its contents.
    EXPECT_FALSE(dictionary.changed());
    EXPECT_EQ(readBytes(path("notAFolder")), QByteArray("x"));
}


TEST_F(DictionaryFile, FailedWriteLeavesThePreviousFileIntact)
{
    const QByteArray original = "Open\r\nAbrir\r\n";
    writeBytes(path(), original);
    Dictionary dictionary;
    ASSERT_TRUE(dictionary.load(path()));
    // Fifty entries make the serialized file far larger than the 64-byte limit below.
    for (int i = 0; i < 50; ++i)
        dictionary.add(QString("Entry number %1").arg(i), QString("Entrada %1").arg(i));

    bool saved = true;
    {
        FileSizeLimit limit(64);
        // Without an active limit the save could succeed and the test would prove nothing.
        ASSERT_TRUE(limit.active());
        saved = dictionary.saveIfChanged(path());
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(dictionary.changed());
    EXPECT_EQ(readBytes(path()), original);
    // QDir::Hidden makes a leftover hidden file show up too.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"inglPort.tra"})
        << "no half-written file is left beside it";
}

TEST_F(DictionaryFile, ReadOnlyFolderLeavesThePreviousFileIntact)
{
    // Permission checks do not stop root, so the save could succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";
    const QByteArray original = "Open\r\nAbrir\r\n";
    writeBytes(path(), original);
    Dictionary dictionary;
    ASSERT_TRUE(dictionary.load(path()));
    dictionary.add("Close", "Fechar");

    // Only the folder loses write permission; the file itself keeps its own permissions.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool saved = dictionary.saveIfChanged(path());
    // Write permission is given back before the checks so the temporary folder can still be
    // removed even if a check fails.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(path()), original);
}
