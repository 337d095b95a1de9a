/*
 * Tests the translation editor dialog through a Translator that uses it as its prompt. A lookup
 * blocks while the dialog is open, so the fixture queues a zero-delay timer before the lookup. The
 * timer's callback plays the maintainer inside the dialog's own event loop and then rejects the
 * dialog if it is still open, so that the lookup can return. The cases check how the dialog is
 * built, and how each button or key decides three things: the returned text, the dictionary entry
 * and whether translator mode stays on. Further cases cover nested lookups, a destroyed dialog and
 * translated captions.
 */
#include "TFormTranslate.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace telvaris {
namespace {

class TranslateEditorTest : public testing::Test {
protected:
    // This is a non-English language with translator mode allowed and on, the setting in which
    // every translateAnswering call below expects the dialog to open.
    void SetUp() override
    {
        m_translator.setLanguageIsEnglish(false);
        m_translator.setTranslatorAllowed(true);
        m_translator.setTranslatorMode(true);
        installTranslationPrompt(&m_editor, m_translator);
    }

    // Each of these lookups returns null if the dialog has no child with that object name.
    QPushButton* button(const char* name) { return m_editor.findChild<QPushButton*>(name); }
    QLineEdit* edit() { return m_editor.findChild<QLineEdit*>("EditTranslation"); }
    QLabel* original() { return m_editor.findChild<QLabel*>("LabelOriginal"); }

    // Looks `text` up while `maintainer` works the editor that the lookup opens.
    QString translateAnswering(const QString& text, std::function<void()> maintainer)
    {
        bool opened = false;
        // A zero-delay timer fires only when an event loop runs, and that loop is the dialog's,
        // started inside translate below. Using m_editor as the context drops the callback if the
        // dialog is destroyed first.
        QTimer::singleShot(0, &m_editor, [&] {
            // Recorded before the maintainer acts, so it shows whether the lookup itself brought
            // the dialog up.
            opened = m_editor.isVisible();
            maintainer();
            // A maintainer that leaves the editor open would block the test for ever.
            if (m_editor.isVisible())
                m_editor.reject();
        });
        // The third argument is the text's place, which the dialog shows in its title, for example
        // "(ButtonNewFolder)".
        const QString result = m_translator.translate(text, true, QStringLiteral("ButtonNewFolder"));
        // False when translate returned without showing the dialog.
        EXPECT_TRUE(opened) << "no editor was shown";
        return result;
    }

    // Declared before m_editor, so the dialog is destroyed first, in reverse declaration order.
    Translator m_translator;
    TFormTranslate m_editor;
};

TEST_F(TranslateEditorTest, IsTheDesignedDialog)
{
    EXPECT_EQ(m_editor.windowTitle(), QString("TRANSLATION"));
    EXPECT_EQ(m_editor.size(), QSize(718, 354));
    // Without a close button, the dialog can be left only through its buttons or Escape.
    EXPECT_FALSE(m_editor.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(button("ButtonAcceptTranslation")->text(), QString("Accept Translation"));
    EXPECT_EQ(button("Button2")->text(), QString("The same as the original"));
    EXPECT_EQ(button("Button1")->text(), QString("No more translations"));
    EXPECT_TRUE(original()->wordWrap());
    EXPECT_EQ(original()->alignment(), Qt::AlignCenter);
    // This is a pixel size, not a point size.
    EXPECT_EQ(original()->font().pixelSize(), 13);
}

TEST_F(TranslateEditorTest, ShowsTheTextAndItsPlaceAndStoresTheTrimmedAnswer)
{
    QString title, shown, editOnShow;
    // The original "  New folder " is shown trimmed. The typed answer, which has whitespace around
    // it, is stored trimmed as "Nova pasta". The returned text wraps it in the original's own
    // spacing, two spaces before and one after, giving "  Nova pasta ".
    const QString result = translateAnswering("  New folder ", [&] {
        title = m_editor.windowTitle();
        shown = original()->text();
        editOnShow = edit()->text();
        QTest::keyClicks(edit(), "\t Nova pasta  ");
        button("ButtonAcceptTranslation")->click();
    });
    EXPECT_EQ(title, QString("TRANSLATE FROM ENGLISH TO PORTUGUESE (ButtonNewFolder)"));
    EXPECT_EQ(shown, QString("New folder"));
    EXPECT_TRUE(editOnShow.isEmpty());
    EXPECT_EQ(result, QString("  Nova pasta "));
    EXPECT_EQ(m_translator.dictionary().portugueseFor("New folder"), QString("Nova pasta"));
    // Accepting leaves translator mode on, so later lookups still prompt.
    EXPECT_TRUE(m_translator.translatorMode());

    // The next prompt starts with an empty edit again.
    translateAnswering("Rename", [&] { editOnShow = edit()->text(); });
    // In the second lookup the maintainer only reads the edit and the fixture then rejects the
    // dialog, so the first answer must not remain in the edit.
    EXPECT_TRUE(editOnShow.isEmpty());
}

// Each case holds a test-name suffix, the actions taken on the open dialog, the text translate
// must return, the dictionary entry expected afterwards (nullopt for none) and the translator mode
// expected afterwards.
struct ButtonCase {
    const char* name;
    std::function<void(TFormTranslate&)> maintainer;
    QString result;
    std::optional<QString> stored;
    bool translatorModeAfter;
};

// Derives from the fixture, so each case gets a fresh translator and dialog from SetUp.
class TranslateEditorButtons : public TranslateEditorTest, public testing::WithParamInterface<ButtonCase> {};

QPushButton* child(TFormTranslate& editor, const char* name)
{
    return editor.findChild<QPushButton*>(name);
}

TEST_P(TranslateEditorButtons, AnswerTheLookup)
{
    const ButtonCase& c = GetParam();
    EXPECT_EQ(translateAnswering("New folder", [&] { c.maintainer(m_editor); }), c.result);
    // portugueseFor yields an optional, so nullopt here means that no entry exists at all.
    EXPECT_EQ(m_translator.dictionary().portugueseFor("New folder"), c.stored);
    EXPECT_EQ(m_translator.translatorMode(), c.translatorModeAfter);
}

// Across these cases, only accepting stores anything, Button1 alone turns translator mode off, and
// every answer that is not accepted returns the original text unchanged.
INSTANTIATE_TEST_SUITE_P(Answers, TranslateEditorButtons, testing::Values(
    ButtonCase{"EnterAccepts",
               [](TFormTranslate& editor) {
                   auto* edit = editor.findChild<QLineEdit*>("EditTranslation");
                   QTest::keyClicks(edit, "Nova pasta");
                   // Return alone accepts the typed text, just as the accept button does.
                   QTest::keyClick(edit, Qt::Key_Return);
               },
               "Nova pasta", QString("Nova pasta"), true},
    ButtonCase{"SameAsOriginalThenAccept",
               [](TFormTranslate& editor) {
                   // Button2 copies the original into the edit and gives the edit focus without
                   // closing the dialog, so accepting afterwards stores "New folder" itself.
                   child(editor, "Button2")->click();
                   EXPECT_TRUE(editor.isVisible()) << "copying the original does not close";
                   EXPECT_EQ(editor.focusWidget(), editor.findChild<QLineEdit*>("EditTranslation"));
                   child(editor, "ButtonAcceptTranslation")->click();
               },
               "New folder", QString("New folder"), true},
    ButtonCase{"EmptyAcceptKeepsTheEditorOpen",
               [](TFormTranslate& editor) {
                   QTest::keyClicks(editor.findChild<QLineEdit*>("EditTranslation"), "   ");
                   // An answer made only of spaces trims to empty, so accepting is refused, the
                   // dialog stays open and the edit is emptied. The case then leaves through
                   // Button1, which is why the mode ends off.
                   child(editor, "ButtonAcceptTranslation")->click();
                   EXPECT_TRUE(editor.isVisible());
                   EXPECT_TRUE(editor.findChild<QLineEdit*>("EditTranslation")->text().isEmpty());
                   child(editor, "Button1")->click();
               },
               "New folder", std::nullopt, false},
    ButtonCase{"NoMoreTranslations",
               [](TFormTranslate& editor) {
                   QTest::keyClicks(editor.findChild<QLineEdit*>("EditTranslation"), "Nova pasta");
                   // The typed text is discarded: Button1 stores nothing and turns translator mode
                   // off.
                   child(editor, "Button1")->click();
               },
               "New folder", std::nullopt, false},
    ButtonCase{"EscapeStoresNothing",
               [](TFormTranslate& editor) {
                   QTest::keyClicks(editor.findChild<QLineEdit*>("EditTranslation"), "Nova");
                   // Escape rejects the dialog, so nothing is stored but the mode stays on and the
                   // next lookup would prompt again.
                   QTest::keyClick(&editor, Qt::Key_Escape);
               },
               "New folder", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslateEditorTest, LookupsWhileTheEditorIsOpenDoNotOpenASecondOne)
{
    QString nested;
    translateAnswering("New folder", [&] {
        // A lookup made while the dialog is already open returns its text unchanged. It does not
        // open a second prompt, and, as the check below shows, it stores nothing.
        nested = m_translator.translate("Rename", true, {});
        child(m_editor, "Button1")->click();
    });
    EXPECT_EQ(nested, QString("Rename"));
    EXPECT_FALSE(m_translator.dictionary().portugueseFor("Rename"));
}

TEST_F(TranslateEditorTest, AfterNoMoreTranslationsNothingIsAsked)
{
    // Button1 turns translator mode off for this translator.
    translateAnswering("New folder", [&] { child(m_editor, "Button1")->click(); });
    bool opened = false;
    // Catches and closes the dialog should the lookup open it. Otherwise the timer fires only in
    // processEvents below, when the dialog is hidden, and opened stays false.
    QTimer::singleShot(0, &m_editor, [&] {
        opened = m_editor.isVisible();
        m_editor.reject();
    });
    EXPECT_EQ(m_translator.translate("Rename", true, {}), QString("Rename"));
    // Runs the pending timer while the captured `opened` is still in scope.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

TEST_F(TranslateEditorTest, ADestroyedEditorIsNeverShown)
{
    // This uses its own translator, because the dialog installed for it is destroyed at the end of
    // the inner block.
    Translator translator;
    translator.setLanguageIsEnglish(false);
    translator.setTranslatorMode(true);
    {
        TFormTranslate editor;
        installTranslationPrompt(&editor, translator);
    }
    // With the prompt's dialog gone, the lookup returns the text untranslated and the mode stays
    // on, unlike after Button1.
    EXPECT_EQ(translator.translate("New folder", true, {}), QString("New folder"));
    EXPECT_TRUE(translator.translatorMode());
}

TEST_F(TranslateEditorTest, CaptionsAreTranslatedAndFitInEitherLanguage)
{
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        TFormTranslate editor;
        // Checks and captures the dialog inside prompt's loop, then rejects it so that prompt
        // returns.
        QTimer::singleShot(0, &editor, [&] {
            expectTextsFit(editor);
            saveScreenshot(editor, "translate", language);
            editor.reject();
        });
        // A long original with a place, so the captions must fit next to a wrapped original.
        editor.prompt("We hope you enjoy working with Telvaris Photo Manager and look forward to your input",
                      "RichEdit1");
        if (language == Language::Portuguese) {
            EXPECT_EQ(editor.findChild<QPushButton*>("Button1")->text(), QString("Não traduzir mais"));
        }
    }
    // This fixture has no TearDown, so the application language is set back to English here for
    // the tests that follow.
    showLanguage(appTranslator(), Language::English);
}

} // namespace
} // namespace telvaris
