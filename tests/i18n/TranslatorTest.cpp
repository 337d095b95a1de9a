/*
 * Checks how Translator turns text into the shown language, using a dictionary parsed from pairs
 * of lines: English, then Portuguese, each ending in CRLF. Each lookup works on the text's core,
 * with its control characters trimmed. Only the plain spaces at the very ends are put back around
 * the stored value. When translator mode is on and Portuguese is shown, a missing text is sent to
 * a prompt hook, played here by FakeEditor. The hook's outcome decides what gets stored, whether
 * the mode stays on and whether saveIfChanged writes anything. Further cases cover texts that are
 * never looked up, the process-wide translator and the environment variable that allows prompts.
 */
#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// gtest picks up this overload when a QString comparison fails, so the message shows the text in
// quotes rather than raw object bytes.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace telvaris;

namespace {

// Shown is the language the translator displays. Source says whether translate gets the program's
// own English (true) or a control's current text (false), which may already be in Portuguese.
enum class Shown { English, Portuguese };
enum class Source { ProgramEnglish, Control };

// Maps Shown onto the translator's single English flag, so Portuguese means false.
void show(Translator& translator, Shown language)
{
    translator.setLanguageIsEnglish(language == Shown::English);
}

// Converts Source into the bool that translate takes as its second argument.
bool englishSource(Source source)
{
    return source == Source::ProgramEnglish;
}

// The last line has no Portuguese line: an empty stored translation.
const QByteArray kDictionaryFile = QByteArray(
    "Open\r\nAbrir\r\n"
    "Close\r\n Fechar\r\n"
    "Save\r\nGravar\r\n"
    "Fax\r\nTelec\xF3pia\r\n"
    "x\r\nxis\r\n"
    "x2\r\nduas vezes\r\n"
    "2x\r\ndobro\r\n"
    "1xx2\r\num xis xis dois\r\n"
    "OK.\r\nCerto.\r\n"
    "Printer\r\n");

// A prompt hook standing in for the translation editor; records what it was asked.
struct FakeEditor {
    // One entry per prompt, in call order, so tests can count prompts and check that the trimmed
    // core and the caller's context reached the editor.
    std::vector<std::pair<QString, QString>> prompts; // core, context
    // Must be set before any translate call that can prompt, because the hook calls it
    // unconditionally.
    std::function<TranslationPrompt(const QString&)> answer;

    // The hook captures this, so the FakeEditor must outlive every translate call that might
    // prompt.
    Translator::PromptHook hook()
    {
        return [this](const QString& core, const QString& context) {
            prompts.emplace_back(core, context);
            return answer(core);
        };
    }
};

// Builds an Accepted answer carrying the Portuguese to store for the prompted core.
TranslationPrompt accepted(const QString& text)
{
    return {TranslationPrompt::Outcome::Accepted, text};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Lookup without prompts

struct LookupCase {
    // Used as the suffix of the test name through the instantiation's lambda, so each name must be
    // a unique C++ identifier.
    const char* name;
    QString text;
    Shown shown;
    Source source;
    QString expected;
};

class TranslatorLookup : public testing::TestWithParam<LookupCase> {
protected:
    // Each case gets a fresh translator with the full dictionary, so stored entries never leak
    // between cases.
    void SetUp() override { m_translator.dictionary().parse(kDictionaryFile); }
    Translator m_translator;
};

TEST_P(TranslatorLookup, ReturnsTheTextInTheShownLanguage)
{
    const LookupCase& c = GetParam();
    show(m_translator, c.shown);
    EXPECT_EQ(m_translator.translate(c.text, englishSource(c.source), "Context"), c.expected);
}

// Worked examples. For "  Open  " in Portuguese, the core "Open" becomes "Abrir" and the two
// spaces on each side come back. For " \tOpen  \n", only the single space before the tab counts,
// and the text ends in a newline, giving " Abrir". For "  Close ", the stored value " Fechar"
// keeps its own space, giving "   Fechar ". For a control's text while English is shown, the
// lookup runs Portuguese to English, and a text that is not found keeps only its end spaces, so
// "\tOpen\r\n" gives "Open".
INSTANTIATE_TEST_SUITE_P(Texts, TranslatorLookup, testing::Values(
    // The program's own English in English: byte for byte, no lookup.
    LookupCase{"EnglishUntouched", "  Open  ", Shown::English, Source::ProgramEnglish, "  Open  "},
    LookupCase{"EnglishKeepsControls", "\tOpen\r\n", Shown::English, Source::ProgramEnglish, "\tOpen\r\n"},
    LookupCase{"EnglishKeepsOnlySpaces", "   ", Shown::English, Source::ProgramEnglish, "   "},
    LookupCase{"EnglishEmpty", "", Shown::English, Source::ProgramEnglish, ""},
    LookupCase{"EnglishNoReverseLookup", "Abrir", Shown::English, Source::ProgramEnglish, "Abrir"},

    LookupCase{"PortugueseEmpty", "", Shown::Portuguese, Source::ProgramEnglish, ""},
    LookupCase{"PortugueseOnlySpaces", "    ", Shown::Portuguese, Source::ProgramEnglish, ""},
    LookupCase{"PortugueseFound", "Open", Shown::Portuguese, Source::ProgramEnglish, "Abrir"},
    LookupCase{"PortugueseSpacesRestored", "  Open  ", Shown::Portuguese, Source::ProgramEnglish, "  Abrir  "},
    LookupCase{"LeadingTabGetsNoSpace", "\tOpen", Shown::Portuguese, Source::ProgramEnglish, "Abrir"},
    LookupCase{"OnlySpacesAtTheVeryEndsCount", "\t Open \t", Shown::Portuguese, Source::ProgramEnglish, "Abrir"},
    LookupCase{"SpaceBeforeTabCounts", " \tOpen  \n", Shown::Portuguese, Source::ProgramEnglish, " Abrir"},
    LookupCase{"StoredValueKeepsItsSpaces", "  Close ", Shown::Portuguese, Source::ProgramEnglish, "   Fechar "},
    LookupCase{"LowerCaseNotFound", "open", Shown::Portuguese, Source::ProgramEnglish, "open"},
    LookupCase{"UpperCaseNotFound", " SAVE", Shown::Portuguese, Source::ProgramEnglish, " SAVE"},
    LookupCase{"NotInDictionary", "  Unknown text ", Shown::Portuguese, Source::ProgramEnglish, "  Unknown text "},
    LookupCase{"ControlTextFound", "Save", Shown::Portuguese, Source::Control, "Gravar"},
    // An empty stored translation shows the English text, without the spacing.
    LookupCase{"EmptyTranslationShowsEnglish", "Printer", Shown::Portuguese, Source::ProgramEnglish, "Printer"},
    LookupCase{"EmptyTranslationDropsSpacing", "  Printer ", Shown::Portuguese, Source::ProgramEnglish, "Printer"},

    // Texts with an x that is a word, or punctuation, are looked up.
    LookupCase{"XAlone", "x", Shown::Portuguese, Source::ProgramEnglish, "xis"},
    LookupCase{"Fax", "Fax", Shown::Portuguese, Source::ProgramEnglish, QString::fromUtf8("Telecópia")},
    LookupCase{"XFirst", "x2", Shown::Portuguese, Source::ProgramEnglish, "duas vezes"},
    LookupCase{"XLast", "2x", Shown::Portuguese, Source::ProgramEnglish, "dobro"},
    LookupCase{"XNextToX", "1xx2", Shown::Portuguese, Source::ProgramEnglish, "um xis xis dois"},
    LookupCase{"FullStop", "OK.", Shown::Portuguese, Source::ProgramEnglish, "Certo."},

    // A control's text while English is shown: Portuguese comes back in English.
    LookupCase{"ControlPortugueseToEnglish", "Gravar", Shown::English, Source::Control, "Save"},
    LookupCase{"ControlPortugueseSpacing", "  Abrir ", Shown::English, Source::Control, "  Open "},
    LookupCase{"ControlAccentedPortuguese", QString::fromUtf8("Telecópia"), Shown::English, Source::Control, "Fax"},
    LookupCase{"ControlEnglishStays", "  Open  ", Shown::English, Source::Control, "  Open  "},
    LookupCase{"ControlEnglishTrimmed", "\tOpen\r\n", Shown::English, Source::Control, "Open"},
    LookupCase{"ControlOnlySpaces", "   ", Shown::English, Source::Control, ""},
    LookupCase{"ControlCaseNotFound", "gravar", Shown::English, Source::Control, "gravar"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslatorLookup, MissingDictionaryReturnsEveryTextAsGiven)
{
    // An empty temporary directory guarantees that the dictionary file named below does not exist.
    QTemporaryDir dir;
    Translator translator;
    translator.dictionary().add("Open", "Abrir");
    // A failed load is expected to leave the dictionary without entries: the "Open" added just
    // above is no longer found in the loop below.
    ASSERT_FALSE(translator.dictionary().load(dir.filePath("inglPort.tra")));
    show(translator, Shown::Portuguese);
    for (const QString& text : {QString("Open"), QString("  Open  "), QString("Photo sheet"), QString("")})
        EXPECT_EQ(translator.translate(text, true, {}), text);
    // Even with nothing to look up, a leading tab is still trimmed from the core, so the end-space
    // rule still applies.
    EXPECT_EQ(translator.translate("\tOpen", true, {}), QString("Open"));
}

// ---------------------------------------------------------------------------------------
// Texts that are never looked up

class TranslatorNeutral : public testing::TestWithParam<QString> {};

// Each parameter is a text made only of digits, symbols or an x between numbers, which translate
// must return exactly as given.
TEST_P(TranslatorNeutral, ComesBackUnchangedInEveryLanguageAndNeverPrompts)
{
    const QString text = GetParam();
    // The core is the key a lookup would use, so the entries below are planted under exactly that
    // key.
    const QString core = trimControl(text);
    Translator translator;
    // Entries for the text in both directions would show if it were looked up.
    translator.dictionary().add(core, "ERRADO");
    // A reverse entry mapping English "WRONG" to the core, so a Portuguese-to-English lookup of a
    // control's text would return "WRONG".
    translator.dictionary().add("WRONG", core);

    FakeEditor editor;
    editor.answer = [](const QString&) { return accepted("ERRADO"); };
    translator.setPromptHook(editor.hook());
    // With translator mode on and a hook set, any attempted lookup of a missing text in Portuguese
    // would record a prompt.
    translator.setTranslatorMode(true);

    // All four combinations of shown language and source must leave the text untouched.
    for (Shown shown : {Shown::English, Shown::Portuguese}) {
        for (Source source : {Source::ProgramEnglish, Source::Control}) {
            show(translator, shown);
            EXPECT_EQ(translator.translate(text, englishSource(source), "Label"), text);
        }
    }
    EXPECT_TRUE(editor.prompts.empty());
}

// Unlike "x2", "2x" and "1xx2" in the lookup cases, these x's separate numbers and so are never
// looked up; the symbol and date texts here have no letters at all.
INSTANTIATE_TEST_SUITE_P(Texts, TranslatorNeutral, testing::Values(
    QString("640 x 480"), QString("4x7"), QString("1 X 2"), QString("3x4x5"), QString("100%"),
    QString("(3)"), QString("2005-01-31"), QString("  12 / 31  "), QString("$ & * + = \\"),
    QString::fromUtf8("€ 10"), QString::fromUtf8("1ª"), QString::fromUtf8("2º"), QString("0")));

// ---------------------------------------------------------------------------------------
// Translator mode

struct PromptCase {
    const char* name;
    TranslationPrompt answer;
    bool editorLeavesModeItself; // the editor cleared translator mode while it was open
    QString expected;
    // The translator mode expected after the prompt returns.
    bool modeAfter;
    // nullopt means nothing was stored and the dictionary is unchanged. An empty string means an
    // empty translation was stored, which still marks the dictionary as changed.
    std::optional<QString> storedPortuguese;
};

class TranslatorPrompt : public testing::TestWithParam<PromptCase> {
protected:
    // Portuguese shown, mode on and hook set: the three conditions under which a missing text
    // prompts. TranslatorNoPrompt removes each of them in turn.
    void SetUp() override
    {
        m_translator.dictionary().parse(kDictionaryFile);
        show(m_translator, Shown::Portuguese);
        m_translator.setTranslatorMode(true);
        m_translator.setPromptHook(m_editor.hook());
    }
    Translator m_translator;
    FakeEditor m_editor;
};

TEST_P(TranslatorPrompt, HandlesTheEditorsAnswer)
{
    const PromptCase& c = GetParam();
    // Captures the case and the fixture by reference, so the editor can switch translator mode off
    // in the middle of the prompt.
    m_editor.answer = [&](const QString&) {
        if (c.editorLeavesModeItself)
            m_translator.setTranslatorMode(false);
        return c.answer;
    };

    // "New folder" is not in kDictionaryFile, so exactly one prompt is expected, with the trimmed
    // core and the caller's context.
    EXPECT_EQ(m_translator.translate("  New folder ", true, "ButtonNewFolder"), c.expected);

    ASSERT_EQ(m_editor.prompts.size(), 1u);
    EXPECT_EQ(m_editor.prompts[0].first, QString("New folder"));
    EXPECT_EQ(m_editor.prompts[0].second, QString("ButtonNewFolder"));
    EXPECT_EQ(m_translator.translatorMode(), c.modeAfter);

    const Dictionary& dictionary = m_translator.dictionary();
    EXPECT_EQ(dictionary.portugueseFor("New folder"), c.storedPortuguese);
    EXPECT_EQ(dictionary.changed(), c.storedPortuguese.has_value());
    // The reverse entry is checked only for a non-empty answer, because an empty translation has
    // nothing to map back.
    if (c.storedPortuguese && !c.storedPortuguese->isEmpty()) {
        EXPECT_EQ(dictionary.englishFor(*c.storedPortuguese), QString("New folder"));
    }
}

// Accepting stores the answer and puts the end spaces back around it. An accepted empty answer
// shows the bare English, just as a stored empty entry does. NoMore switches the mode off and
// stores nothing. AlreadyShowing and Dismissed store nothing and keep the mode on. An answer that
// comes back after the editor turned the mode off is dropped.
INSTANTIATE_TEST_SUITE_P(Answers, TranslatorPrompt, testing::Values(
    PromptCase{"Accepted", accepted("Nova pasta"), false, "  Nova pasta ", true, QString("Nova pasta")},
    PromptCase{"SameAsOriginal", accepted("New folder"), false, "  New folder ", true, QString("New folder")},
    PromptCase{"AcceptedEmptyShowsEnglish", accepted(""), false, "New folder", true, QString("")},
    PromptCase{"NoMore", {TranslationPrompt::Outcome::NoMore, {}}, false, "  New folder ", false, std::nullopt},
    PromptCase{"AlreadyShowing", {TranslationPrompt::Outcome::AlreadyShowing, {}}, false, "  New folder ", true,
               std::nullopt},
    PromptCase{"DismissedStoresNothing", {TranslationPrompt::Outcome::Dismissed, {}}, false, "  New folder ", true,
               std::nullopt},
    PromptCase{"EditorLeftModeItself", accepted("Nova pasta"), true, "  New folder ", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslatorPrompt, AcceptedTranslationIsFoundWithoutAskingAgain)
{
    m_editor.answer = [](const QString&) { return accepted("Nova pasta"); };
    EXPECT_EQ(m_translator.translate("New folder", true, {}), QString("Nova pasta"));
    // A different spacing of the same core is found in the dictionary; the unchanged prompt count
    // shows it was not asked again.
    EXPECT_EQ(m_translator.translate(" New folder", true, {}), QString(" Nova pasta"));
    EXPECT_EQ(m_editor.prompts.size(), 1u);

    show(m_translator, Shown::English);
    // Accepting also added the reverse entry, so the control's Portuguese maps back in English.
    EXPECT_EQ(m_translator.translate("Nova pasta", false, {}), QString("New folder"));
}

TEST_F(TranslatorPrompt, NoMoreStopsPromptsAndNothingIsSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("inglPort.tra");
    m_editor.answer = [](const QString&) { return TranslationPrompt{TranslationPrompt::Outcome::NoMore, {}}; };

    EXPECT_EQ(m_translator.translate("New folder", true, {}), QString("New folder"));
    EXPECT_EQ(m_translator.translate("Rename", true, {}), QString("Rename"));
    EXPECT_EQ(m_translator.translate("New folder", true, {}), QString("New folder"));
    // After NoMore the mode is off, so neither a new text nor the same text prompts again.
    EXPECT_EQ(m_editor.prompts.size(), 1u);

    // saveIfChanged reports success yet writes no file, because no entry changed.
    EXPECT_TRUE(m_translator.dictionary().saveIfChanged(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TranslatorPrompt, AcceptedEntryIsSavedAtTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("inglPort.tra");
    m_editor.answer = [](const QString&) { return accepted("Nova pasta"); };
    m_translator.translate("New folder", true, {});

    EXPECT_TRUE(m_translator.dictionary().saveIfChanged(path));
    Dictionary reread;
    // Reading the saved file back shows both the accepted entry and the entries parsed at setup
    // were written.
    ASSERT_TRUE(reread.load(path));
    EXPECT_EQ(reread.portugueseFor("New folder"), QString("Nova pasta"));
    EXPECT_EQ(reread.portugueseFor("Open"), QString("Abrir"));
}

TEST_F(TranslatorPrompt, PortugueseTranslatingAnotherEnglishKeepsTheReverseEntry)
{
    m_editor.answer = [](const QString&) { return accepted("Abrir"); };
    // "Abrir" already belongs to "Open", so the new forward entry must not replace that existing
    // reverse entry.
    EXPECT_EQ(m_translator.translate("Unlock", true, {}), QString("Abrir"));
    EXPECT_EQ(m_translator.dictionary().portugueseFor("Unlock"), QString("Abrir"));
    EXPECT_EQ(m_translator.dictionary().englishFor("Abrir"), QString("Open"));

    show(m_translator, Shown::English);
    EXPECT_EQ(m_translator.translate("Abrir", false, {}), QString("Open"));
}

// The editor runs a nested event loop: lookups from timers and paint handlers arrive while
// it is open and must not open a second one.
TEST_F(TranslatorPrompt, LookupWhileThePromptIsOpenGetsTheUntranslatedText)
{
    // Stands in for the editor's own knowledge that it is already open. A nested call is answered
    // with AlreadyShowing instead of a second prompt.
    bool showing = false;
    QString nested;
    m_editor.answer = [&](const QString&) {
        if (showing)
            return TranslationPrompt{TranslationPrompt::Outcome::AlreadyShowing, {}};
        showing = true;
        // Runs while the outer prompt is still open. It gets its spacing back but no translation,
        // and stores no entry for "Rename".
        nested = m_translator.translate(" Rename", true, "Timer");
        showing = false;
        return accepted("Nova pasta");
    };

    EXPECT_EQ(m_translator.translate("New folder", true, {}), QString("Nova pasta"));
    EXPECT_EQ(nested, QString(" Rename"));
    EXPECT_EQ(m_translator.dictionary().portugueseFor("Rename"), std::nullopt);
    EXPECT_TRUE(m_translator.translatorMode());
}

struct NoPromptCase {
    const char* name;
    QString text;
    Shown shown;
    Source source;
    bool translatorMode;
    bool translatorAllowed;
    bool hookSet;
};

class TranslatorNoPrompt : public testing::TestWithParam<NoPromptCase> {};

// Each case either lacks one condition for prompting or uses a text that needs no prompt. None may
// reach the editor, show its answer or change the dictionary.
TEST_P(TranslatorNoPrompt, ShowsTheTextWithoutAsking)
{
    const NoPromptCase& c = GetParam();
    Translator translator;
    translator.dictionary().parse(kDictionaryFile);
    show(translator, c.shown);
    translator.setTranslatorMode(c.translatorMode);
    translator.setTranslatorAllowed(c.translatorAllowed);
    FakeEditor editor;
    editor.answer = [](const QString&) { return accepted("ERRADO"); };
    if (c.hookSet)
        translator.setPromptHook(editor.hook());

    const QString result = translator.translate(c.text, englishSource(c.source), "Label");
    EXPECT_TRUE(editor.prompts.empty());
    EXPECT_FALSE(result.contains("ERRADO"));
    EXPECT_FALSE(translator.dictionary().changed());
}

// "Printer" already has a stored empty translation, and "Open" has a real one, so neither counts
// as missing.
INSTANTIATE_TEST_SUITE_P(Situations, TranslatorNoPrompt, testing::Values(
    NoPromptCase{"ModeOff", "New folder", Shown::Portuguese, Source::ProgramEnglish, false, true, true},
    NoPromptCase{"NotAllowed", "New folder", Shown::Portuguese, Source::ProgramEnglish, true, false, true},
    NoPromptCase{"NoEditor", "New folder", Shown::Portuguese, Source::ProgramEnglish, true, true, false},
    NoPromptCase{"EnglishShown", "New folder", Shown::English, Source::ProgramEnglish, true, true, true},
    NoPromptCase{"EnglishShownControl", "New folder", Shown::English, Source::Control, true, true, true},
    NoPromptCase{"AlreadyTranslated", "Open", Shown::Portuguese, Source::ProgramEnglish, true, true, true},
    NoPromptCase{"EmptyTranslationStored", "Printer", Shown::Portuguese, Source::ProgramEnglish, true, true, true},
    NoPromptCase{"Empty", "", Shown::Portuguese, Source::ProgramEnglish, true, true, true},
    NoPromptCase{"OnlySpaces", "   ", Shown::Portuguese, Source::ProgramEnglish, true, true, true},
    // The answer could not be kept in the file.
    NoPromptCase{"LineBreak", "First line\nSecond line", Shown::Portuguese, Source::ProgramEnglish, true, true,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The process-wide translator

TEST(AppTranslator, TranslateTextUsesTheProcessTranslator)
{
    // appTranslator hands out one instance per process, so this test's settings are visible to
    // every later caller.
    Translator& translator = appTranslator();
    EXPECT_EQ(&translator, &appTranslator());
    // parse replaces the whole dictionary, which is what lets the parse of an empty array below
    // leave no entries behind for other tests.
    translator.dictionary().parse("Open\r\nAbrir\r\n");

    // Before any language is set the text comes back untouched, so English is what the translator
    // starts with.
    EXPECT_EQ(TranslateText(" Open"), QString(" Open"));
    translator.setLanguageIsEnglish(false);
    EXPECT_EQ(TranslateText(" Open"), QString(" Abrir"));
    translator.setLanguageIsEnglish(true);
    // TranslateText takes the same source flag and context as translate; false here selects the
    // Portuguese-to-English direction.
    EXPECT_EQ(TranslateText("Abrir", false, "Label"), QString("Open"));

    translator.dictionary().parse({});
}

// The variable is process-wide, so each test saves it and puts it back, preserving the difference
// between unset and set-but-empty.
class TranslatorAllowedDecision : public testing::Test {
protected:
    void SetUp() override
    {
        m_had = qEnvironmentVariableIsSet(kName);
        m_saved = qgetenv(kName);
    }
    void TearDown() override
    {
        if (m_had)
            qputenv(kName, m_saved);
        else
            qunsetenv(kName);
    }
    static constexpr const char* kName = "TELVARIS_TRANSLATOR";
    bool m_had = false;
    QByteArray m_saved;
};

// An unset variable and an empty value both refuse prompts; any non-empty value allows them.
TEST_F(TranslatorAllowedDecision, OnlyANonEmptyVariableAllowsPrompts)
{
    qunsetenv(kName);
    EXPECT_FALSE(decideTranslatorAllowed());
    qputenv(kName, "");
    EXPECT_FALSE(decideTranslatorAllowed());
    qputenv(kName, "1");
    EXPECT_TRUE(decideTranslatorAllowed());
}
