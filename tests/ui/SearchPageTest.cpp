// The "Search" page driven as a user drives it: what its controls show selected is what the
// search finds, after refills, imports and "Clear all search criteria" too; edits of a photo
// are searched and shown at once; and the page finds what the command line finds.

#include "BrowseTestSupport.h"
#include "Catalogue.h"
#include "CliRunner.h"
#include "ImportPage.h"
#include "PhotoViews.h"
#include "ProgramTestSupport.h"
#include "SearchPage.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Accepts the next message box (the summary at the end of an import).
void acceptNextMessage()
{
    // Has no parent and deletes itself once it has accepted a box; the screen-size notice is
    // passed over and the poll goes on. It must be armed before the import, because the summary
    // box is modal and holds up the import call until it is answered.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->objectName() != QLatin1String("ScreenSizeMessage")) {
            box->accept();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Parent folders are made first; with alpha the picture is ARGB with a half-transparent fill, so
// other.png carries an alpha channel while the rest are plain RGB.
void writePicture(const QString& path, QSize size, bool alpha = false)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QImage picture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture.fill(alpha ? QColor(255, 255, 0, 128) : QColor(Qt::yellow));
    ASSERT_TRUE(picture.save(path));
}

// Records whether a widget was painted.
class PaintWatcher : public QObject {
public:
    // Only records paints; returning false lets every paint through.
    explicit PaintWatcher(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

class SearchPageTest : public ::testing::Test {
protected:
    // Five pictures plus other.png make six, hence the ASSERT on 6 results after the import. The
    // home is new, so the splash offers the first-start language buttons and English is pressed.
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        photos = m_home.path() + QStringLiteral("/Photos");
        for (const char* file : {"/Banana.jpg", "/trip/ANAtomy.png", "/trip/beach/sea.jpg", "/trip/beach/sand.jpg",
                                 "/trip/beach/rock.jpg"})
            writePicture(photos + QLatin1String(file), QSize(40, 30));
        writePicture(photos + QStringLiteral("/other.png"), QSize(40, 30), true);
        running = startProgram(m_home.path(), "BitBtnEnglish");
        ASSERT_TRUE(running.program);
        importFolder(photos);
        ASSERT_EQ(views().ResultCount(), 6);
        ui().PageControl1->setCurrentWidget(ui().TabSheetSearch);
    }
    void TearDown() override
    {
        // The translator is shared by the whole application, so its language state is set back for
        // the tests that follow.
        closeProgram();
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }

    // Also called partway through a test; TearDown then finds no program and only resets what is
    // left. The program is destroyed before the session it was built on.
    void closeProgram()
    {
        if (running.program)
            EXPECT_TRUE(running.program->mainWindow().close());
        running.program.reset();
        running.session.reset();
    }
    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }
    Catalogue& catalogue() { return running.program->catalogue(); }
    PhotoViews& views() { return running.program->views(); }
    template <typename T>
    T* control(const char* name)
    {
        T* found = running.program->mainWindow().findChild<T*>(QLatin1String(name));
        // A missing control is recorded as a failure under its object name, and null is returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void importFolder(const QString& folder)
    {
        acceptNextMessage();
        running.program->importPage().importFolder(folder);
        QApplication::processEvents();
    }
    // The names the views show, sorted.
    QStringList found()
    {
        // Reads the rows the views currently show, so the result is what the search left visible,
        // whatever order the views use.
        QStringList names;
        for (const auto& entry : catalogue().placements().visibleRows())
            names << entry.row.Name;
        names.sort();
        return names;
    }
    QStringList allNames() { return {"ANAtomy.png", "Banana.jpg", "other.png", "rock.jpg", "sand.jpg", "sea.jpg"}; }
    QStringList selectedTexts(const QListWidget* list)
    {
        QStringList texts;
        for (const QListWidgetItem* item : list->selectedItems())
            texts << item->text();
        return texts;
    }
    void showSearchPage(QWidget* page)
    {
        ui().PageControl1->setCurrentWidget(ui().TabSheetSearch);
        ui().PageControlDirectories->setCurrentWidget(page);
        QApplication::processEvents();
    }
    void click(QListWidget* list, const QString& text)
    {
        // Pending events run first so a list refilled by an earlier step is clicked as it now
        // stands; exactly one item must match.
        QApplication::processEvents();
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        list->scrollToItem(items.first());
        // Control makes the click toggle this item without clearing what else is selected, so
        // criteria add up; scrolling first puts the item's rectangle inside the viewport.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(items.first()).center());
    }
    void click(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        QApplication::processEvents();
        tree->scrollToItem(item);
        // No modifier: a plain click makes this node the only one selected.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    void click(const char* buttonName) { control<QAbstractButton>(buttonName)->click(); }
    QTreeWidgetItem* treeNode(const char* text)
    {
        // Searches every level of the tree; one node is expected, and value(0) gives null when
        // there is none.
        const QList<QTreeWidgetItem*> nodes =
            control<QTreeWidget>("TreeViewDirectories")->findItems(QLatin1String(text), Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(nodes.size(), 1) << text;
        return nodes.value(0);
    }
    // Gives the photo number its placement points at, or -1 when no placement has that name.
    qint32 photoNumberOf(const QString& name)
    {
        for (const auto& entry : catalogue().placements().rows())
            if (entry.row.Name == name)
                return entry.row.OrderPhotos;
        return -1;
    }
    // Ana is linked to Banana.jpg and got sea.jpg by e-mail.
    void addAna()
    {
        // The appended entry's key is kept in anaEntry so a later step can remove her from the
        // register.
        const auto ana = catalogue().people().append({0, QStringLiteral("Ana"), QStringLiteral("Family"), {}, QStringLiteral("ana@example.org")});
        ASSERT_TRUE(ana);
        anaEntry = *ana;
        ASSERT_TRUE(catalogue().photosPeople().append({photoNumberOf(QStringLiteral("Banana.jpg")), qint32(*ana), {}, *ana}));
        ASSERT_TRUE(catalogue().photosSent().append({0, photoNumberOf(QStringLiteral("sea.jpg")), QStringLiteral("Ana"),
                                                     QStringLiteral("ana@example.org"), {}}));
        // The refresh refills the page's lists so that Ana and her address appear in them.
        click("ButtonRefresh");
    }
    void makeCurrent(const QString& name)
    {
        for (const auto& entry : catalogue().placements().visibleRows())
            if (entry.row.Name == name) {
                // goToKey moves the current placement, and the edits made on the Photo page apply
                // to that one.
                ASSERT_TRUE(catalogue().placements().goToKey(entry.key));
                break;
            }
        ASSERT_EQ(catalogue().placements().current()->Name, name);
    }
    // Sets the photo's date on the Photo page.
    void setDateOnPhotoPage(const QString& name, QDate date)
    {
        makeCurrent(name);
        // The picker edits the current photo, so makeCurrent must come first.
        ui().DateTimePickerDate->setDate(date);
    }

    QTemporaryDir m_home;
    QString photos;
    RunningProgram running;
    qint64 anaEntry = 0;
};

// The folder list shows each folder as its placements' group spells it, so a chosen item,
// or a part of a path typed while the list is shown, finds that folder's photos.
TEST_F(SearchPageTest, FolderListItemsFindTheirPlacements)
{
    showSearchPage(ui().TabSheetFolders);
    ui().PageControl3->setCurrentWidget(ui().TabSheetList);
    auto* list = control<QListWidget>("ListBoxSearchDir");
    // Every item other than the root "/" must lack a trailing slash, as the placements' group
    // spells it.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() != QStringLiteral("/"))
            EXPECT_FALSE(list->item(i)->text().endsWith(u'/')) << list->item(i)->text().toStdString();

    // Choosing trip alone finds only ANAtomy.png, the one photo directly in that folder; adding
    // trip/beach with the Control click brings the three beach photos in as well.
    click(list, photos + QStringLiteral("/trip"));
    EXPECT_EQ(found(), QStringList({"ANAtomy.png"}));
    click(list, photos + QStringLiteral("/trip/beach"));
    EXPECT_EQ(found(), QStringList({"ANAtomy.png", "rock.jpg", "sand.jpg", "sea.jpg"}));
    click("ButtonUnselectFolders");
    EXPECT_EQ(found(), allNames());

    // Typed text selects the list items that contain it, ignoring case: "BEACH" matches
    // trip/beach, "/trip" matches trip and trip/beach, and "photos" matches every folder under
    // Photos.
    const struct {
        const char* typed;
        QStringList expected;
    } cases[] = {
        {"BEACH", {"rock.jpg", "sand.jpg", "sea.jpg"}},
        {"/trip", {"ANAtomy.png", "rock.jpg", "sand.jpg", "sea.jpg"}},
        {"photos", allNames()},
    };
    auto* typing = control<QLineEdit>("EditSearchDirectory");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared before each case, so the typed text never runs on from the case before.
        typing->clear();
        QTest::keyClicks(typing, QLatin1String(c.typed));
        EXPECT_EQ(found(), c.expected);
        EXPECT_FALSE(list->selectedItems().isEmpty());
    }
}

// After "Refresh" or an import the lists are filled again: an entry still listed stays
// selected and still counts; one no longer listed counts no more.
TEST_F(SearchPageTest, LinksAndRecipientsShownSelectedAreTheOnesSearched)
{
    addAna();
    auto* people = control<QListWidget>("ListBoxSearchPeople");
    auto* recipients = control<QListWidget>("ListBoxPhotosSentTo");
    showSearchPage(ui().TabSheetSearchLinks);
    // Ana is linked to Banana.jpg only, so this choice finds just Banana.jpg.
    click(people, QStringLiteral("FAMILY - Ana"));
    EXPECT_EQ(found(), QStringList({"Banana.jpg"}));
    showSearchPage(ui().TabSheetEmailed);
    // Both criteria must hold: Banana.jpg was never sent to Ana and sea.jpg is not linked to her,
    // so nothing is found.
    click(recipients, QStringLiteral("ana@example.org"));
    EXPECT_EQ(found(), QStringList());

    click("ButtonRefresh");
    EXPECT_EQ(selectedTexts(people), QStringList({"FAMILY - Ana"}));
    EXPECT_EQ(selectedTexts(recipients), QStringList({"ana@example.org"}));
    EXPECT_EQ(found(), QStringList());

    // The recipient goes out of the e-mail log: her photos are no longer counted for it.
    for (const auto& entry : catalogue().photosSent().rows()) {
        ASSERT_TRUE(catalogue().photosSent().remove(entry.key));
        break;
    }
    writePicture(m_home.path() + QStringLiteral("/More/new.jpg"), QSize(40, 30));
    // The import refills the lists: Ana is still in the register and stays selected, while her
    // address is no longer in the log and drops out.
    importFolder(m_home.path() + QStringLiteral("/More"));
    EXPECT_EQ(selectedTexts(people), QStringList({"FAMILY - Ana"}));
    EXPECT_TRUE(selectedTexts(recipients).isEmpty());
    // With only the people criterion left, turning the criteria on again finds Banana.jpg alone.
    ui().CheckBoxSearches->click(); // the import turned "Apply all" off
    EXPECT_EQ(found(), QStringList({"Banana.jpg"}));

    // The entry leaves the register.
    ASSERT_TRUE(catalogue().people().remove(anaEntry));
    // Once Ana is out of the register nothing is selected, so with the criteria on all 7 photos
    // (the 6 plus new.jpg) are found.
    click("ButtonRefresh");
    EXPECT_TRUE(selectedTexts(people).isEmpty());
    EXPECT_EQ(found().size(), 7);
}

TEST_F(SearchPageTest, ClearAllSearchCriteriaClearsWhatThePageShows)
{
    // Criteria that together find nothing are set on four tabs, so anything left behind by the
    // clear would change the result.
    addAna();
    showSearchPage(ui().TabSheetSearchLinks);
    click(control<QListWidget>("ListBoxSearchPeople"), QStringLiteral("FAMILY - Ana"));
    showSearchPage(ui().TabSheetEmailed);
    click(control<QListWidget>("ListBoxPhotosSentTo"), QStringLiteral("ana@example.org"));
    showSearchPage(ui().TabSheetFolders);
    QTest::keyClicks(control<QLineEdit>("EditSearchDirectory"), QStringLiteral("beach"));
    showSearchPage(ui().TabSheetDate);
    // Date option 4 shows the second calendar and hides the active photo's date panel; the clear
    // must undo both.
    click("RadioButtonSearchDate4");
    EXPECT_TRUE(control<QCalendarWidget>("MonthCalendarSearchSecond")->isVisible());
    EXPECT_FALSE(control<QWidget>("PanelActivePhotoDate")->isVisible());
    EXPECT_EQ(found(), QStringList());

    // Runs twice, once with the page button and once with the menu action, each after the criteria
    // set by the pass before.
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu);
        if (fromMenu)
            ui().ActionSearchClearAllSearchCriteria->trigger();
        else
            click("ButtonClearAllSearchCriteria");
        for (const char* list : {"ListBoxSearchPeople", "ListBoxPhotosSentTo", "ListBoxSearchDir", "ListBoxSearchExt"})
            EXPECT_TRUE(control<QListWidget>(list)->selectedItems().isEmpty()) << list;
        EXPECT_TRUE(control<QTreeWidget>("TreeViewDirectories")->selectedItems().isEmpty());
        EXPECT_TRUE(control<QLineEdit>("EditSearchDirectory")->text().isEmpty());
        EXPECT_TRUE(control<QRadioButton>("RadioButtonSearchDate0")->isChecked());
        EXPECT_FALSE(control<QCalendarWidget>("MonthCalendarSearchSecond")->isVisible());
        EXPECT_TRUE(control<QWidget>("PanelActivePhotoDate")->isVisible());
        EXPECT_FALSE(ui().CheckBoxSearches->isChecked());
        EXPECT_EQ(found(), allNames());
        // Turning the criteria on again finds everything: nothing was left behind.
        ui().CheckBoxSearches->click();
        EXPECT_TRUE(ui().CheckBoxSearches->isChecked());
        EXPECT_EQ(found(), allNames());
    }
}

// The import turns "Apply all the search criteria" off, and the box shows it, so the next
// click turns the criteria on again.
TEST_F(SearchPageTest, ImportUnticksApplyAllOnThePage)
{
    // The name is matched ignoring case: "ana" finds ANAtomy.png and Banana.jpg.
    QTest::keyClicks(ui().EditSearchName, QStringLiteral("ana"));
    EXPECT_TRUE(ui().CheckBoxSearches->isChecked());
    EXPECT_EQ(found(), QStringList({"ANAtomy.png", "Banana.jpg"}));

    writePicture(m_home.path() + QStringLiteral("/More/banana bread.jpg"), QSize(40, 30));
    // After the import the box is unticked, so all 7 photos show, yet the typed name is still
    // there and counts again once the box is ticked.
    importFolder(m_home.path() + QStringLiteral("/More"));
    EXPECT_FALSE(ui().CheckBoxSearches->isChecked());
    EXPECT_EQ(found().size(), 7);
    EXPECT_EQ(ui().EditSearchName->text(), QStringLiteral("ana"));

    ui().CheckBoxSearches->click();
    EXPECT_TRUE(ui().CheckBoxSearches->isChecked());
    EXPECT_EQ(found(), QStringList({"ANAtomy.png", "Banana.jpg", "banana bread.jpg"}));
    ui().CheckBoxSearches->click();
    EXPECT_EQ(found().size(), 7);
}

// A folder chosen while collapsed stands for its subtree, one chosen while open for itself
// alone; opening or closing it afterwards, to look inside, keeps the search as it was.
TEST_F(SearchPageTest, OpeningTheChosenFolderKeepsWhatItStandsFor)
{
    showSearchPage(ui().TabSheetFolders);
    ui().PageControl3->setCurrentWidget(ui().TabSheetTree);
    auto* tree = control<QTreeWidget>("TreeViewDirectories");
    // The tree starts collapsed, so clicking trip selects the whole subtree below it.
    QTreeWidgetItem* trip = treeNode("trip");
    ASSERT_NE(trip, nullptr);
    const QStringList subtree = {"ANAtomy.png", "rock.jpg", "sand.jpg", "sea.jpg"};
    click(tree, trip);
    ASSERT_FALSE(trip->isExpanded());
    EXPECT_EQ(found(), subtree);
    // In a Qt tree view, "*" opens every level under the current node, "-" closes it and "+" opens
    // it; none of these may change the choice or what it finds.
    QTest::keyClick(tree, Qt::Key_Asterisk);
    EXPECT_TRUE(trip->isExpanded());
    EXPECT_TRUE(trip->isSelected());
    EXPECT_EQ(found(), subtree);
    QTest::keyClick(tree, Qt::Key_Minus);
    EXPECT_FALSE(trip->isExpanded());
    EXPECT_EQ(found(), subtree);

    QTest::keyClick(tree, Qt::Key_Plus);
    // beach is chosen while collapsed and stands for its folder; trip, chosen while open, stands
    // for itself alone, and closing it afterwards keeps that meaning.
    click(tree, treeNode("beach"));
    EXPECT_EQ(found(), QStringList({"rock.jpg", "sand.jpg", "sea.jpg"}));
    click(tree, trip);
    EXPECT_EQ(found(), QStringList({"ANAtomy.png"}));
    QTest::keyClick(tree, Qt::Key_Minus);
    EXPECT_EQ(found(), QStringList({"ANAtomy.png"}));

    // A refill keeps both the choice and what it stands for.
    click("ButtonRefresh");
    EXPECT_TRUE(treeNode("trip")->isSelected());
    EXPECT_EQ(found(), QStringList({"ANAtomy.png"}));
}

// A date or time changed on the Photo page is searched, and shown in "Complete", at once.
TEST_F(SearchPageTest, EditedDateIsSearchedAndShownAtOnce)
{
    // View1 holds the "Complete" grid (DBGridPhotos), which must repaint after each edit; the
    // search tab's copy of the active photo's date follows the edit as well.
    ui().PageControlGridsPhotos->setCurrentWidget(ui().TabSheetView1);
    makeCurrent(QStringLiteral("sand.jpg"));
    QApplication::processEvents();
    PaintWatcher complete(control<QWidget>("DBGridPhotos"));
    ui().DateTimePickerDate->setDate(QDate(2001, 9, 8));
    QApplication::processEvents();
    EXPECT_TRUE(complete.painted);
    EXPECT_EQ(control<QDateEdit>("DateTimeActivePhotoInSearch")->date(), QDate(2001, 9, 8));
    complete.painted = false;
    ui().DateTimePickerTime->setTime(QTime(7, 6, 5));
    QApplication::processEvents();
    EXPECT_TRUE(complete.painted);

    showSearchPage(ui().TabSheetDate);
    // With date option 1 and 2001-09-08 on the first calendar, only sand.jpg, just given that
    // date, is found.
    click("RadioButtonSearchDate1");
    control<QCalendarWidget>("MonthCalendarSearchFirst")->setSelectedDate(QDate(2001, 9, 8));
    EXPECT_EQ(found(), QStringList({"sand.jpg"}));

    // The same search again after a second edit, without touching the criteria.
    setDateOnPhotoPage(QStringLiteral("sand.jpg"), QDate(2002, 1, 1));
    // The navigator's refresh runs the same search again; sand.jpg now has 2002-01-01 and no
    // longer matches.
    click("DBNavigator1Refresh");
    EXPECT_EQ(found(), QStringList());
}

// Several criteria set on the page find exactly what the command line finds with the same
// options on the same catalogue.
TEST_F(SearchPageTest, PageFindsWhatTheCommandLineFinds)
{
    // With these criteria only sand.jpg is left: rock.jpg has no "a", Banana.jpg is outside trip,
    // ANAtomy.png is not .JPG, and sea.jpg keeps its own date, which option 2 with 2010-01-01 must
    // exclude for the ASSERT to hold.
    setDateOnPhotoPage(QStringLiteral("sand.jpg"), QDate(2001, 9, 8));
    setDateOnPhotoPage(QStringLiteral("rock.jpg"), QDate(2001, 9, 8));

    QTest::keyClicks(ui().EditSearchName, QStringLiteral("a"));
    showSearchPage(ui().TabSheetFolders);
    ui().PageControl3->setCurrentWidget(ui().TabSheetTree);
    click(control<QTreeWidget>("TreeViewDirectories"), treeNode("trip"));
    showSearchPage(ui().TabSheetSizesTypes);
    click(control<QListWidget>("ListBoxSearchExt"), QStringLiteral(".JPG"));
    click(control<QListWidget>("ListBoxSearchWidthHeight"), QStringLiteral("    40 x 30"));
    showSearchPage(ui().TabSheetDate);
    click("RadioButtonSearchDate2");
    control<QCalendarWidget>("MonthCalendarSearchFirst")->setSelectedDate(QDate(2010, 1, 1));
    ASSERT_EQ(found(), QStringList({"sand.jpg"}));
    QList<qint32> onThePage;
    // Placement order numbers in the order the views show them; the command line's list must match
    // them in number and order.
    for (const auto& entry : catalogue().placements().visibleRows())
        onThePage << entry.row.Order;

    // The program and its session are closed first, so the command line works on the catalogue as
    // it is stored on disk in the same home.
    closeProgram();
    const telvaris::testing::Outcome cli = telvaris::testing::cli(
        {"--home", m_home.path(), "search", "--name", "a", "--folder", photos + "/trip", "--folder", photos + "/trip/beach",
         "--ext", ".jpg", "--size", "40x30", "--date-mode", "until", "--date", "2010-01-01"});
    ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    QList<qint32> byTheCommandLine;
    const QStringList lines = cli.out.split(u'\n', Qt::SkipEmptyParts);
    // The first line of the output is skipped; on each line after it the first tab-separated field
    // is read as the order number.
    for (qsizetype i = 1; i < lines.size(); ++i)
        byTheCommandLine << lines[i].section(u'\t', 0, 0).toInt();
    EXPECT_EQ(onThePage, byTheCommandLine);
}

} // namespace
