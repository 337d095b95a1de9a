// The main window's skeleton: every page and menu entry with its caption, the anchored
// layout at the smallest size, enlarging the views, and the refused close.

#include "LanguageSwitch.h"
#include "TFormPhotoManager.h"
#include "WidgetTestSupport.h"
#include "ui_TFormPhotoManager.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Checks the main window's widget tree without a running program, building a fresh
// TFormPhotoManager in each test. Pages are found by object name and their captions read from the
// owning tab widget, and menus are matched by title and flattened into caption lists. Actions,
// buttons and close requests are driven directly on the window. Hooks such as setResultCountSource
// and setCloseHandler replace the window's own sources so that enablement and closing can be
// steered. The translator is shared: tests that depend on a language set it first, and the layout
// test sets English again at its end. captionOfPage returns a marker text rather than failing when
// a page is missing, so the mismatch shows up in the expectation's message.
QString captionOfPage(const TFormPhotoManager& window, const char* pageName)
{
    const auto* page = window.findChild<QWidget*>(QLatin1String(pageName));
    if (!page)
        return QStringLiteral("<no page %1>").arg(QLatin1String(pageName));
    // A page sits in the tab widget's stack, whose parent is the tab widget.
    const auto* tabs = qobject_cast<const QTabWidget*>(page->parentWidget()->parentWidget());
    return tabs ? tabs->tabText(tabs->indexOf(const_cast<QWidget*>(page))) : QStringLiteral("<not a page>");
}

// The entries of a menu as captions, "-" for separators, "Caption >" for sub-menus.
QStringList entriesOf(const QMenu* menu)
{
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->menu() ? action->text() + QStringLiteral(" >") : action->text());
    return entries;
}

// Searches every QMenu below owner, including sub-menus and the photo pop-up, and returns the
// first whose title matches, or nullptr. If two menus share a title, the first one found wins, so
// the titles used in these tests are expected to be unique.
const QMenu* menuTitled(const QWidget& owner, const QString& title)
{
    for (const QMenu* menu : owner.findChildren<QMenu*>())
        if (menu->title() == title)
            return menu;
    return nullptr;
}

TEST(MainWindow, EveryPageHasItsNameAndCaption)
{
    TFormPhotoManager window;
    // Pairs each object name with its expected tab caption. Several captions repeat across
    // different tab widgets (Links, List, Setup, Help, Folders, Albums), so pages are looked up by
    // name, not by caption.
    const struct {
        const char* page;
        const char* caption;
    } pages[] = {
        {"TabSheetImport", "Import"}, {"TabSheetSearch", "Search"}, {"TabSheetPhotoData", "Photo"},
        {"TabSheetLinks", "Links"}, {"TabSheetTelvaris", "Internet"}, {"TabSheetSetupPrincipal", "Setup"},
        {"TabSheetFolders", "Folders"}, {"TabSheetTree", "Tree"}, {"TabSheetList", "List"},
        {"TabSheetSearchLinks", "Links"}, {"TabSheetSizesTypes", "Sizes, Types"}, {"TabSheetDate", "Date"},
        {"TabSheetEmailed", "E-mailed"}, {"TabSheetBasic", "Basic"}, {"TabSheetOperations", "Operations"},
        {"TabSheetMoreOperations", "More operations"}, {"TabSheetQuality", "Quality"}, {"TabSheetEvent", "Event"},
        {"TabSheetPeople", "People"}, {"TabSheetLinksList", "List"}, {"TabSheetServiceAlbums", "Albums"},
        {"TabSheetServiceEmail", "E-mail"}, {"TabSheetServiceFolders", "Folders"},
        {"TabSheetChangePassword", "Change Password"}, {"TabSheetHelp", "Help"}, {"TabSheetSubSetup", "Setup"},
        {"TabSheetSetupAbout", "About"}, {"TabSheet31", "Database backup"},
        {"TabSheetMentorix", "Help"}, {"TabSheetAll", "All"}, {"TabSheetOne", "One"}, {"TabSheetPrint", "Print"},
        {"TabSheetAlbums", "Albums"}, {"TabSheetSlideShow", "Slide show"}, {"TabSheetBrowse", "Browse"},
        {"TabSheetView1", "Complete"}, {"TabSheetViewRename", "Rename"}, {"TabSheetView2", "Small"},
        {"TabSheetView3", "Thumbnail"}, {"TabSheetView4", "Micro !"}, {"TabSheetListPhotos", "List"},
    };
    // The page name is streamed into each failure, so a wrong caption points at its page.
    for (const auto& page : pages)
        EXPECT_EQ(captionOfPage(window, page.page), QString::fromUtf8(page.caption)) << page.page;

    // Page order matters: the settings file keeps the active pages by index.
    Ui::TFormPhotoManager& ui = window.ui();
    EXPECT_EQ(ui.PageControl1->indexOf(ui.TabSheetSetupPrincipal), 5);
    EXPECT_EQ(ui.PageControlGridsPhotos->indexOf(ui.TabSheetListPhotos), 5);
    // South puts the views' tabs below the grids; the layout test later checks that the Max button
    // stays clear of that tab bar.
    EXPECT_EQ(ui.PageControlGridsPhotos->tabPosition(), QTabWidget::South);
    // The logged-in pages and the import panel start hidden, and the Max button starts with its
    // unenlarged caption.
    EXPECT_TRUE(ui.PageControlLoggedIn->isHidden());
    EXPECT_TRUE(ui.PanelImport->isHidden());
    EXPECT_EQ(ui.ButtonMaxMin->text(), QStringLiteral("Max"));
    EXPECT_EQ(ui.Button4->text(), QStringLiteral("You can pay us a visit at one of our clubs!"));
    // 780x580 is also the smaller of the two sizes the layout test grabs.
    EXPECT_EQ(window.minimumSize(), QSize(780, 580));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvaris Photo Manager"));
}

TEST(MainWindow, EveryMenuEntryInItsPlace)
{
    TFormPhotoManager window;
    // The bar is read from the menu bar's own actions, so its order is the on-screen order; the
    // menus below are found by title instead, which ignores their position.
    QStringList bar;
    for (const QAction* action : window.ui().MainMenu1->actions())
        bar << action->text();
    EXPECT_EQ(bar, QStringList({"File", "View", "Search", "Operations", "Preferences", "Help"}));

    // Maps each menu title to its entries in order. Import and Language are the sub-menus shown as
    // "Import >" and "Language >", so each one must also be found as a menu of its own.
    const struct {
        const char* menu;
        QStringList entries;
    } menus[] = {
        {"File", {"Import >", "Export Program and Data", "Backup", "-", "Exit"}},
        {"Import", {"From File", "From Folder", "From Drive", "-", "From Webcam", "-", "From received e-mails"}},
        {"View", {"Complete", "Rename", "Small", "Thumbnail", "Micro !", "List", "-", "Maximize"}},
        {"Search", {"Clear all search criteria", "-", "Folders", "Links", "Sizes, Types", "Date", "E-mailed", "-", "Wizard"}},
        {"Preferences", {"Language >", "Colors"}},
        {"Language", {"English", QString::fromUtf8("Português")}},
        {"Help", {"Main", "Wizards", "-", "About"}},
    };
    for (const auto& menu : menus) {
        const QMenu* found = menuTitled(window, QLatin1String(menu.menu));
        // ASSERT stops the test here because entriesOf dereferences the menu it is given.
        ASSERT_NE(found, nullptr) << menu.menu;
        EXPECT_EQ(entriesOf(found), menu.entries) << menu.menu;
    }

    const QStringList popup = {"Open", "Slide Show", "Show on the left", "-", "Save icon to file", "Copy >", "-",
                               "E-mail >", "Export Photo to Telvaris album", "Backup to Telvaris >", "-",
                               "Join to album", "Print", "-", "Remove"};
    EXPECT_EQ(entriesOf(window.popupMenuPhoto()), popup);
    // Copy, E-mail and Backup to Telvaris are the pop-up's sub-menus; asserting that they exist
    // first keeps the two entriesOf calls below from receiving nullptr.
    for (const char* sub : {"Copy", "E-mail", "Backup to Telvaris"})
        ASSERT_NE(menuTitled(window, QLatin1String(sub)), nullptr) << sub;
    EXPECT_EQ(entriesOf(menuTitled(window, QStringLiteral("Copy"))), QStringList({"To Clipboard", "To File"}));
    EXPECT_EQ(entriesOf(menuTitled(window, QStringLiteral("E-mail"))), QStringList({"This photo", "All photos"}));
}

TEST(MainWindow, MenusSwitchPages)
{
    TFormPhotoManager window;
    Ui::TFormPhotoManager& ui = window.ui();
    ui.ActionViewMicro->trigger();
    EXPECT_EQ(ui.PageControlGridsPhotos->currentWidget(), ui.TabSheetView4);
    ui.ActionSearchDate->trigger();
    EXPECT_EQ(ui.PageControl1->currentWidget(), ui.TabSheetSearch);
    EXPECT_EQ(ui.PageControlDirectories->currentWidget(), ui.TabSheetDate);
    ui.ActionOperations->trigger();
    EXPECT_EQ(ui.PageControl2->currentWidget(), ui.TabSheetOperations);
    // The second trigger, with Operations already current, moves on to More operations instead of
    // staying put.
    ui.ActionOperations->trigger();
    EXPECT_EQ(ui.PageControl2->currentWidget(), ui.TabSheetMoreOperations);
    ui.About1->trigger();
    EXPECT_EQ(ui.PageControlHelp->currentWidget(), ui.TabSheetSetupAbout);
    // About and Colors both land in PageControlHelp, on the About and Setup sub-pages
    // respectively.
    ui.ActionPreferencesColors->trigger();
    EXPECT_EQ(ui.PageControlHelp->currentWidget(), ui.TabSheetSubSetup);

    // A colour panel colours the window and selects its colour in the box.
    window.findChild<QPushButton*>(QStringLiteral("PanelColorTeal"))->click();
    // colorValue keeps red in the low byte: 0x808000 is red 0x00, green 0x80, blue 0x80, which is
    // the palette's QColor(0, 128, 128).
    EXPECT_EQ(window.colorValue(), 0x808000);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 128, 128));
    EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("ColorBox1"))->currentText(), QStringLiteral("Teal"));

    // The pop-up menu offers nothing while the search found nothing.
    int found = 0;
    // found is captured by reference, so changing it later changes what the window sees on the
    // next aboutToShow without installing a new source.
    window.setResultCountSource([&found] { return found; });
    // Emitting aboutToShow runs the menu's update without showing it; with zero results the first
    // entry, Open, is disabled.
    emit window.popupMenuPhoto()->aboutToShow();
    EXPECT_FALSE(window.popupMenuPhoto()->actions().first()->isEnabled());
    found = 3;
    // With results present and the Import page current, "Show on the left" becomes enabled.
    ui.PageControl1->setCurrentWidget(ui.TabSheetImport);
    emit window.popupMenuPhoto()->aboutToShow();
    EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("ShowOnTheLeft1"))->isEnabled());
    ui.PageControl1->setCurrentWidget(ui.TabSheetPhotoData);
    emit window.popupMenuPhoto()->aboutToShow();
    // "Show on the left" is pointless while the photo page shows beside the views.
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("ShowOnTheLeft1"))->isEnabled());
}

TEST(MainWindow, EnlargedViewsAreRestoredInsteadOfClosing)
{
    TFormPhotoManager window;
    Ui::TFormPhotoManager& ui = window.ui();
    int closeAsked = 0;
    // The handler counts its calls and always allows closing, so closeAsked shows whether a close
    // request got as far as the handler.
    window.setCloseHandler([&closeAsked] { return ++closeAsked > 0; });
    // Shown at a fixed size so that split holds the views' unenlarged geometry, to compare against
    // after restoring.
    window.resize(1029, 776);
    window.show();
    const QRect split = ui.PageControlGridsPhotos->geometry();

    ui.ButtonMaxMin->click();
    // Lets queued layout and visibility changes land before any geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(ui.ButtonMaxMin->text(), QStringLiteral("Med"));
    EXPECT_TRUE(ui.PageControl1->isHidden());
    EXPECT_TRUE(ui.PageControlTopLeft->isHidden());
    // Enlarged, the views and the scroll bar move to the top-left of the central area while both
    // left page controls hide.
    EXPECT_EQ(ui.PageControlGridsPhotos->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(ui.ScrollBar1->geometry().top(), 0);
    emit ui.MenuView->aboutToShow();
    // The View menu relabels its Maximize entry on aboutToShow to offer the way back.
    EXPECT_EQ(ui.ActionViewMaximize->text(), QStringLiteral("Split desktop"));

    // While the views are enlarged, a close request only restores the split layout: it is refused,
    // and the close handler is not even asked.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(closeAsked, 0);
    QApplication::processEvents();
    EXPECT_EQ(ui.ButtonMaxMin->text(), QStringLiteral("Max"));
    EXPECT_FALSE(ui.PageControl1->isHidden());
    // Back at its place, down to the bottom of the window.
    EXPECT_EQ(ui.PageControlGridsPhotos->geometry().topLeft(), split.topLeft());
    EXPECT_EQ(ui.PageControlGridsPhotos->geometry().bottom(), ui.centralWidget->rect().bottom());

    // Once the layout is split again, close reaches the handler, which allows it and counts
    // exactly one call.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closeAsked, 1);
}

// Every text the window shows has its Portuguese entry.
TEST(MainWindow, ColourBoxNamesTheWindowsColourHoweverItWasSet)
{
    // English is set before the window is built so the box's entries read in English; the starting
    // colour is shown as Money green.
    appTranslator().setLanguageIsEnglish(true);
    TFormPhotoManager window;
    auto* colorBox = window.findChild<QComboBox*>(QStringLiteral("ColorBox1"));
    ASSERT_NE(colorBox, nullptr);
    EXPECT_EQ(colorBox->currentText(), QStringLiteral("Money green"));
    // As the settings file sets it, as a colour panel sets it, and a colour the box lacks.
    window.setColorValue(0xF0CAA6);
    EXPECT_EQ(colorBox->currentText(), QStringLiteral("Sky blue"));
    window.findChild<QPushButton*>(QStringLiteral("PanelColorTeal"))->click();
    EXPECT_EQ(colorBox->currentText(), QStringLiteral("Teal"));
    EXPECT_EQ(window.colorValue(), 0x808000);
    // Zero matches no entry, so the box shows no selection (index -1) instead of keeping Teal.
    window.setColorValue(0);
    EXPECT_EQ(colorBox->currentIndex(), -1);
    // setCurrentIndex alone does not emit activated, which Qt raises only for user picks, so the
    // test emits it to make the window take Lime, 0x00FF00.
    colorBox->setCurrentIndex(colorBox->findText(QStringLiteral("Lime")));
    emit colorBox->activated(colorBox->currentIndex());
    EXPECT_EQ(window.colorValue(), 0x00FF00);
}

TEST(MainWindow, PhotoPagePictureOpensThePhotoMenuRightAligned)
{
    TFormPhotoManager window;
    // One result keeps the pop-up's entries enabled apart from the page-dependent one.
    window.setResultCountSource([] { return 1; });
    window.ui().PageControl1->setCurrentWidget(window.ui().TabSheetPhotoData);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* picture = window.ui().dbImagePhoto;
    // The click point is 5 pixels in from the picture's right edge, halfway down.
    const QPoint point(picture->width() - 5, picture->height() / 2);
    const QPoint pointer = picture->mapToGlobal(point);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, pointer);
    QCoreApplication::sendEvent(picture, &menuEvent);
    QMenu* menu = window.popupMenuPhoto();
    ASSERT_TRUE(menu->isVisible());
    // QRect::right() is left + width - 1, so adding one gives the x just past the menu: its right
    // edge lies at the pointer, and the menu opens to the left of it.
    EXPECT_EQ(menu->geometry().right() + 1, pointer.x());
    // The photo page shows already: "Show on the left" has nothing to do.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("ShowOnTheLeft1"))->isEnabled());
    // Closes the shown pop-up before the window goes out of scope.
    menu->close();
}

TEST(MainWindow, EveryTextHasItsPortuguese)
{
    showLanguage(appTranslator(), Language::English);
    TFormPhotoManager window;
    QStringList texts;
    // Gathers every caption a user can read: tab texts, button texts, group titles, labels, menu
    // titles and action texts.
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        texts << group->title();
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    for (const QMenu* menu : window.findChildren<QMenu*>())
        texts << menu->title();
    for (const QAction* action : window.findChildren<QAction*>())
        texts << action->text();
    for (const QComboBox* box : window.findChildren<QComboBox*>())
        for (int i = 0; box->property("Tag").toInt() == 1 && i < box->count(); ++i)
            texts << box->itemText(i);
    // The empty text and the local addresses read the same in either language.
    const QStringList sameInBothLanguages = {"", "http://localhost", "http://127.0.0.1"};
    for (const QString& text : texts) {
        bool number = false;
        // toInt's ok flag marks purely numeric texts, which need no translation.
        text.toInt(&number);
        // Numbers, the fixed entries and texts starting with '<' are skipped. Lookups use the
        // trimmed text, so padding such as leading spaces needs no dictionary entry of its own.
        if (!number && !sameInBothLanguages.contains(text.trimmed()) && !text.startsWith(u'<'))
            EXPECT_TRUE(appTranslator().dictionary().portugueseFor(text.trimmed())) << text.toStdString();
    }
}

// The two sizes a user meets most: a common laptop screen and the smallest the window allows.
TEST(MainWindow, LayoutAtTwoSizesInBothLanguages)
{
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        TFormPhotoManager window;
        // Only Portuguese needs TranslateComponentTree to rewrite the captions of the freshly
        // built window; the two checks confirm the translation took, for example Import becoming
        // Importar and File becoming Ficheiro.
        if (language == Language::Portuguese) {
            TranslateComponentTree(&window);
            EXPECT_EQ(window.ui().PageControl1->tabText(0), QStringLiteral("Importar"));
            EXPECT_EQ(window.ui().MenuFile->title(), QStringLiteral("Ficheiro"));
        }
        Ui::TFormPhotoManager& ui = window.ui();
        // 780x580 equals the window's minimum size, so the second pass tests the tightest layout.
        for (const QSize size : {QSize(1280, 800), QSize(780, 580)}) {
            window.resize(size);
            window.show();
            QApplication::processEvents();
            const QRect client = ui.centralWidget->rect();
            // The left page control keeps the full height; the views fill the right half; the
            // Max button and the scroll bar stay at the right edge.
            EXPECT_EQ(ui.PageControl1->geometry().bottom(), client.bottom() - 5);
            // The button's rectangle is mapped into central-widget coordinates so it can be
            // compared with geometries that are already expressed there.
            const QRect button(ui.ButtonMaxMin->mapTo(ui.centralWidget, QPoint(0, 0)), ui.ButtonMaxMin->size());
            EXPECT_GE(button.right(), ui.PageControlGridsPhotos->geometry().right() - 4);
            // The button stays within 30 pixels of the client area's bottom.
            EXPECT_GE(button.bottom(), client.bottom() - 30);
            EXPECT_EQ(ui.ScrollBar1->geometry().right(), client.right() - 4);
            EXPECT_GT(ui.PageControlGridsPhotos->width(), 200);
            EXPECT_FALSE(ui.PageControl1->geometry().intersects(ui.PageControlGridsPhotos->geometry()));
            // The Max button sits beside the views' tabs, never over one.
            const QRect tabs(ui.PageControlGridsPhotos->tabBar()->mapTo(ui.centralWidget, QPoint(0, 0)),
                             ui.PageControlGridsPhotos->tabBar()->size());
            EXPECT_FALSE(tabs.intersects(button));
            // Written for a person to look at: build/screenshots.
            const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots");
            // mkpath creates the folder, with any missing parents, and succeeds if it already
            // exists.
            QDir().mkpath(folder);
            // For example main-window-1280x800-<code>.png, where <code> is languageCode for this
            // pass's language.
            const QString name = QStringLiteral("%1/main-window-%2x%3-%4.png")
                                     .arg(folder).arg(size.width()).arg(size.height()).arg(QLatin1String(languageCode(language)));
            EXPECT_TRUE(window.grab().save(name)) << name.toStdString();
            // The Setup page holds most of the window's own controls.
            ui.PageControl1->setCurrentWidget(ui.TabSheetSetupPrincipal);
            ui.PageControlHelp->setCurrentWidget(ui.TabSheetSubSetup);
            // Lets the page switch lay out before the texts are checked and grabbed.
            QApplication::processEvents();
            expectTextsFit(*ui.TabSheetSubSetup);
            // The Setup grab reuses the name, with main-window replaced by setup-page.
            EXPECT_TRUE(window.grab().save(QString(name).replace(QStringLiteral("main-window"), QStringLiteral("setup-page"))));
            // Index 0 is set again so the next size's main grab starts from the first page.
            ui.PageControl1->setCurrentIndex(0);
        }
    }
    // Sets English again for later tests, since the translator is shared.
    showLanguage(appTranslator(), Language::English);
}

} // namespace
