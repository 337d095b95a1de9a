// The walk's rule for each kind of control, the order of the windows and the applied
// language, on a small window of every kind with a dictionary of its own.

#include "LanguageSwitch.h"
#include "Translator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>

namespace telvaris {
namespace {

// Each English line is followed by its Portuguese line, separated by CR LF. The last pair's
// Portuguese text is much longer, which the wrapping check relies on.
const char Pairs[] =
    "Window\r\nJanela\r\nOpen\r\nAbrir\r\nCheck\r\nVerificar\r\nGroup\r\nGrupo\r\nItem one\r\nItem um\r\n"
    "Alone\r\nSozinho\r\nFirst line\r\nPrimeira linha\r\nSecond line\r\nSegunda linha\r\nEdited\r\nEditado\r\n"
    "Menu\r\nMenu PT\r\nEntry\r\nEntrada\r\nRed\r\nVermelho\r\nBlue\r\nAzul\r\nTitle\r\nTitulo\r\nPage\r\nPagina\r\n"
    "Caption\r\nLegenda\r\nPhoto name\r\nNome da foto\r\nNext photo\r\nFoto seguinte\r\n"
    "Save all the photos\r\nGuardar todas as fotografias do catalogo\r\n";

// A window holding one control of every kind the walk knows, with English texts.
struct Form {
    // The controls below are all children of this window, so they are deleted with it.
    QWidget window;
    Form()
    {
        window.setObjectName("FormTest");
        window.setWindowTitle("Window");
        // Names the object and returns the same typed pointer, so a call can be chained on it, as
        // with the tooltips and items below.
        auto add = [this]<typename T>(T* made, const char* name) {
            made->setObjectName(QLatin1String(name));
            return made;
        };
        auto* button = add(new QPushButton("Open", &window), "ButtonOpen");
        // A tooltip is translated as well as the caption.
        button->setToolTip("Next photo");
        add(new QCheckBox("Check", &window), "CheckBox1");
        auto* group = add(new QGroupBox("Group", &window), "RadioGroup1");
        add(new QRadioButton("Item one", group), "RadioItem");
        // A radio button outside a group keeps its text, even though the dictionary has a
        // translation for it.
        add(new QRadioButton("Alone", &window), "RadioAlone");
        auto* rich = add(new QTextEdit(&window), "RichEdit1");
        rich->setPlainText("First line\nSecond line");
        // Read-only rich text is translated; the editable one below keeps what was typed.
        rich->setReadOnly(true);
        auto* editable = add(new QTextEdit(&window), "MemoTyped");
        editable->setPlainText("Edited");
        auto* memo = add(new QPlainTextEdit(&window), "Memo1");
        memo->setPlainText("First line\nSecond line");
        memo->setReadOnly(true);
        // An edit keeps its text but has its tooltip translated.
        add(new QLineEdit("Open", &window), "Edit1")->setToolTip("Next photo");
        auto* tagged = add(new QListWidget(&window), "ListTagged");
        tagged->addItems({"Red", "Blue"});
        // Tag 1 marks a list whose items are translated; the untagged list below holds data and
        // keeps its items.
        tagged->setProperty("Tag", 1);
        add(new QListWidget(&window), "ListData")->addItems({"Red", "Blue"});
        auto* combo = add(new QComboBox(&window), "ComboTagged");
        combo->addItems({"Red", "Blue"});
        combo->setProperty("Tag", 1);
        add(new QComboBox(&window), "ComboData")->addItems({"Red", "Blue"});
        auto* grid = add(new QTableWidget(0, 2, &window), "DBGrid1");
        grid->setHorizontalHeaderLabels({"Title", "Caption"});
        auto* tabs = add(new QTabWidget(&window), "PageControl1");
        tabs->addTab(add(new QWidget, "TabSheet1"), "Page");
        add(new QLabel("Caption", &window), "Label1");
        // A label marked with DataAwareProperty shows data and keeps its text.
        add(new QLabel("Photo name", &window), "LabelPhoto")->setProperty(DataAwareProperty, true);
        auto* menu = add(new QMenu("Menu", &window), "MenuFile");
        // QAction is a QObject, so add can name it too and findChild can find it.
        add(menu->addAction("Entry"), "EntryAction");
    }
    template <typename T>
    T* get(const char* name) { return window.findChild<T*>(QLatin1String(name)); }
};

class LanguageSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        Translator& translator = appTranslator();
        // The translator is shared by the whole program, so its flags are set here and reset in
        // TearDown.
        translator.dictionary().parse(QByteArray(Pairs));
        // With the translator not allowed, a missing text is not asked for.
        translator.setTranslatorAllowed(false);
        translator.setLanguageIsEnglish(true);
        translator.setAppliedLanguage("English");
    }
    void TearDown() override
    {
        Translator& translator = appTranslator();
        // The hook captures this fixture, so it is cleared before the fixture is destroyed.
        translator.setPromptHook({});
        translator.setTranslatorAllowed(false);
        translator.setTranslatorMode(false);
        translator.setLanguageIsEnglish(true);
        translator.setAppliedLanguage("English");
    }
    // Records each prompt's text and context, answering none of them.
    void recordPrompts()
    {
        appTranslator().setTranslatorAllowed(true);
        // Each prompt is recorded as "text|context". The answer is Dismissed with no text, so
        // nothing gets translated from it.
        appTranslator().setPromptHook([this](const QString& core, const QString& context) {
            m_prompts << core + u'|' + context;
            return TranslationPrompt{TranslationPrompt::Outcome::Dismissed, {}};
        });
    }
    QStringList m_prompts;
};

using Text = std::function<QString(Form&)>;

// One control's text, read through the getter, with its expected value in each language.
struct RuleCase {
    const char* what;
    Text text;
    const char* english;
    const char* portuguese;
};

TEST_F(LanguageSwitchTest, EachKindOfControlByItsRuleAndBackToEnglish)
{
    // Some entries expect the English text even in Portuguese: the lone radio button, typed text,
    // an edit's own text, untagged lists, and the data label.
    const RuleCase cases[] = {
        {"window title", [](Form& f) { return f.window.windowTitle(); }, "Window", "Janela"},
        {"button", [](Form& f) { return f.get<QPushButton>("ButtonOpen")->text(); }, "Open", "Abrir"},
        {"button hint", [](Form& f) { return f.get<QPushButton>("ButtonOpen")->toolTip(); }, "Next photo", "Foto seguinte"},
        {"check box", [](Form& f) { return f.get<QCheckBox>("CheckBox1")->text(); }, "Check", "Verificar"},
        {"radio group", [](Form& f) { return f.get<QGroupBox>("RadioGroup1")->title(); }, "Group", "Grupo"},
        {"radio group item", [](Form& f) { return f.get<QRadioButton>("RadioItem")->text(); }, "Item one", "Item um"},
        {"radio button alone", [](Form& f) { return f.get<QRadioButton>("RadioAlone")->text(); }, "Alone", "Alone"},
        {"rich text", [](Form& f) { return f.get<QTextEdit>("RichEdit1")->toPlainText(); },
         "First line\nSecond line", "Primeira linha\nSegunda linha"},
        {"what the user typed", [](Form& f) { return f.get<QTextEdit>("MemoTyped")->toPlainText(); }, "Edited", "Edited"},
        {"memo", [](Form& f) { return f.get<QPlainTextEdit>("Memo1")->toPlainText(); },
         "First line\nSecond line", "Primeira linha\nSegunda linha"},
        {"edit", [](Form& f) { return f.get<QLineEdit>("Edit1")->text(); }, "Open", "Open"},
        {"edit's hint", [](Form& f) { return f.get<QLineEdit>("Edit1")->toolTip(); }, "Next photo", "Foto seguinte"},
        {"list box with Tag 1", [](Form& f) { return f.get<QListWidget>("ListTagged")->item(1)->text(); }, "Blue", "Azul"},
        {"list box of data", [](Form& f) { return f.get<QListWidget>("ListData")->item(1)->text(); }, "Blue", "Blue"},
        {"combo box with Tag 1", [](Form& f) { return f.get<QComboBox>("ComboTagged")->itemText(1); }, "Blue", "Azul"},
        {"combo box of data", [](Form& f) { return f.get<QComboBox>("ComboData")->itemText(1); }, "Blue", "Blue"},
        {"grid column title",
         [](Form& f) { return f.get<QTableWidget>("DBGrid1")->horizontalHeaderItem(1)->text(); }, "Caption", "Legenda"},
        {"tab sheet", [](Form& f) { return f.get<QTabWidget>("PageControl1")->tabText(0); }, "Page", "Pagina"},
        {"label", [](Form& f) { return f.get<QLabel>("Label1")->text(); }, "Caption", "Legenda"},
        {"label showing data", [](Form& f) { return f.get<QLabel>("LabelPhoto")->text(); }, "Photo name", "Photo name"},
        {"menu", [](Form& f) { return f.get<QMenu>("MenuFile")->title(); }, "Menu", "Menu PT"},
        {"menu item", [](Form& f) { return f.get<QAction>("EntryAction")->text(); }, "Entry", "Entrada"},
    };
    Form form;
    ApplyLanguage("Portuguese", {&form.window});
    for (const RuleCase& c : cases)
        EXPECT_EQ(c.text(form), QString::fromUtf8(c.portuguese)) << c.what;
    // Switching back restores every English text, including the ones that were translated.
    ApplyLanguage("English", {&form.window});
    for (const RuleCase& c : cases)
        EXPECT_EQ(c.text(form), QString::fromUtf8(c.english)) << c.what;
}

// The context the maintainer sees is the control's name, or nothing for menus and items.
TEST_F(LanguageSwitchTest, AMissingTextIsAskedForWithItsControlsName)
{
    QWidget window;
    window.setObjectName("FormTest");
    auto* button = new QPushButton("Missing button", &window);
    button->setObjectName("Button9");
    auto* menu = new QMenu("Missing menu", &window);
    menu->addAction("Missing entry");
    auto* tags = new QComboBox(&window);
    tags->setObjectName("ComboTagged");
    tags->setProperty("Tag", 1);
    tags->addItem("Missing item");
    recordPrompts();
    ApplyLanguage("Portuguese", {&window});
    // The button's prompt carries its object name. The menu, its action, and even the item of the
    // named combo carry an empty context.
    EXPECT_EQ(m_prompts, QStringList({"Missing button|Button9", "Missing menu|", "Missing entry|", "Missing item|"}));
}

TEST_F(LanguageSwitchTest, RichTextLinesGoLastToFirstAndKeepTheirAlignment)
{
    QWidget window;
    QTextEdit& rich = *new QTextEdit(&window);
    rich.setObjectName("RichEdit1");
    rich.setReadOnly(true);
    rich.setPlainText("Line A\nLine B\nLine C");
    QTextCursor all(rich.document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
    QPlainTextEdit& memo = *new QPlainTextEdit(&window);
    memo.setObjectName("Memo1");
    memo.setReadOnly(true);
    memo.setPlainText("Line A\nLine B");
    recordPrompts();
    // Translator mode is set with English not applied, so every line missing from the dictionary
    // is asked for.
    appTranslator().setTranslatorMode(true);
    appTranslator().setLanguageIsEnglish(false);
    TranslateComponentTree(&window);
    // The rich text's lines are asked for from last to first; the plain memo's lines go first to
    // last.
    EXPECT_EQ(m_prompts, QStringList({"Line C|RichEdit1", "Line B|RichEdit1", "Line A|RichEdit1", "Line A|Memo1",
                                      "Line B|Memo1"}));

    appTranslator().dictionary().add("Line B", "Linha B");
    appTranslator().setTranslatorMode(false);
    TranslateComponentTree(&window);
    // Only the line with a dictionary entry changes; the others stay as they were.
    EXPECT_EQ(rich.toPlainText(), QString("Line A\nLinha B\nLine C"));
    // Every line keeps its centred alignment after its text is replaced.
    for (QTextBlock block = rich.document()->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << block.text().toStdString();
}

TEST_F(LanguageSwitchTest, ATaggedComboKeepsItsSelectionAndTellsNoHandler)
{
    Form form;
    auto* combo = form.get<QComboBox>("ComboTagged");
    combo->setCurrentIndex(1);
    int changes = 0;
    // Both signals are counted, so any handler call during the switch would show.
    QObject::connect(combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    QObject::connect(combo, &QComboBox::currentTextChanged, [&] { ++changes; });
    ApplyLanguage("Portuguese", {&form.window});
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->currentText(), QString("Azul"));
    ApplyLanguage("English", {&form.window});
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->currentText(), QString("Blue"));
    // The items were replaced in both directions without moving the selection or firing either
    // signal.
    EXPECT_EQ(changes, 0);

    // An editable box: its own text too.
    combo->setEditable(true);
    // The edit text differs from the selected item's, and it is translated on its own while the
    // index stays at 1.
    combo->setEditText("Red");
    ApplyLanguage("Portuguese", {&form.window});
    EXPECT_EQ(combo->currentText(), QString("Vermelho"));
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(LanguageSwitchTest, TheAppliedLanguageIsNotWalkedAgain)
{
    Form form;
    recordPrompts();
    // Set by hand to the Portuguese text, so a walk to English would change it back.
    form.get<QLabel>("Label1")->setText("Legenda");
    ApplyLanguage("English", {&form.window});
    EXPECT_EQ(form.get<QLabel>("Label1")->text(), QString("Legenda")) << "no walk";
    EXPECT_TRUE(m_prompts.isEmpty());
    // Even with no walk, the switch takes the translator mode from the permission recordPrompts
    // granted.
    EXPECT_TRUE(appTranslator().translatorMode()) << "the switch still copies the translator's permission";

    ApplyLanguage("Portuguese", {&form.window});
    EXPECT_EQ(appTranslator().appliedLanguage(), QString("Portuguese"));
    EXPECT_FALSE(appTranslator().languageIsEnglish());
    form.get<QPushButton>("ButtonOpen")->setText("Open");
    // Portuguese is already applied, so the English text set just before is left as it is.
    ApplyLanguage("Portuguese", {&form.window});
    EXPECT_EQ(form.get<QPushButton>("ButtonOpen")->text(), QString("Open")) << "no walk";
}

TEST_F(LanguageSwitchTest, ButtonsAndCheckBoxesWrapWhenTheirCaptionNoLongerFits)
{
    QWidget window;
    auto* button = new QPushButton("Save all the photos", &window);
    button->setObjectName("ButtonSave");
    // Four pixels more than the English caption needs, and a height that fits two lines; the
    // longer Portuguese caption no longer fits on one line.
    button->setGeometry(0, 0, button->sizeHint().width() + 4, 44);
    auto* check = new QCheckBox("Save all the photos", &window);
    check->setObjectName("CheckSave");
    check->setGeometry(0, 50, check->sizeHint().width() + 4, 44);
    // One in a layout grows with its text instead.
    auto* holder = new QWidget(&window);
    auto* row = new QVBoxLayout(holder);
    auto* laidOut = new QPushButton("Save all the photos", holder);
    row->addWidget(laidOut);

    ApplyLanguage("Portuguese", {&window});
    for (QAbstractButton* wrapped : {static_cast<QAbstractButton*>(button), static_cast<QAbstractButton*>(check)}) {
        const QStringList lines = wrapped->text().split(u'\n');
        EXPECT_GE(lines.size(), 2) << wrapped->objectName().toStdString();
        // Joining the lines with spaces gives back the translation, so wrapping only replaces
        // spaces with line breaks.
        EXPECT_EQ(lines.join(u' '), QString("Guardar todas as fotografias do catalogo"));
        // After wrapping, the caption fits within the control's fixed width.
        EXPECT_LE(wrapped->sizeHint().width(), wrapped->width()) << wrapped->objectName().toStdString();
    }
    EXPECT_EQ(laidOut->text(), QString("Guardar todas as fotografias do catalogo"));

    ApplyLanguage("English", {&window});
    EXPECT_EQ(button->text(), QString("Save all the photos"));
    EXPECT_EQ(check->text(), QString("Save all the photos"));
    // A caption set by the program after a switch is its own, not the wrapped one.
    ApplyLanguage("Portuguese", {&window});
    // A caption the program sets after a switch replaces the wrapped one; the next round trip
    // translates "Open" to "Abrir".
    button->setText("Open");
    ApplyLanguage("English", {&window});
    ApplyLanguage("Portuguese", {&window});
    EXPECT_EQ(button->text(), QString("Abrir"));
}

TEST_F(LanguageSwitchTest, WindowsGoInTheirFixedOrderAndEachIsWalkedOnce)
{
    // The expected prompts list these windows in reverse order, so the fixed walk starts at
    // TFormPhotoManager and ends at TFormPhotoManagerhelp.
    const char* const names[] = {"TFormPhotoManagerhelp", "TsplashScreenPhotos", "TFormMentorix", "TformProgression",
                                 "TFormNewUser", "TFormPhotosEmail", "TFormTakePicture", "TFormTranslate",
                                 "TFormPeople", "TFormPhotoManager"};
    std::vector<std::unique_ptr<QWidget>> windows;
    LanguageWindows registered;
    auto* other = new QWidget;
    other->setObjectName("TFormLater");
    other->setWindowTitle("Window other");
    // Registered first but not in the fixed order, so it is walked after all the named windows.
    registered.add(other);
    for (const char* name : names) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->setObjectName(QLatin1String(name));
        windows.back()->setWindowTitle(QStringLiteral("Window ") + QLatin1String(name));
        registered.add(windows.back().get());
    }
    // The progress window belongs to the main window, as the program makes it.
    windows[3]->setParent(windows.back().get(), Qt::Window);
    registered.add(windows.back().get()); // twice: still once
    QStringList expected;
    for (auto it = std::rbegin(names); it != std::rend(names); ++it)
        expected << QStringLiteral("Window ") + QLatin1String(*it) + u'|' + QLatin1String(*it);
    expected << "Window other|TFormLater";

    recordPrompts();
    ApplyLanguage("Portuguese", registered.inOrder());
    EXPECT_EQ(m_prompts, expected);

    // Deleting a registered window removes it from the list, leaving the ten named ones.
    delete other;
    EXPECT_EQ(registered.inOrder().size(), 10) << "a closed window leaves the list";
    // The window is unparented before the vector frees the windows, so the main window does not
    // delete it as a child while its unique_ptr deletes it too.
    windows[3]->setParent(nullptr);
}

} // namespace
} // namespace telvaris
