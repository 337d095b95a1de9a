// Reading vCard address books as mail programs and phones write them, and refusing what is
// not one.

#include "VCardReader.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

QString fixture(const char* name)
{
    // The folder comes from the TELVARIS_ORGANISE_FIXTURES macro by literal concatenation with
    // "/", so the macro must expand to a string literal.
    return QStringLiteral(TELVARIS_ORGANISE_FIXTURES "/") + QLatin1String(name);
}

struct FixtureCase {
    const char* file;
    QList<VCardContact> contacts;
};

class VCardFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Only names and addresses are compared. The count is an ASSERT so that the loop never indexes
// past either list.
TEST_P(VCardFixtureTest, ReadsNamesAndFirstAddresses)
{
    const VCardRead read = ReadVCardFile(fixture(GetParam().file));
    EXPECT_EQ(read.error, VCardError::None);
    ASSERT_EQ(read.contacts.size(), GetParam().contacts.size());
    // Pairs are matched by position, so contacts must come out in file order.
    for (qsizetype i = 0; i < read.contacts.size(); ++i) {
        EXPECT_EQ(read.contacts[i].displayName, GetParam().contacts[i].displayName);
        EXPECT_EQ(read.contacts[i].email, GetParam().contacts[i].email);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, VCardFixtureTest,
    ::testing::Values(
        // FN wins over N; without FN, N gives prefix, given, additional and family names.
        FixtureCase{"thunderbird-4.0.vcf",
                    {{QStringLiteral("Ana Silva"), QStringLiteral("ana.silva@example.org")},
                     {QStringLiteral("Dr. João Pedro Gonçalves"), QStringLiteral("joao@example.net")}}},
        // Escaped commas, grouped and quoted-parameter e-mail lines, LF line ends.
        FixtureCase{"thunderbird-3.0.vcf",
                    {{QStringLiteral("O'Brien, Seán"), QStringLiteral("sean@example.ie")},
                     {QStringLiteral("Mai Ng"), QStringLiteral("mai@example.com")}}},
        // Quoted-printable Latin-1 and UTF-8, a soft line break, a base64 photo, no FN.
        FixtureCase{"phone-2.1.vcf",
                    {{QStringLiteral("Maria Conceição"), QStringLiteral("maria@example.pt")},
                     {QStringLiteral("Jürgen Müller von der Straße Nummer Eins"), QStringLiteral("juergen@example.de")},
                     {QStringLiteral("Inês Évora"), QString()}}},
        FixtureCase{"folded-no-email.vcf",
                    {{QStringLiteral("Bartholomew Fitzgerald-Hutchinson"), QStringLiteral("bart@example.com")},
                     {QStringLiteral("No Mail Person"), QString()}}}),
    [](const auto& info) {
        // Test names allow only letters, digits and underscores, so "thunderbird-4.0.vcf" becomes
        // thunderbird_4_0_vcf. The cast to unsigned char keeps isalnum defined for bytes above
        // 127.
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

struct TextCase {
    const char* title;
    QByteArray bytes;
    QList<VCardContact> contacts;
};

class VCardTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(VCardTextTest, Reads)
{
    const VCardRead read = ReadVCards(GetParam().bytes);
    EXPECT_EQ(read.error, VCardError::None);
    // Whole contacts are compared with VCardContact's equality, not just the two fields the
    // fixture test reads.
    EXPECT_EQ(read.contacts, GetParam().contacts);
}

QByteArray utf16WithMark(const QString& text)
{
    // The mark bytes, then the string's raw UTF-16 code units, two bytes each, as utf16() holds
    // them in memory.
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// Traces: in AgentCard, the nested card after AGENT: is not a contact, and Boss's address after
// the nested END still counts. A card with only an address is named by it. A card with only TEL is
// dropped. The source's "\\n" is a backslash and n in the bytes, which the reader turns into a
// line break.
INSTANTIATE_TEST_SUITE_P(
    Cards, VCardTextTest,
    ::testing::Values(
        TextCase{"LowerCaseNamesAndByteOrderMark", "\xEF\xBB\xBF" "begin:vcard\nversion:3.0\nfn:Eva\nemail:e@x.org\nend:vcard\n",
                 {{QStringLiteral("Eva"), QStringLiteral("e@x.org")}}},
        TextCase{"Utf16FromWindows", utf16WithMark(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoë\r\nEND:VCARD\r\n")),
                 {{QStringLiteral("Zoë"), QString()}}},
        TextCase{"Latin1WithoutCharsetIsGuessed", "BEGIN:VCARD\nVERSION:2.1\nFN:Jos\xE9\nEND:VCARD\n",
                 {{QStringLiteral("José"), QString()}}},
        TextCase{"AgentCardInsideACardIsNotAContact",
                 "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\nFN:Agent\nEMAIL:a@x\nEND:VCARD\n"
                 "EMAIL:boss@x\nEND:VCARD\n",
                 {{QStringLiteral("Boss"), QStringLiteral("boss@x")}}},
        TextCase{"CardWithOnlyAnAddressIsNamedByIt", "BEGIN:VCARD\nVERSION:4.0\nEMAIL:only@x.org\nEND:VCARD\n",
                 {{QStringLiteral("only@x.org"), QStringLiteral("only@x.org")}}},
        TextCase{"CardWithNothingIsSkipped", "BEGIN:VCARD\nVERSION:4.0\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:A\nEND:VCARD\n",
                 {{QStringLiteral("A"), QString()}}},
        TextCase{"EscapedLineBreakStaysForTheRegisterToCut", "BEGIN:VCARD\nVERSION:4.0\nFN:Ana\\nSilva\nEND:VCARD\n",
                 {{QStringLiteral("Ana\nSilva"), QString()}}},
        TextCase{"MalformedQuotedPrintableStaysAsWritten",
                 "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:A=ZZ=4\nEND:VCARD\n",
                 {{QStringLiteral("A=ZZ=4"), QString()}}},
        TextCase{"ColonInsideAQuotedParameter",
                 "BEGIN:VCARD\nVERSION:4.0\nFN;ALTID=\"a:b\":Rui\nEMAIL;PID=\"1:2\":r@x\nEND:VCARD\n",
                 {{QStringLiteral("Rui"), QStringLiteral("r@x")}}}),
    [](const auto& info) { return std::string(info.param.title); });

struct BadCase {
    const char* title;
    QByteArray bytes;
    VCardError error;
};

class VCardBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(VCardBadInputTest, IsRefusedWithItsReason)
{
    // A refused read gives no contacts at all, and VCardErrorText has some message for every
    // reason.
    const VCardRead read = ReadVCards(GetParam().bytes);
    EXPECT_EQ(read.error, GetParam().error);
    EXPECT_TRUE(read.contacts.isEmpty());
    EXPECT_FALSE(VCardErrorText(read.error, QStringLiteral("/a/b.vcf")).isEmpty());
}

// The Binary bytes get an explicit length of 16 so their zero bytes are kept. OverFiftyMegabytes
// is one byte past LargestVCardFile.
INSTANTIATE_TEST_SUITE_P(
    Refused, VCardBadInputTest,
    ::testing::Values(BadCase{"Empty", QByteArray(), VCardError::Empty},
                      BadCase{"OnlyBlankLines", "\r\n  \n\t\n", VCardError::Empty},
                      BadCase{"Binary", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), VCardError::NotVCard},
                      BadCase{"TextWithoutACard", "Name;Email\nAna;ana@x.org\n", VCardError::NotVCard},
                      BadCase{"OverFiftyMegabytes", QByteArray(LargestVCardFile + 1, 'a'), VCardError::TooLarge}),
    [](const auto& info) { return std::string(info.param.title); });

struct DamagedCase {
    const char* title;
    QByteArray bytes;
    QList<VCardContact> contacts;
    // Line numbers, counted from 1, of the BEGIN of each card that was dropped.
    QList<int> skippedCards;
};

class VCardDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

// One broken card costs that card, named by the line it begins on, and never the others.
TEST_P(VCardDamagedTest, ReadsTheOtherCards)
{
    const VCardRead read = ReadVCards(GetParam().bytes);
    EXPECT_EQ(read.error, VCardError::None);
    EXPECT_EQ(read.contacts, GetParam().contacts);
    EXPECT_EQ(read.skippedCards, GetParam().skippedCards);
    // The skipped text is empty exactly when no card was skipped. Otherwise it contains the first
    // skipped line number.
    const QString text = VCardSkippedText(read.skippedCards, QStringLiteral("/a/b.vcf"));
    EXPECT_EQ(text.isEmpty(), GetParam().skippedCards.isEmpty());
    if (!GetParam().skippedCards.isEmpty()) {
        EXPECT_TRUE(text.contains(QString::number(GetParam().skippedCards.first()))) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, VCardDamagedTest,
    ::testing::Values(
        DamagedCase{"CutShortAfterAWholeCard",
                    "BEGIN:VCARD\nVERSION:3.0\nFN:Ana\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:R",
                    {{QStringLiteral("Ana"), QString()}},
                    {5}},
        // A soft line break with nothing after it ends the value, not the card.
        DamagedCase{"SoftLineBreakBeforeTheEnd",
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:jose@x.pt\r\nFN;ENCODING=QUOTED-PRINTABLE:Jos=C3=A9=\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:Rui=\r\n\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Eva\r\nEND:VCARD\r\n",
                    {{QStringLiteral("José"), QStringLiteral("jose@x.pt")},
                     {QStringLiteral("Rui"), QString()},
                     {QStringLiteral("Eva"), QString()}},
                    {}},
        DamagedCase{"SoftLineBreakAtTheEndOfTheFile",
                    "BEGIN:VCARD\nVERSION:2.1\nFN:Eva\nEND:VCARD\nBEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:A=",
                    {{QStringLiteral("Eva"), QString()}},
                    {5}},
        // Lines count as the file's own: CR LF, lone CR, folded and soft-broken lines.
        DamagedCase{"CardWithoutItsEndBeforeTheNextOne",
                    "BEGIN:VCARD\r\nFN:Ana\r\n Maria\r\nBEGIN:VCARD\rFN;QUOTED-PRINTABLE:B=\r\ner=\r\nto\r\nEND:VCARD\n"
                    "\nBEGIN:VCARD\nFN:Eva\nBEGIN:VCARD\nFN:Rui\nEND:VCARD\n",
                    {{QStringLiteral("Berto"), QString()}, {QStringLiteral("Rui"), QString()}},
                    {1, 10}},
        DamagedCase{"AgentCardOnThePropertysOwnLine",
                    "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:BEGIN:VCARD\nFN:Agent\nEND:VCARD\nEND:VCARD\n",
                    {{QStringLiteral("Boss"), QString()}},
                    {}},
        DamagedCase{"NoCardEnds", "BEGIN:VCARD\nFN:Ana\n", {}, {1}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(VCardFileTest, RefusesWhatIsNoReadableFile)
{
    QTemporaryDir temp;
    // A folder path and a missing file are both Unreadable.
    EXPECT_EQ(ReadVCardFile(temp.path()).error, VCardError::Unreadable) << "a folder";
    EXPECT_EQ(ReadVCardFile(temp.filePath(QStringLiteral("missing.vcf"))).error, VCardError::Unreadable);

    // Refused by its size before anything is read.
    QFile huge(temp.filePath(QStringLiteral("huge.vcf")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // resize sets the file's length without writing its content. TooLarge must come from the size
    // alone.
    ASSERT_TRUE(huge.resize(LargestVCardFile + 1));
    huge.close();
    EXPECT_EQ(ReadVCardFile(huge.fileName()).error, VCardError::TooLarge);
}

} // namespace
