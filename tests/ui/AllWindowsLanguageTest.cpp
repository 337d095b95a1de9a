// The whole program in both languages: every window and page it makes, switched by its own
// controls, with the dictionary it ships.

#include "ExtraSettings.h"
#include "ProgramTestSupport.h"
#include "TFormPhotosEmail.h"
#include "SettingsFile.h"
#include "TFormPhotoManager.h"
#include "TFormPhotoManagerhelp.h"
#include "ui_TFormPhotoManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace telvaris {
namespace {

// One text a user can see, and where.
struct ShownText {
    // Checks the language switch across every window the program creates. All texts of every
    // top-level window, hidden pages included, are gathered into a keyed map, and listings taken
    // in English, in Portuguese and back in English are compared. Each text is also looked up in
    // the shipped dictionary in both directions. placeOf says where a text sits,
    // sameInBothLanguages and ownedByQt drop texts that need no entry, and differences compares
    // two listings key by key. The fixture loads the dictionary and writes default settings; other
    // tests cover each language control, the help menu and a missing or damaged dictionary.
    QString where;
    QString text;
};

QString placeOf(const QObject* object)
{
    // Builds a slash-joined path from the window down to the object, naming each by its object
    // name or, when that is empty, its class name. It stops at the first ancestor that is a
    // window, so the path starts at that window.
    QStringList names;
    for (const QObject* o = object; o; o = o->parent()) {
        names.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
        if (const auto* widget = qobject_cast<const QWidget*>(o); widget && widget->isWindow())
            break;
    }
    return names.join(u'/');
}

// Names of products, versions and addresses read the same in both languages.
bool sameInBothLanguages(const QString& text)
{
    // Built once; these exact texts are kept out of the listings.
    static const QStringList names = {"http://localhost", "http://127.0.0.1", "English", QString::fromUtf8("Português")};
    if (names.contains(text) || text.startsWith(QLatin1String("Qt ")) || text.startsWith(QLatin1String("lib"))
        || text.startsWith(QLatin1String("SQLite,")) || text.startsWith(QLatin1String("Telvaris Photo Manager ")))
        return true;
    // Numbers, symbols and the navigators' arrows have no words to translate.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) || text == QLatin1String("x");
}

// Messages and Qt's own controls: their texts come from TranslateText as they are made,
// or from Qt's catalogue and the locale (a calendar's months).
bool ownedByQt(const QObject* object)
{
    // True when the object or any ancestor is a message box or a calendar.
    for (const QObject* o = object; o; o = o->parent())
        if (qobject_cast<const QMessageBox*>(o) || qobject_cast<const QCalendarWidget*>(o))
            return true;
    return false;
}

using ShownTexts = QMap<QString, ShownText>;

// Every text of every window of the program, whether its page is showing or not: captions,
// titles, hints, tabs, menus, read-only text, tagged items and column titles. Keyed by the
// control and the text's place in it, so that two listings can be compared.
ShownTexts shownTexts()
{
    ShownTexts texts;
    auto add = [&texts](const QObject* object, QString text) {
        // A caption broken over lines is one text.
        text.replace(u'\n', u' ');
        text = text.trimmed();
        // The key starts with the object's address, so two listings taken from the same live
        // objects share keys.
        const QString key = QString::number(quintptr(object), 16) + u'#';
        // place is the number of texts already kept for this object, so its first kept text is #0
        // and the next #1. Listings made by the same sequence of add calls get matching keys.
        int place = 0;
        while (texts.contains(key + QString::number(place)))
            ++place;
        // Empty, rich and language-neutral texts are dropped after the place is chosen, so they
        // take no slot.
        if (!text.isEmpty() && !Qt::mightBeRichText(text) && !sameInBothLanguages(text))
            texts.insert(key + QString::number(place), {placeOf(object), text});
    };
    // A window parented to another is both a top-level widget and one of its parent's children;
    // seen stops its texts from being listed twice.
    QSet<const QObject*> seen;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QList<QObject*> objects = {window};
        for (QObject* child : window->findChildren<QObject*>())
            objects.append(child);
        for (const QObject* object : objects) {
            // Objects with DataAwareProperty set, and Qt's own dialogs, are skipped along with
            // everything under them in the walk.
            if (seen.contains(object) || object->property(DataAwareProperty).toBool() || ownedByQt(object))
                continue;
            seen.insert(object);
            if (const auto* menu = qobject_cast<const QMenu*>(object)) {
                add(menu, menu->title());
                continue;
            }
            if (const auto* action = qobject_cast<const QAction*>(object)) {
                // An action that opens a submenu is skipped, since that submenu is itself a child
                // and lists its own title.
                if (!action->menu())
                    add(action, action->text());
                continue;
            }
            const auto* widget = qobject_cast<const QWidget*>(object);
            if (!widget)
                continue;
            if (widget->isWindow())
                add(widget, widget->windowTitle());
            add(widget, widget->toolTip());
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                add(button, button->text());
            } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
                add(group, group->title());
            } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
                add(label, label->text());
            } else if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
                // Each tab's caption is keyed by its page widget, so captions of one tab bar stay
                // distinct.
                for (int i = 0; i < tabs->count(); ++i)
                    add(tabs->widget(i), tabs->tabText(i));
            } else if (const auto* rich = qobject_cast<const QTextEdit*>(widget); rich && rich->isReadOnly()) {
                // Read-only text is listed line by line, each line taking its own place.
                for (const QString& line : rich->toPlainText().split(u'\n'))
                    add(rich, line);
            } else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget); memo && memo->isReadOnly()) {
                for (const QString& line : memo->toPlainText().split(u'\n'))
                    add(memo, line);
            } else if (const auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->property("Tag").toInt() == 1) {
                for (int i = 0; i < combo->count(); ++i)
                    add(combo, combo->itemText(i));
            } else if (const auto* list = qobject_cast<const QListWidget*>(widget); list && list->property("Tag").toInt() == 1) {
                for (int i = 0; i < list->count(); ++i)
                    add(list, list->item(i)->text());
            } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
                // Only the horizontal header of a table or tree view is read, and only while it is
                // visible.
                const QHeaderView* header = qobject_cast<const QTableView*>(view) ? static_cast<const QTableView*>(view)->horizontalHeader()
                                            : qobject_cast<const QTreeView*>(view) ? static_cast<const QTreeView*>(view)->header()
                                                                                   : nullptr;
                for (int i = 0; header && !header->isHidden() && i < view->model()->columnCount(); ++i)
                    add(view, view->model()->headerData(i, Qt::Horizontal).toString());
            }
        }
    }
    return texts;
}

// Items of boxes the switch leaves alone (no Tag 1) that the dictionary translates: a box of
// the program's own choices that lacks its tag shows them in English whatever the language.
QList<ShownText> untaggedItemsWithPortuguese(const Dictionary& dictionary)
{
    QList<ShownText> items;
    auto check = [&](const QWidget* box, const QString& item) {
        // An item counts only when the dictionary gives a Portuguese text different from the
        // trimmed item; an item that translates to itself passes.
        const std::optional<QString> portuguese = dictionary.portugueseFor(item.trimmed());
        if (portuguese && *portuguese != item.trimmed())
            items.append({placeOf(box), item});
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The tag and ownership tests sit in the loop condition, so a tagged or Qt-owned box is
        // skipped before any item is read.
        for (const QComboBox* combo : window->findChildren<QComboBox*>())
            for (int i = 0; combo->property("Tag").toInt() != 1 && !ownedByQt(combo) && i < combo->count(); ++i)
                check(combo, combo->itemText(i));
        for (const QListWidget* list : window->findChildren<QListWidget*>())
            for (int i = 0; list->property("Tag").toInt() != 1 && !ownedByQt(list) && i < list->count(); ++i)
                check(list, list->item(i)->text());
    }
    return items;
}

// The texts of `after` that differ from those of `before`, and those only one of them has.
QStringList differences(const ShownTexts& before, const ShownTexts& after)
{
    QStringList changed;
    // Keys missing from after are reported as gone and keys with another text as changed; the
    // second loop adds keys only after has.
    for (auto it = before.begin(); it != before.end(); ++it) {
        const auto other = after.find(it.key());
        if (other == after.end())
            changed << it->where + QStringLiteral(": ") + it->text + QStringLiteral(" -> (gone)");
        else if (other->text != it->text)
            changed << it->where + QStringLiteral(": ") + it->text + QStringLiteral(" -> ") + other->text;
    }
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            changed << it->where + QStringLiteral(": (new) ") + it->text;
    return changed;
}

QString listed(const QList<ShownText>& texts)
{
    QString list;
    // Formats texts one per indented line, for failure messages.
    for (const ShownText& shown : texts)
        list += QStringLiteral("\n  ") + shown.where + QStringLiteral(": ") + shown.text;
    return list;
}

class AllWindowsLanguageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dictionary and translator are shared by the whole process, so each test loads the
        // shipped dictionary and resets the translator to English before starting the program.
        Translator& translator = appTranslator();
        ASSERT_TRUE(translator.dictionary().load(QStringLiteral(TELVARIS_SOURCE_DIR "/data/inglPort.tra")));
        translator.setTranslatorAllowed(false);
        translator.setLanguageIsEnglish(true);
        translator.setAppliedLanguage(QStringLiteral("English"));
        ASSERT_TRUE(QDir().mkpath(home()));
        QString error;
        // A default settings file in the temporary home, so the program starts from default
        // settings.
        ASSERT_TRUE(writeSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), defaultSettings(home()), &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        if (running.program) {
            running.program->switchLanguage(QStringLiteral("English"));
            running.program->mainWindow().close();
        }
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }
    void start()
    {
        running = startProgram(home(), "BitBtn3");
        ASSERT_TRUE(running.program);
    }
    TFormPhotoManager& mainWindow() { return running.program->mainWindow(); }
    // The help window's walkthrough buttons and the "About" page, for a person to look at.
    void saveShots(Language language)
    {
        TFormPhotoManagerhelp& help = running.program->helpWindow();
        // The help window is shown on its walkthrough page, over the main window.
        help.showPage(TFormPhotoManagerhelp::WizardsPage, &mainWindow());
        QApplication::processEvents();
        saveScreenshot(help, QStringLiteral("help-wizards-program"), language);
        help.hide();
        // About switches the main window to the About page, which is shot before the language
        // subpage.
        mainWindow().ui().About1->trigger();
        QApplication::processEvents();
        saveScreenshot(*mainWindow().ui().PageControl1, QStringLiteral("setup-about"), language);
        mainWindow().ui().PageControlHelp->setCurrentWidget(mainWindow().ui().TabSheetSubSetup);
        QApplication::processEvents();
        saveScreenshot(*mainWindow().ui().PageControl1, QStringLiteral("setup-language"), language);
    }
    QString home() const { return m_temp.filePath(QStringLiteral("home")); }

    QTemporaryDir m_temp;
    RunningProgram running;
};

// Lists every text a user can see without its dictionary entry: in English, texts with no
// Portuguese; in Portuguese, texts that have no English, which are those the switch left.
TEST_F(AllWindowsLanguageTest, EveryShownTextHasItsEntryInBothDirections)
{
    start();
    const Dictionary& dictionary = appTranslator().dictionary();
    QList<ShownText> missing;
    // In English every listed text, hidden pages included, must have a Portuguese entry.
    for (const ShownText& shown : shownTexts())
        if (!dictionary.portugueseFor(shown.text))
            missing.append(shown);
    EXPECT_TRUE(missing.isEmpty()) << "without Portuguese:" << listed(missing).toStdString();

    // Image5 is the Portuguese flag, as EveryLanguageControlSwitchesAndTheOthersFollow shows.
    mainWindow().Image5Click();
    missing.clear();
    // In Portuguese, a text without an English entry is either an English text the switch left or
    // a translation missing from the dictionary.
    for (const ShownText& shown : shownTexts())
        if (!dictionary.englishFor(shown.text))
            missing.append(shown);
    EXPECT_TRUE(missing.isEmpty()) << "left in English or without English:" << listed(missing).toStdString();
    const QList<ShownText> untagged = untaggedItemsWithPortuguese(dictionary);
    EXPECT_TRUE(untagged.isEmpty()) << "items of a box without Tag 1, left in English:" << listed(untagged).toStdString();
}

TEST_F(AllWindowsLanguageTest, PortugueseAndBackRestoresEveryEnglishText)
{
    start();
    const ShownTexts english = shownTexts();
    // Over 300 texts, so a listing that missed most windows fails here.
    ASSERT_GT(english.size(), 300);
    mainWindow().Image5Click();
    EXPECT_EQ(mainWindow().ui().PageControl1->tabText(0), QStringLiteral("Importar"));
    EXPECT_EQ(running.program->helpWindow().windowTitle(), QStringLiteral("Ajuda do Photo Manager"));
    EXPECT_GT(differences(english, shownTexts()).size(), 300) << "most texts are in Portuguese now";
    saveShots(Language::Portuguese);
    // Image6, the English flag, switches back.
    mainWindow().Image6Click();
    saveShots(Language::English);
    // Every key must return to its English text, with none gone or new.
    const QStringList changed = differences(english, shownTexts());
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
}

// Each of the language controls brings every window into its language; the radio buttons
// and LanguageIsEnglish follow whichever was used.
TEST_F(AllWindowsLanguageTest, EveryLanguageControlSwitchesAndTheOthersFollow)
{
    start();
    Ui::TFormPhotoManager& ui = mainWindow().ui();
    auto* englishFlag = ui.TabSheetSubSetup->findChild<QLabel*>(QStringLiteral("Image6"));
    auto* portugueseFlag = ui.TabSheetSubSetup->findChild<QLabel*>(QStringLiteral("Image5"));
    ASSERT_TRUE(englishFlag && portugueseFlag);
    // The English flag must show an image.
    EXPECT_FALSE(englishFlag->pixmap().isNull());
    ui.PageControl1->setCurrentWidget(ui.TabSheetSetupPrincipal);
    ui.PageControlHelp->setCurrentWidget(ui.TabSheetSubSetup);
    QApplication::processEvents();

    // The uses alternate Portuguese and English, so each one changes the language from the other
    // rather than confirming the current one.
    const struct {
        const char* control;
        std::function<void()> use;
        bool english;
    } uses[] = {
        {"Portuguese flag", [&] { QTest::mouseClick(portugueseFlag, Qt::LeftButton); }, false},
        {"English flag", [&] { QTest::mouseClick(englishFlag, Qt::LeftButton); }, true},
        {"Portuguese radio button", [&] { QTest::mouseClick(ui.RadioButtonPortuguese, Qt::LeftButton); }, false},
        {"English radio button, by the keyboard",
         [&] {
             ui.RadioButtonEnglish->setFocus();
             QTest::keyClick(ui.RadioButtonEnglish, Qt::Key_Space);
         },
         true},
        {"menu Portuguese", [&] { ui.Portugus1->trigger(); }, false},
        {"menu English", [&] { ui.English1->trigger(); }, true},
    };
    for (const auto& use : uses) {
        use.use();
        QApplication::processEvents();
        EXPECT_EQ(appTranslator().appliedLanguage(), use.english ? QStringLiteral("English") : QStringLiteral("Portuguese"))
            << use.control;
        EXPECT_EQ(appTranslator().languageIsEnglish(), use.english) << use.control;
        EXPECT_EQ(ui.RadioButtonEnglish->isChecked(), use.english) << use.control;
        EXPECT_EQ(ui.RadioButtonPortuguese->isChecked(), !use.english) << use.control;
        EXPECT_EQ(ui.PageControl1->tabText(0), use.english ? QStringLiteral("Import") : QStringLiteral("Importar"))
            << use.control;
    }
}

// Help > Wizards and Main show the help window's pages, About the "About" page; the links of
// the help window and of that page write to the maker's address of the extra settings file.
TEST_F(AllWindowsLanguageTest, TheHelpMenuShowsItsPagesAndBothLinksWriteToTheMaker)
{
    ExtraSettings extra;
    // Written before start() so the extra settings file is in place when the program starts.
    extra.setValue(QStringLiteral("maker.email"), QStringLiteral("maker@example.org"));
    QString error;
    ASSERT_TRUE(extra.write(home() + QStringLiteral("/TelvarisExtra.ini"), &error)) << error.toStdString();
    start();
    Ui::TFormPhotoManager& ui = mainWindow().ui();
    TFormPhotoManagerhelp& help = running.program->helpWindow();
    auto* helpPages = help.findChild<QTabWidget*>(QStringLiteral("PageControlHelpAndWizards"));
    // N7 opens the help window on its second page, the walkthroughs; Main1 opens the first.
    ui.N7->trigger();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(helpPages->currentIndex(), 1);
    EXPECT_GT(help.wizardsPage()->findChildren<QPushButton*>().size(), 5) << "a button per walkthrough";
    help.hide();
    ui.Main1->trigger();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(helpPages->currentIndex(), 0);
    ui.About1->trigger();
    EXPECT_EQ(ui.PageControl1->currentWidget(), ui.TabSheetSetupPrincipal);
    EXPECT_EQ(ui.PageControlHelp->currentWidget(), ui.TabSheetSetupAbout);
    QApplication::processEvents();
    QWidget* email = nullptr;
    // The email window is found among the top-level windows by object name; if several match, the
    // last wins.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("TFormPhotosEmail"))
            email = window;
    ASSERT_NE(email, nullptr);
    auto& composer = static_cast<TFormPhotosEmail*>(email)->composer();

    // Both pages use the object name Label8. Each is clicked in turn and must open the email
    // window with one recipient, the maker's address and name, and the fixed subject.
    for (QLabel* link : {ui.TabSheetSetupAbout->findChild<QLabel*>(QStringLiteral("Label8")), help.findChild<QLabel*>(QStringLiteral("Label8"))}) {
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(email->isVisible());
        ASSERT_EQ(composer.recipients.size(), 1);
        EXPECT_EQ(composer.recipients[0].address, QStringLiteral("maker@example.org"));
        EXPECT_EQ(composer.recipients[0].name, QStringLiteral("Telvaris Photo Master"));
        EXPECT_EQ(composer.subject, QStringLiteral("About Telvaris Photo Manager"));
        email->close();
        QApplication::processEvents();
    }
}

// A dictionary that cannot be read, or holds nothing but noise, leaves every text in English
// and the program working.
TEST_F(AllWindowsLanguageTest, ADamagedOrMissingDictionaryLeavesEnglish)
{
    QByteArray noise;
    // 4096 varied bytes, written as a dictionary file that does not follow its format.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919) % 256));
    const QString damaged = m_temp.filePath(QStringLiteral("damaged.tra"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
    file.close();
    // A path that does not exist, then the damaged file. load's result is left unchecked; the test
    // judges only what the program shows.
    for (const QString& path : {m_temp.filePath(QStringLiteral("missing.tra")), damaged}) {
        appTranslator().dictionary().load(path);
        start();
        const ShownTexts english = shownTexts();
        mainWindow().Image5Click();
        // The applied language changes even though no text can be translated.
        EXPECT_EQ(appTranslator().appliedLanguage(), QStringLiteral("Portuguese"));
        const QStringList changed = differences(english, shownTexts());
        EXPECT_TRUE(changed.isEmpty()) << path.toStdString() << changed.join(u'\n').toStdString();
        mainWindow().Image6Click();
        mainWindow().ui().PageControl1->setCurrentWidget(mainWindow().ui().TabSheetSetupPrincipal);
        EXPECT_TRUE(mainWindow().close());
        // Reset so the next pass's start() makes a new program with the next dictionary, and
        // TearDown finds no program to close.
        running = {};
    }
}

} // namespace
} // namespace telvaris
