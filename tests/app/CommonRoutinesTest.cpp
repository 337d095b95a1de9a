/*
 * Checks the routines declared in CommonRoutines.h with GoogleTest: number, size and time texts,
 * cleanup of titles into file names, a reversible text scrambler, picture and rectangle helpers,
 * small arithmetic helpers, and copying or deleting files by mask. Most tests read a table of
 * cases, call the routine once per row and print the row's inputs when a check fails. File tests
 * run in a fixture that gets a fresh QTemporaryDir for each test. Copy tests with a progress
 * display pass in RecordingProgress, which records each caption, refresh position and close, and
 * can ask to cancel after a set number of refreshes.
 */
#include "CommonRoutines.h"
#include "ProgressDisplay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <climits>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace telvaris {
namespace {

// Lets failing cases print readable texts.
std::string show(const QString& text)
{
    // Quotes the text before converting it, so failure messages show leading or trailing spaces
    // and empty texts; " lead" prints with its space inside the quotes.
    return ("\"" + text + "\"").toStdString();
}

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    // An effective user id of 0 means root, which ignores permission bits, so the permission tests
    // skip there; off Unix this always returns false and those tests are not compiled.
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// --- numbers and texts -----------------------------------------------------------

TEST(CommonRoutinesTest, NewUidIsAnUpperCaseGuidWithoutBraces)
{
    // Anchored pattern of upper-case hex groups sized 8-4-4-4-12, so braces, lower-case letters or
    // extra text make the match fail.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString uid = NewUid();
        EXPECT_TRUE(form.match(uid).hasMatch()) << show(uid);
        seen.insert(uid);
    }
    // One hundred calls give one hundred entries in the set only if no uid repeats.
    EXPECT_EQ(seen.size(), 100);
}

TEST(CommonRoutinesTest, NumberText)
{
    struct Case {
        qint64 value;
        int width;
        const char* expected;
    };
    // The rows show right alignment with spaces, no truncation when the digits are wider than the
    // width, bare digits for a width of 0 or below, and 64-bit values padded as well: 9000000000
    // has 10 digits, so width 12 adds two spaces.
    const Case cases[] = {
        {42, 5, "   42"},
        {123456, 3, "123456"}, // never cut
        {-7, 4, "  -7"},
        {0, 0, "0"},
        {5, -3, "5"},
        {INT_MIN, 0, "-2147483648"},
        {9000000000LL, 12, "  9000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberText(c.value, c.width), QString::fromUtf8(c.expected)) << c.value << " width " << c.width;
}

TEST(CommonRoutinesTest, ElapsedTimeText)
{
    struct Case {
        qint64 seconds;
        const char* expected;
    };
    // Trace 3725: 3600 gives 1 h, the remaining 125 give 2 m, and 5 sec. are left. Texts under a
    // day start with a space, texts from one day on start with the day count, and negative input
    // prints as zero seconds.
    const Case cases[] = {
        {0, " 0 sec."},
        {45, " 45 sec."},
        {60, " 1 m. 0 sec."},
        {3600, " 1 h. 0 m. 0 sec."},
        {3725, " 1 h. 2 m. 5 sec."},
        {86400, "1 days 0 h. 0 m. 0 sec."},
        {90061, "1 days 1 h. 1 m. 1 sec."},
        {2 * 86400 + 59, "2 days 0 h. 0 m. 59 sec."},
        {-3725, " 0 sec."}, // a clock that stepped back
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedTimeText(c.seconds), QString::fromUtf8(c.expected)) << c.seconds;
}

TEST(CommonRoutinesTest, ByteSizeText)
{
    // The units step by 1024, so each prefix covers values from 1024 of the previous unit up.
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * 1024;
    constexpr qint64 giga = mega * 1024;
    constexpr qint64 tera = giga * 1024;
    struct Case {
        qint64 bytes;
        const char* unit;
        const char* expected;
    };
    // Below 1024 the value prints as a plain integer with the unit. From 1024 up it has one
    // decimal, is right-aligned to six characters and gets a K, M, G or T prefix on the unit: 1536
    // / 1024 = 1.5. 1048575 is one byte short of a mega, so it rounds to 1024.0 Kbytes and does
    // not move up to the next prefix. LLONG_MAX is too big for the field and comes out in exponent
    // form.
    const Case cases[] = {
        {0, "bytes", "0 bytes"},
        {1023, "bytes", "1023 bytes"},
        {-1, "bytes", "-1 bytes"},
        {1024, "bytes", "   1.0 Kbytes"},
        {1536, "bytes", "   1.5 Kbytes"},
        {1048575, "bytes", "1024.0 Kbytes"},
        {mega, "bytes", "   1.0 Mbytes"},
        {12 * mega + mega / 2, "B", "  12.5 MB"},
        {giga - 1, "bytes", "1024.0 Mbytes"},
        {giga, "bytes", "   1.0 Gbytes"},
        {3 * giga + giga / 2, "bytes", "   3.5 Gbytes"}, // beyond 32 bits
        {tera, "bytes", "   1.0 Tbytes"},
        {5 * tera, "bytes", "   5.0 Tbytes"},
        {LLONG_MAX, "bytes", " 8E+6 Tbytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteSizeText(c.bytes, QString::fromUtf8(c.unit)), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(CommonRoutinesTest, ExponentText)
{
    struct Case {
        double value;
        const char* expected;
    };
    // The expected form has a sign column (space or minus), one digit, fourteen decimals, E, an
    // exponent sign and four exponent digits, 23 characters in all. Negative zero prints as
    // positive zero, and 9.999999999999999 rounds to 10, which moves the exponent to +0001.
    const Case cases[] = {
        {45000, " 4.50000000000000E+0004"},
        {0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {45123.75, " 4.51237500000000E+0004"},
        {-1.5e-10, "-1.50000000000000E-0010"},
        {1e300, " 1.00000000000000E+0300"},
        {2.2250738585072014e-308, " 2.22507385850720E-0308"},
        {1.0 / 3.0, " 3.33333333333333E-0001"},
        {9.999999999999999, " 1.00000000000000E+0001"}, // rounding carries into the exponent
    };
    for (const Case& c : cases) {
        const QString text = ExponentText(c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.value;
        EXPECT_EQ(text.size(), 23) << c.value;
    }
    // A date and time of the settings file reads back as written.
    const double backupTime = 45678.123456789;
    EXPECT_NEAR(ExponentText(backupTime).trimmed().toDouble(), backupTime, 1e-9);
    // NaN and infinity give short words rather than the 23-character form, so they are checked
    // apart from the loop and its size check.
    EXPECT_EQ(ExponentText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
    EXPECT_EQ(ExponentText(-std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

TEST(CommonRoutinesTest, CompactNumberText)
{
    struct Case {
        int width;
        int decimals;
        double value;
        const char* expected;
    };
    // Trace {5, 3, 99.999}: "99.999" needs 6 characters, and with two decimals it rounds to
    // "100.00", still 6, so one decimal gives "100.0", which fits 5. Trace {6, 0, 12345678}: eight
    // digits are too wide, " 1.2E+7" needs 7, so the mantissa is rounded to " 1E+7". With width 0
    // the exponent form drops trailing zeros and a zero exponent, so 45000 gives " 4.5E+4" and 4.5
    // gives " 4.5".
    const Case cases[] = {
        // fixed notation, right-aligned
        {6, 1, 1.5, "   1.5"},
        {6, 1, -1.5, "  -1.5"},
        {6, 1, 1023.96, "1024.0"},
        {4, 1, -0.0, " 0.0"},
        {6, 1, 0.1, "   0.1"},
        {8, 3, 2.0, "   2.000"},
        // too wide: fewer decimals, rounded again rather than cut
        {5, 3, 99.999, "100.0"},
        {6, 1, 123456.78, "123457"},
        {4, 1, 1023.9, "1024"},
        // too wide even without decimals: exponent form rounded to fit
        {6, 0, 12345678, " 1E+7"},
        {7, 0, 12345678, " 1.2E+7"},
        {10, 1, 1e300, " 1E+300"},
        {10, 1, -1.5e300, "-1.5E+300"},
        // too small for the decimals: exponent form
        {6, 1, 0.04, " 4E-2"},
        {8, 2, 1.234e-7, " 1.23E-7"},
        {6, 2, 9.96e-5, " 1E-4"}, // rounded up, not cut to 9E-5
        {10, 1, 1e-300, " 1E-300"},
        {12, 3, -0.00012, "-1.2E-4"},
        // width 0: every digit of the exponent form, compacted
        {0, 2, 45000, " 4.5E+4"},
        {0, 2, 4.5, " 4.5"},
        {0, 2, 0, " 0"},
        {0, 2, -2.0, "-2"},
        {0, 2, 1.0 / 3.0, " 3.33333333333333E-1"},
        // nothing fits: the shortest form, never a cut number
        {3, 1, 1e300, " 1E+300"},
        {3, 1, std::numeric_limits<double>::infinity(), "INF"},
        {6, 1, std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompactNumberText(c.width, c.decimals, c.value), QString::fromUtf8(c.expected))
            << "width " << c.width << " decimals " << c.decimals << " value " << c.value;
    }
}

TEST(CommonRoutinesTest, FirstNumberIn)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Only ASCII digits count, and a sign counts only when it touches the first digit, so "a - 5
    // b" gives 5 and "x--3" gives -3. A value outside 32 bits gives 0, not a clipped number, and a
    // text with no digits also gives 0.
    const Case cases[] = {
        {"abc-12x", -12},
        {"100 photos", 100},
        {"no digits here", 0},
        {"", 0},
        {"+7 more", 7},
        {"640 x 480", 640},
        {"007", 7},
        {"a - 5 b", 5},   // a sign apart from its digits is not a number
        {"x--3", -3},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999", 0}, // does not fit in 32 bits
        {"\u0663\u0664 arabic-indic digits", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstNumberIn(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(CommonRoutinesTest, TakeFirstNumber)
{
    struct Case {
        const char* text;
        int expected;
        const char* rest;
    };
    // The call returns the number and cuts the text up to the number's end; with no number the
    // whole text is consumed. "99999999999 7" returns 0 for the oversized value but still removes
    // its digits, leaving " 7". The wide-text row checks that cutting works on non-ASCII
    // characters.
    const Case cases[] = {
        {"640 x 480", 640, " x 480"},
        {"a-12b", -12, "b"},
        {"- 5 x", 5, " x"},
        {"42", 42, ""},
        {"none", 0, ""},
        {"", 0, ""},
        {"99999999999 7", 0, " 7"},
        {"\u2116 42 \u0444\u043e\u0442\u043e", 42, " \u0444\u043e\u0442\u043e"}, // wide text
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TakeFirstNumber(text), c.expected) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
    }

    // Each call shortens the list, so the loop ends. Commas, semicolons and spaces are skipped as
    // non-digits, "-3" keeps its sign and "+4" gives 4.
    QString list = QStringLiteral("1, 2,-3; +4");
    std::vector<int> taken;
    while (!list.isEmpty())
        taken.push_back(TakeFirstNumber(list));
    EXPECT_EQ(taken, (std::vector<int>{1, 2, -3, 4}));
}

TEST(CommonRoutinesTest, FileNameFromTitle)
{
    struct Case {
        QString title;
        QString expected;
    };
    // The rows show ASCII capitals lowered, a space turned into an underscore, and characters such
    // as colon, equals, ampersand, semicolon, quote and slashes turned into spaces, so "Summer:
    // beach?" gives "summer" plus a space, an underscore and "beach". Question marks are dropped,
    // angle brackets become parentheses, control characters at the ends are trimmed and inside
    // become spaces. A result that is empty or only dots becomes "file", while an empty title
    // stays empty.
    const Case cases[] = {
        {QStringLiteral("Summer: beach?"), QStringLiteral("summer _beach")},
        {QStringLiteral("???"), QStringLiteral("file")},
        {QString(), QString()},
        {QStringLiteral("My Album"), QStringLiteral("my_album")},
        {QStringLiteral("a=b&c;d\"e"), QStringLiteral("a b c d e")},
        {QStringLiteral("x/y\\z"), QStringLiteral("x y z")},
        {QStringLiteral("<Best>"), QStringLiteral("(best)")},
        {QStringLiteral("\tTitle\r\n"), QStringLiteral("title")},
        {QStringLiteral("\u00c4rger \u00c9t\u00e9"), QStringLiteral("\u00c4rger_\u00c9t\u00e9")}, // only A-Z lowered
        {QStringLiteral(" lead"), QStringLiteral("_lead")},
        // names a file system would misread
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral(".:."), QStringLiteral(". .")},
        {QStringLiteral("/."), QStringLiteral("file")},
        {QStringLiteral("two\nlines"), QStringLiteral("two lines")},
        {QString::fromUtf16(u"nul\0inside", 10), QStringLiteral("nul inside")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameFromTitle(c.title), c.expected) << show(c.title);
}

TEST(CommonRoutinesTest, PlainNameFromTitle)
{
    struct Case {
        QString title;
        QString expected;
    };
    // Only the listed lower-case accented letters and ç fold to plain letters. Upper-case accented
    // letters and ü and ñ stay as they are, ASCII capitals are lowered, tabs at the ends are
    // trimmed, and each space becomes its own underscore, so two spaces give two underscores.
    const Case cases[] = {
        {QStringLiteral("S\u00e3o Jo\u00e3o"), QStringLiteral("sao_joao")},
        {QStringLiteral("\u00c1vila Norte"), QStringLiteral("\u00c1vila_norte")},
        {QStringLiteral("\u00e1\u00e0\u00e3\u00e2\u00e4\u00e9\u00e8\u00ea\u00eb\u00ed\u00ec\u00ee\u00ef"
                        "\u00f3\u00f2\u00f4\u00f5\u00f6\u00fa\u00f9\u00fb\u00e7"),
         QStringLiteral("aaaaaeeeeiiiiooooouuuc")},
        {QStringLiteral("CORA\u00c7\u00c3O"), QStringLiteral("cora\u00c7\u00c3o")},
        {QStringLiteral("\u00fc\u00f1"), QStringLiteral("\u00fc\u00f1")}, // not in the folded set
        {QStringLiteral("\tAbc\t"), QStringLiteral("abc")},
        {QStringLiteral("a b  c"), QStringLiteral("a_b__c")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainNameFromTitle(c.title), c.expected) << show(c.title);
}

TEST(CommonRoutinesTest, TextFrom)
{
    struct Case {
        QString text;
        qsizetype position;
        QString expected;
    };
    // Positions count from 1: position 1 returns the whole text and 3 returns "llo". Zero and
    // negative positions act like 1, and a position past the last character returns an empty text.
    const Case cases[] = {
        {QStringLiteral("hello"), 1, QStringLiteral("hello")},
        {QStringLiteral("hello"), 3, QStringLiteral("llo")},
        {QStringLiteral("hello"), 5, QStringLiteral("o")},
        {QStringLiteral("hello"), 6, QString()},
        {QStringLiteral("hello"), 1000, QString()},
        {QStringLiteral("hello"), 0, QStringLiteral("hello")},
        {QStringLiteral("hello"), -4, QStringLiteral("hello")},
        {QString(), 1, QString()},
        {QStringLiteral("a\u00e7\u00e3o"), 2, QStringLiteral("\u00e7\u00e3o")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFrom(c.text, c.position), c.expected) << show(c.text) << " from " << c.position;
}

TEST(CommonRoutinesTest, ContrastColor)
{
    struct Case {
        QColor color;
        QRgb expected;
    };
    // Each colour channel becomes 255 minus itself, so (192, 220, 192) gives (63, 35, 63). The
    // check compares rgba() with an opaque qRgb, so a half-transparent input must give a fully
    // opaque result. An HSV colour is read as its RGB values, and an invalid QColor gives white,
    // the same as black.
    const Case cases[] = {
        {QColor(Qt::black), qRgb(255, 255, 255)},
        {QColor(Qt::white), qRgb(0, 0, 0)},
        {QColor(192, 220, 192), qRgb(63, 35, 63)},
        {QColor::fromHsv(0, 255, 255), qRgb(0, 255, 255)}, // red in another colour model
        {QColor(255, 0, 0, 100), qRgb(0, 255, 255)},       // never a see-through result
        {QColor(), qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        const QColor contrast = ContrastColor(c.color);
        EXPECT_EQ(contrast.rgba(), c.expected) << c.color.name(QColor::HexArgb).toStdString();
    }
}

// --- scrambler -------------------------------------------------------------------

void expectStorableLine(const QString& scrambled, const QString& plain)
{
    // A stored scrambled line must not hold an apostrophe, carriage return or line feed; the plain
    // text is printed so a failure shows which input broke the rule.
    EXPECT_FALSE(scrambled.contains(QChar(u'\''))) << show(plain);
    EXPECT_FALSE(scrambled.contains(QChar(u'\r'))) << show(plain);
    EXPECT_FALSE(scrambled.contains(QChar(u'\n'))) << show(plain);
}

TEST(CommonRoutinesTest, ScrambleRoundTripsEveryCharacterOfTheRange)
{
    // Codes 32 to 255 in order and then reversed put every code at the start, in the middle and at
    // the end of a text.
    QString all;
    for (char16_t c = 32; c <= 255; ++c)
        all += QChar(c);
    QString reversed = all;
    std::reverse(reversed.begin(), reversed.end());

    // Runs of apostrophes, a single apostrophe and an empty text are included because the
    // apostrophe is one of the characters the scrambled form must avoid.
    std::vector<QString> texts = {all, reversed, QStringLiteral("''''''''''"), QStringLiteral("it's"),
                                  QStringLiteral("'"), QString()};
    // Every character at several positions and after an apostrophe.
    for (char16_t c = 32; c <= 255; ++c)
        texts.push_back(QString(QChar(c)).repeated(5) + u'\'' + QChar(c));
    // A fixed seed makes the random texts the same on every run. Lengths are 1 to 39, and about
    // one character in four is an apostrophe.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 2000; ++i) {
        QString text;
        const int length = random.bounded(1, 40);
        for (int j = 0; j < length; ++j)
            text += random.bounded(4) == 0 ? QChar(u'\'') : QChar(char16_t(random.bounded(32, 256)));
        texts.push_back(text);
    }

    for (const QString& text : texts) {
        const QString scrambled = ScrambleText(text);
        expectStorableLine(scrambled, text);
        // The scrambled text must have the same length as the plain text, one character for each
        // character.
        EXPECT_EQ(scrambled.size(), text.size());
        EXPECT_EQ(UnscrambleText(scrambled), text) << show(text);
    }
    EXPECT_NE(ScrambleText(QStringLiteral("password")), QStringLiteral("password"));
    const QString repeated = ScrambleText(QStringLiteral("aaaaaaaa"));
    // Eight equal letters must not scramble to eight equal characters, so the output has to depend
    // on position as well as on the letter.
    EXPECT_GT(QSet<QChar>(repeated.cbegin(), repeated.cend()).size(), 1) << "depends on the position";
}

TEST(CommonRoutinesTest, ScrambleHandlesCharactersOutsideTheRange)
{
    struct Case {
        QString text;
        QString unscrambled;
    };
    // Tab survives the round trip, while 0x1c and 0x1d, which are 28 and 29, come back as spaces,
    // like carriage return and line feed.
    const Case cases[] = {
        // beyond 255 and harmless controls pass through and come back
        {QStringLiteral("senha\u20ac\u4e2d"), QStringLiteral("senha\u20ac\u4e2d")},
        {QStringLiteral("a\U0001F600b'"), QStringLiteral("a\U0001F600b'")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there")},
        // what one stored line cannot carry becomes a space
        {QStringLiteral("line\r\nbreak"), QStringLiteral("line  break")},
        {QStringLiteral("x\x1cy\x1dz"), QStringLiteral("x y z")},
    };
    for (const Case& c : cases) {
        const QString scrambled = ScrambleText(c.text);
        expectStorableLine(scrambled, c.text);
        EXPECT_EQ(UnscrambleText(scrambled), c.unscrambled) << show(c.text);
    }
}

TEST(CommonRoutinesTest, UnscrambleReadsBothStandInsAsApostrophe)
{
    // Find a text whose scrambled form needs the stand-in for an apostrophe.
    std::optional<QString> plain;
    // Scrambles each single code from 32 to 255 until one gives the one character 29, so the test
    // does not hard-code which plain character maps there.
    for (char16_t c = 32; c <= 255 && !plain; ++c) {
        if (ScrambleText(QString(QChar(c))) == QString(QChar(char16_t(29))))
            plain = QString(QChar(c));
    }
    // Fails the test if no code maps to 29; the checks below are meaningless then.
    ASSERT_TRUE(plain.has_value());
    // Unscrambling must read both 29 and 28 as that same plain character.
    EXPECT_EQ(UnscrambleText(QString(QChar(char16_t(29)))), *plain);
    EXPECT_EQ(UnscrambleText(QString(QChar(char16_t(28)))), *plain);
}

// --- pictures --------------------------------------------------------------------

TEST(CommonRoutinesTest, CreateBlankBitmap)
{
    struct Case {
        int width;
        int height;
        bool made;
    };
    // Positive sizes must give an image, while zero, negative and very large sizes, including
    // 100000 x 1 and 32767 x 32767, must give a null image.
    const Case cases[] = {
        {10, 20, true},   {1, 1, true},          {0, 5, false},        {5, 0, false},
        {-1, 5, false},   {5, -1, false},        {INT_MAX, INT_MAX, false},
        {100000, 1, false}, {32767, 32767, false}, {INT_MIN, INT_MIN, false},
    };
    for (const Case& c : cases) {
        const QImage image = CreateBlankBitmap(c.width, c.height);
        EXPECT_EQ(!image.isNull(), c.made) << c.width << " x " << c.height;
        // Also skips when an expected image came back null, so pixel() is never called on a null
        // image after the failed check above.
        if (!c.made || image.isNull())
            continue;
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        // The far corner pixel must be white, so the whole image is filled and not only its start.
        EXPECT_EQ(image.pixel(c.width - 1, c.height - 1), qRgb(255, 255, 255));
    }
}

TEST(CommonRoutinesTest, FitRectToAspect)
{
    struct Case {
        QRect rect;
        double pictureHeight;
        double pictureWidth;
        QRect expected;
    };
    // The routine takes the picture height before the width. Trace {wide, 10, 40}: the picture is
    // 4 times wider than high, so a width of 100 gives a height of 25, and (50 - 25) / 2 = 12.5
    // puts the top at 12. Trace 100 x 30 with 7 x 10: the width is 30 * 10 / 7 = 42.86, rounded to
    // 43, and (100 - 43) / 2 puts the left edge at 28.
    const QRect wide(0, 0, 100, 50);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative or NaN picture sides and empty rectangles return the rectangle unchanged. A
    // picture 1e9 times wider than high gets a height of 0, placed in the middle at 50.
    const Case cases[] = {
        {wide, 100, 100, QRect(25, 0, 50, 50)},         // narrower picture: centred across
        {wide, 10, 40, QRect(0, 12, 100, 25)},          // wider picture: centred down, half of 25 toward zero
        {wide, 1, 2, wide},                             // same shape
        {QRect(0, 0, 100, 30), 7, 10, QRect(28, 0, 43, 30)}, // 42.86 rounds to 43
        {QRect(0, 0, 100, 100), 1, 1e9, QRect(0, 50, 100, 0)},
        {wide, 0, 100, wide},
        {wide, 100, 0, wide},
        {wide, -10, 100, wide},
        {wide, nan, 100, wide},
        {QRect(0, 0, 0, 50), 10, 10, QRect(0, 0, 0, 50)},
        {QRect(0, 0, 100, 0), 10, 10, QRect(0, 0, 100, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitRectToAspect(c.rect, c.pictureHeight, c.pictureWidth), c.expected)
            << c.pictureHeight << " x " << c.pictureWidth;
    }
}

// --- small helpers ---------------------------------------------------------------

TEST(CommonRoutinesTest, SafeDivide)
{
    struct Case {
        int a;
        int b;
        int expected;
    };
    // Dividing by zero gives INT_MAX whatever the sign of a. Other results round toward zero, so
    // -7 / 2 is -3. INT_MIN / -1 would overflow and gives INT_MAX.
    const Case cases[] = {
        {7, 0, 2147483647}, {-7, 0, 2147483647}, {0, 0, 2147483647}, {7, 2, 3},
        {-7, 2, -3},        {7, -2, -3},         {INT_MIN, -1, INT_MAX}, {INT_MIN, 1, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeDivide(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(CommonRoutinesTest, InRange)
{
    struct Case {
        qint64 value;
        qint64 low;
        qint64 high;
        bool expected;
    };
    // Both ends are inclusive, a range whose low end is above its high end holds nothing, and a
    // one-value range holds that value.
    const Case cases[] = {
        {5, 1, 10, true}, {1, 1, 10, true}, {10, 1, 10, true}, {0, 1, 10, false},
        {11, 1, 10, false}, {5, 10, 1, false}, {-3, -3, -3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InRange(c.value, c.low, c.high), c.expected) << c.value << " in " << c.low << ".." << c.high;
}

TEST(CommonRoutinesTest, PauseSleepsAtLeastTheTimeAsked)
{
    // QElapsedTimer checks that Pause(30) waited at least 30 ms; no upper limit is checked.
    // Pause(0) and Pause(-100) are only called, and the test only needs them to return.
    QElapsedTimer timer;
    timer.start();
    Pause(30);
    EXPECT_GE(timer.elapsed(), 30);
    Pause(0);
    Pause(-100);
}

// --- files -----------------------------------------------------------------------

// Records what a copy shows; can ask to cancel after a number of refreshes.
class RecordingProgress : public ProgressDisplay {
public:
    // Records each show call. Cancel becomes true at once when cancelAfterRefreshes is 0, so a
    // copy that checks before its first refresh copies nothing; otherwise the flag is cleared,
    // which also drops a cancel left over from earlier.
    void show(const QString& caption, std::function<int()> progressCallback, bool cancelVisible) override
    {
        captions.push_back(caption);
        cancelShown.push_back(cancelVisible);
        callback = std::move(progressCallback);
        visible = true;
        cancel = cancelAfterRefreshes == 0;
    }
    void refresh() override
    {
        EXPECT_TRUE(visible) << "refreshed while closed";
        // Asks the copy for its current position through the callback it passed to show; -1 is
        // recorded when there is none.
        positions.push_back(callback ? callback() : -1);
        // With cancelAfterRefreshes 2, the second refresh sets cancel, and the copy sees the
        // request after two files.
        if (cancelAfterRefreshes && int(positions.size()) == *cancelAfterRefreshes)
            cancel = true;
    }
    void close() override
    {
        // Closing a display that is not open fails the test, which catches a second close or a
        // close without show.
        EXPECT_TRUE(visible) << "closed twice";
        visible = false;
        ++closes;
        // After close, a refresh would record -1 and never call back into the finished copy.
        callback = nullptr;
    }
    bool cancelRequested() const override { return cancel; }

    // Left empty, cancel is never set by counting refreshes.
    std::optional<int> cancelAfterRefreshes;
    std::vector<QString> captions;
    std::vector<bool> cancelShown;
    std::vector<int> positions;
    std::function<int()> callback;
    bool visible = false;
    bool cancel = false;
    int closes = 0;
};

// Each test gets its own temporary folder, which QTemporaryDir removes with the fixture, so tests
// cannot see each other's files.
class CommonRoutinesFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QString makeFolder(const QString& relative) const
    {
        EXPECT_TRUE(QDir(m_dir.path()).mkpath(relative));
        return path(relative);
    }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        // A missing file reads as "<missing>", so it never equals an empty file in a comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList entries(const QString& relative) const
    {
        // Hidden and system entries are included and sorted by name, so hidden files and broken
        // links show up in the expected lists.
        return QDir(path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Files named "1" to "count" holding their own names.
    void writeNumbered(const QString& folder, int count) const
    {
        for (int i = 1; i <= count; ++i)
            write(folder + u'/' + QString::number(i), QByteArray::number(i));
    }

    QTemporaryDir m_dir;
};

TEST_F(CommonRoutinesFileTest, CopyFileContentsCopiesEveryByte)
{
    // The byte pattern repeats every 251 bytes, a length that does not divide any power of two, so
    // a chunk written twice, skipped or shifted changes the content.
    QByteArray big(3 * 1024 * 1024 + 17, '\0'); // crosses the copy's chunk size
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    write(QStringLiteral("big.bin"), big);
    // The old destination is 5 MiB, longer than the source, so any leftover tail would make the
    // comparison fail.
    write(QStringLiteral("old.bin"), QByteArray(5 * 1024 * 1024, 'x'));
    write(QStringLiteral("empty"), QByteArray());

    struct Case {
        const char* source;
        const char* destination;
    };
    const Case cases[] = {
        {"big.bin", "new.bin"},
        {"big.bin", "old.bin"},   // the longer old content leaves no tail
        {"empty", "was-empty"},
        {"big.bin", "big.bin"},   // onto itself
    };
    // Each copy must succeed and make the destination equal to its source; the last row copies a
    // file onto itself.
    for (const Case& c : cases) {
        QString error;
        EXPECT_TRUE(CopyFileContents(path(c.source), path(c.destination), &error)) << error.toStdString();
        EXPECT_EQ(read(c.destination), read(c.source)) << c.destination;
    }
    // After copying onto itself, big.bin must still hold the original pattern and not be emptied.
    EXPECT_EQ(read(QStringLiteral("big.bin")), big);
}

TEST_F(CommonRoutinesFileTest, CopyFileContentsFailureLeavesTheDestinationAlone)
{
    write(QStringLiteral("source"), "new");
    write(QStringLiteral("target"), "previous");
    makeFolder(QStringLiteral("folder"));
    write(QStringLiteral("folder/inside"), "kept");

    struct Case {
        const char* name;
        QString source;
        QString destination;
        const char* untouched; // file whose content must survive, or null
    };
    // Each row must return false and set an error text, and its named file must keep its content;
    // the last row has no file to check.
    const Case cases[] = {
        {"missing source", path("absent"), path("target"), "target"},
        {"source is a folder", path("folder"), path("target"), "target"},
        {"destination is a folder", path("source"), path("folder"), "folder/inside"},
        {"destination folder missing", path("source"), path("absent/target"), nullptr},
    };
    for (const Case& c : cases) {
        const QByteArray before = c.untouched ? read(c.untouched) : QByteArray();
        QString error;
        EXPECT_FALSE(CopyFileContents(c.source, c.destination, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        if (c.untouched) {
            EXPECT_EQ(read(c.untouched), before) << c.name;
        }
    }
    // The folder must hold only the three entries made here, so no failed copy leaves a partial or
    // temporary file.
    EXPECT_EQ(entries(QString()), (QStringList{"folder", "source", "target"})) << "no temporary file left";
}

#ifdef Q_OS_UNIX
TEST_F(CommonRoutinesFileTest, CopyFileContentsKeepsAProgramRunnable)
{
    // The source gets mode 0755. A new copy must be executable by its owner, while copying over
    // the existing 0600 file keeps that file's own mode, with no owner execute and no read for
    // others.
    write(QStringLiteral("program"), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path("program")).constData(), 0755), 0);
    write(QStringLiteral("existing"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("existing")).constData(), 0600), 0);

    ASSERT_TRUE(CopyFileContents(path("program"), path("copy")));
    EXPECT_TRUE(QFileInfo(path("copy")).permissions() & QFile::ExeOwner);
    ASSERT_TRUE(CopyFileContents(path("program"), path("existing")));
    EXPECT_EQ(QFileInfo(path("existing")).permissions() & (QFile::ExeOwner | QFile::ReadOther),
              QFile::Permissions());
}

TEST_F(CommonRoutinesFileTest, CopyFileContentsIntoReadOnlyFolderFails)
{
    if (runningAsRoot())
        GTEST_SKIP() << "permissions do not stop root";
    write(QStringLiteral("source"), "new");
    const QString locked = makeFolder(QStringLiteral("locked"));
    write(QStringLiteral("locked/target"), "previous");
    // Mode 0555 forbids creating or replacing entries in the folder, so the copy must fail and the
    // old target must keep "previous".
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    QString error;
    EXPECT_FALSE(CopyFileContents(path("source"), path("locked/target"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The folder's mode is set back to 0755 after this check so the temporary folder can be
    // removed.
    EXPECT_EQ(read(QStringLiteral("locked/target")), QByteArray("previous"));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}
#endif

TEST_F(CommonRoutinesFileTest, CopyFolderFilesCopiesPlainFilesIntoTheFolder)
{
    // The source holds a subfolder, a hidden file and, on Unix, a pipe and a broken link; the
    // expected list shows that only the three visible regular files are copied.
    makeFolder(QStringLiteral("from/sub"));
    write(QStringLiteral("from/a.txt"), "a");
    write(QStringLiteral("from/b.jpg"), "b");
    write(QStringLiteral("from/noext"), "n");
    write(QStringLiteral("from/.hidden"), "h");
    write(QStringLiteral("from/sub/deep.txt"), "d");
#ifdef Q_OS_UNIX
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("from/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("from/gone"), path("from/dangling")));
#endif

    for (const QString& destination : {QStringLiteral("/*.*"), QStringLiteral("\\*.*"), QString()}) {
        SCOPED_TRACE(destination.toStdString());
        const QString to = makeFolder(QStringLiteral("to"));
        // The existing a.txt must be overwritten with the source's "a".
        write(QStringLiteral("to/a.txt"), "overwritten");
        FolderCopyOutcome outcome;
        EXPECT_TRUE(CopyFolderFiles(path("from") + QStringLiteral("/*.*"), to + destination, QString(), nullptr,
                                    &outcome));
        EXPECT_EQ(entries(QStringLiteral("to")), (QStringList{"a.txt", "b.jpg", "noext"}));
        EXPECT_EQ(read(QStringLiteral("to/a.txt")), QByteArray("a"));
        EXPECT_EQ(outcome.copied, 3);
        EXPECT_TRUE(outcome.complete());
        // The destination folder is removed after each pass so the next pass starts empty.
        ASSERT_TRUE(QDir(to).removeRecursively());
    }
}

TEST_F(CommonRoutinesFileTest, CopyFolderFilesMasks)
{
    const QStringList names = {"a.txt", "ab.txt", "b.jpg", "C.JPG", "file", "file.txt", "x.tar.gz", "br[1].txt"};
    makeFolder(QStringLiteral("from"));
    for (const QString& name : names)
        write(QStringLiteral("from/") + name, name.toUtf8());

    struct Case {
        const char* mask;
        QStringList copied;
    };
    // "*.*" matches names without a dot too, and "file.*" matches "file". The mask is
    // case-sensitive, so "*.jpg" skips C.JPG, "?" matches one character, and brackets match only
    // themselves.
    const Case cases[] = {
        {"*.*", {"C.JPG", "a.txt", "ab.txt", "b.jpg", "br[1].txt", "file", "file.txt", "x.tar.gz"}},
        {"*", {"C.JPG", "a.txt", "ab.txt", "b.jpg", "br[1].txt", "file", "file.txt", "x.tar.gz"}},
        {"*.jpg", {"b.jpg"}}, // file names are case-sensitive here
        {"?.txt", {"a.txt"}},
        {"file.*", {"file", "file.txt"}},
        {"*.gz", {"x.tar.gz"}},
        {"br[1].txt", {"br[1].txt"}}, // brackets are no wildcard
        {"nothing.*", {}},
    };
    for (const Case& c : cases) {
        const QString to = makeFolder(QStringLiteral("to"));
        const bool copied = CopyFolderFiles(path("from/") + QString::fromUtf8(c.mask), to, QString());
        // The result is true exactly when at least one file was copied, so the empty-mask row
        // returns false.
        EXPECT_EQ(copied, !c.copied.isEmpty()) << c.mask;
        EXPECT_EQ(entries(QStringLiteral("to")), c.copied) << c.mask;
        ASSERT_TRUE(QDir(to).removeRecursively());
    }
    // A source folder that does not exist gives false.
    EXPECT_FALSE(CopyFolderFiles(path("absent/*.*"), makeFolder(QStringLiteral("to")), QString()));
}

TEST_F(CommonRoutinesFileTest, CopyFolderFilesShowsProportionalProgressWithoutCancel)
{
    makeFolder(QStringLiteral("from"));
    makeFolder(QStringLiteral("to"));
    writeNumbered(QStringLiteral("from"), 4);
    RecordingProgress progress;

    EXPECT_TRUE(CopyFolderFiles(path("from/*.*"), path("to"), QStringLiteral("Copying..."), &progress));
    EXPECT_EQ(progress.captions, (std::vector<QString>{QStringLiteral("Copying...")}));
    EXPECT_EQ(progress.cancelShown, (std::vector<bool>{false}));
    // Four files give a refresh after each one at copied * 100 / 4 percent: 25, 50, 75 and 100.
    EXPECT_EQ(progress.positions, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(progress.closes, 1);
    EXPECT_EQ(entries(QStringLiteral("to")).size(), 4);
}

TEST_F(CommonRoutinesFileTest, CopyFolderFilesShowsNothingWithoutCaption)
{
    makeFolder(QStringLiteral("from"));
    makeFolder(QStringLiteral("to"));
    writeNumbered(QStringLiteral("from"), 2);
    RecordingProgress progress;
    // An empty caption means no display at all: show is never called, so this leftover cancel
    // cannot stop the copy and close is never called.
    progress.cancel = true; // left over from an earlier operation

    EXPECT_TRUE(CopyFolderFiles(path("from/*.*"), path("to"), QString(), &progress));
    EXPECT_TRUE(progress.captions.empty());
    EXPECT_EQ(progress.closes, 0);
    EXPECT_EQ(entries(QStringLiteral("to")).size(), 2);
    // A caption without a display copies as well.
    EXPECT_TRUE(CopyFolderFiles(path("from/*.*"), path("to"), QStringLiteral("Copying..."), nullptr));
}

TEST_F(CommonRoutinesFileTest, CopyFolderFilesStopsOnCancel)
{
    makeFolder(QStringLiteral("from"));
    writeNumbered(QStringLiteral("from"), 5);

    struct Case {
        int cancelAfter;
        bool result;
        QStringList copied;
    };
    // Cancelling in show copies nothing and returns false. Cancelling after two refreshes keeps
    // the two copied files and returns true, while the outcome still reports the cancel and is not
    // complete.
    const Case cases[] = {
        {0, false, {}},
        {2, true, {"1", "2"}},
    };
    for (const Case& c : cases) {
        const QString to = makeFolder(QStringLiteral("to"));
        RecordingProgress progress;
        progress.cancelAfterRefreshes = c.cancelAfter;
        FolderCopyOutcome outcome;
        EXPECT_EQ(CopyFolderFiles(path("from/*.*"), to, QStringLiteral("Copying..."), &progress, &outcome), c.result);
        EXPECT_EQ(entries(QStringLiteral("to")), c.copied) << "cancel after " << c.cancelAfter;
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.complete());
        EXPECT_EQ(progress.closes, 1);
        ASSERT_TRUE(QDir(to).removeRecursively());
    }
}

TEST_F(CommonRoutinesFileTest, CopyFolderFilesStopsAtTheFirstFailure)
{
    makeFolder(QStringLiteral("from"));
    writeNumbered(QStringLiteral("from"), 3);
    // A folder where the second file should go makes its copy fail.
    makeFolder(QStringLiteral("to/2"));
    RecordingProgress progress;
    FolderCopyOutcome outcome;

    // The result is true because one file was copied; the outcome keeps the counts and the error.
    EXPECT_TRUE(CopyFolderFiles(path("from/*.*"), path("to"), QStringLiteral("Copying..."), &progress, &outcome));
    EXPECT_EQ(entries(QStringLiteral("to")), (QStringList{"1", "2"}));
    EXPECT_EQ(read(QStringLiteral("to/1")), QByteArray("1"));
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(outcome.matching, 3);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_FALSE(outcome.complete());
    EXPECT_EQ(progress.closes, 1);

    // Nothing copied when the destination does not exist; the display still closes.
    RecordingProgress second;
    // A missing destination copies nothing and returns false, yet the display is closed and the
    // folder is not created.
    EXPECT_FALSE(CopyFolderFiles(path("from/*.*"), path("absent"), QStringLiteral("Copying..."), &second, &outcome));
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(second.closes, 1);
    EXPECT_FALSE(QFileInfo::exists(path("absent")));
}

#ifdef Q_OS_UNIX
TEST_F(CommonRoutinesFileTest, CopyFolderFilesStopsAtAnUnreadableFile)
{
    if (runningAsRoot())
        GTEST_SKIP() << "permissions do not stop root";
    makeFolder(QStringLiteral("from"));
    makeFolder(QStringLiteral("to"));
    writeNumbered(QStringLiteral("from"), 3);
    // Mode 0 makes file 2 unreadable; the copy stops after file 1 and still returns true because
    // one file was copied.
    ASSERT_EQ(::chmod(QFile::encodeName(path("from/2")).constData(), 0), 0);
    EXPECT_TRUE(CopyFolderFiles(path("from/*.*"), path("to"), QString()));
    EXPECT_EQ(entries(QStringLiteral("to")), QStringList{"1"});
}
#endif

TEST_F(CommonRoutinesFileTest, DeleteMatchingFiles)
{
    struct Case {
        const char* mask;
        bool deleted;
        QStringList left;
    };
    // Matching files are deleted, including hidden ones and links, while folders are never deleted
    // or entered. "*.tmp" removes link.tmp but keeps its target.txt, "*.*" also removes the broken
    // link, and the result is false when nothing was deleted.
    const Case cases[] = {
        {"*.tmp", true, {"dangling", "dir.tmp", "empty", "keep.txt", "target.txt"}}, // hidden ones too
        {"*.*", true, {"dir.tmp", "empty"}},
        {"dir.*", false, {".h.tmp", "a.tmp", "dangling", "dir.tmp", "empty", "keep.txt", "link.tmp", "target.txt"}},
        {"empty", false, {".h.tmp", "a.tmp", "dangling", "dir.tmp", "empty", "keep.txt", "link.tmp", "target.txt"}},
        {"none.*", false, {".h.tmp", "a.tmp", "dangling", "dir.tmp", "empty", "keep.txt", "link.tmp", "target.txt"}},
    };
    for (const Case& c : cases) {
        // The tree is rebuilt on each pass because the previous pass deleted part of it and then
        // removed the folder.
        makeFolder(QStringLiteral("d/dir.tmp"));
        makeFolder(QStringLiteral("d/empty"));
        write(QStringLiteral("d/dir.tmp/inside.tmp"), "i");
        write(QStringLiteral("d/a.tmp"), "a");
        write(QStringLiteral("d/.h.tmp"), "h");
        write(QStringLiteral("d/keep.txt"), "k");
        write(QStringLiteral("d/target.txt"), "t");
        ASSERT_TRUE(QFile::link(path("d/target.txt"), path("d/link.tmp")));
        ASSERT_TRUE(QFile::link(path("d/gone"), path("d/dangling")));

        EXPECT_EQ(DeleteMatchingFiles(path("d/") + QString::fromUtf8(c.mask)), c.deleted) << c.mask;
        EXPECT_EQ(entries(QStringLiteral("d")), c.left) << c.mask;
        EXPECT_EQ(entries(QStringLiteral("d/dir.tmp")), QStringList{"inside.tmp"}) << "folders are not entered";
        ASSERT_TRUE(QDir(path("d")).removeRecursively());
    }
    // A folder that does not exist deletes nothing and gives false.
    EXPECT_FALSE(DeleteMatchingFiles(path("absent/*.*")));
}

} // namespace
} // namespace telvaris
