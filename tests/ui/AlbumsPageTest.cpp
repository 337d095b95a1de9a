// The "Albums" tab, its buttons on the "All" and "One" tabs, the pop-up's album entries and
// dragging panels, driven as a user drives them in the running program; what it leaves is
// read back through telvaris-cli.

#include "AlbumsPage.h"
#include "Catalogue.h"
#include "CliRunner.h"
#include "CompletedAction.h"
#include "ImportPage.h"
#include "PanelGrid.h"
#include "PhotoViews.h"
#include "ProgramTestSupport.h"
#include "SearchPage.h"
#include "TFormPeople.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace telvaris;

namespace {

// Drives the albums tab of a program running on a temporary home whose folder holds 25 generated
// photos. It checks what the buttons, the combo, the show-album box, the pop-up entry and panel
// drags leave in the catalogue, the views and the recorded messages and questions. SetUp imports
// the folder and swaps the page's message and question boxes for recorders that answer from a
// queue. Helpers type, move the cursor, click by object name and drag, and shown() and
// placementsOf() read the result and placements back. The last test closes the program and
// compares telvaris-cli's album listing; every count starts from PhotoCount.
constexpr int PhotoCount = 25;

class AlbumsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The translator is global to the process, so each test starts in English with automatic
        // translation off, and TearDown puts the applied language back.
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        photos = m_home.filePath(QStringLiteral("Photos"));
        ASSERT_TRUE(QDir().mkpath(photos));
        for (int i = 0; i < PhotoCount; ++i) {
            // Each photo gets its own hue, i * 14, so no two files have the same pixels.
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 14, 200, 220));
            // Names are zero-padded to two digits, p00 to p24, so that name order matches index
            // order, which the range comments below (p00 .. p09) rely on.
            ASSERT_TRUE(picture.save(photos + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        }
        running = startProgram(m_home.path(), "BitBtnEnglish");
        ASSERT_TRUE(running.program);
        // Polls every 10 ms for a modal message box raised during the import and accepts the first
        // that is not the screen-size warning, then deletes itself. Parented to the program, it
        // goes with the program if no box ever appears.
        auto* poll = new QTimer(running.program.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->objectName() != QLatin1String("ScreenSizeMessage")) {
                box->accept();
                poll->deleteLater();
            }
        });
        poll->start(10);
        // The import gives one folder placement per photo, so the result holds 25 panels before
        // any album exists.
        running.program->importPage().importFolder(photos);
        QApplication::processEvents();
        ASSERT_EQ(views().ResultCount(), PhotoCount);
        // From here on the page opens no boxes. Messages are recorded, and each question is
        // recorded with its default button and answered from the front of answers, or yes once the
        // queue is empty.
        page().setMessageShower([this](const QString& text) { messages << text; });
        page().setQuestionAsker([this](const QString& text, QMessageBox::StandardButton defaultAnswer) {
            questions << text;
            defaults << defaultAnswer;
            return answers.isEmpty() ? true : answers.takeFirst();
        });
        ui().PageControlTopLeft->setCurrentWidget(ui().TabSheetAlbums);
        // The offscreen screen is small enough for the start's warning, whose box would
        // keep the pointer away from the main window.
        if (auto* warning = running.program->mainWindow().findChild<QMessageBox*>(QStringLiteral("ScreenSizeMessage")))
            warning->close();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        closeProgram();
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }
    void closeProgram()
    {
        // EXPECT rather than ASSERT, so a refused close still drops the program. The CLI test
        // calls this before TearDown does, and that second call finds no program and only resets.
        if (running.program) {
            EXPECT_TRUE(running.program->mainWindow().close());
        }
        running.program.reset();
        running.session.reset();
    }

    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }
    Catalogue& catalogue() { return running.program->catalogue(); }
    PhotoViews& views() { return running.program->views(); }
    AlbumsPage& page() { return running.program->albumsPage(); }
    QComboBox* combo() { return page().ComboBoxAlbums(); }
    QCheckBox* showAlbum() { return page().CheckBoxShowAlbum(); }
    template <typename T>
    T* control(const char* name)
    {
        // Looks the control up by object name anywhere under the main window; a missing one fails
        // the test with its name.
        T* found = running.program->mainWindow().findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* button)
    {
        control<QAbstractButton>(button)->click();
        QApplication::processEvents();
    }
    void goTo(int position)
    {
        // Moves the cursor through the views' scroll bar as a scrolling user would. The ASSERT
        // fails when the position does not take, for instance past the end of the result.
        views().scrollBar()->setValue(position);
        QApplication::processEvents();
        ASSERT_EQ(views().currentPosition(), position);
    }
    // Types into the album combo as a user does, after emptying it.
    void type(const QString& text)
    {
        // Cleared first so the typed text replaces the combo's text instead of adding to it.
        combo()->lineEdit()->clear();
        combo()->setFocus();
        QTest::keyClicks(combo()->lineEdit(), text);
        QApplication::processEvents();
    }
    // The names of the photos the views show, in their order.
    QStringList shown()
    {
        QStringList names;
        // Each order of the search result is looked up as a placement key, so a photo placed twice
        // is listed twice.
        for (const qint32 order : catalogue().search().result().orders())
            names << catalogue().placements().find(order)->Name;
        return names;
    }
    // How many placements `album` has.
    int placementsOf(const QString& album)
    {
        int count = 0;
        for (const auto& entry : catalogue().placements().rows())
            count += entry.row.Group == QStringLiteral("ALBUM:\\") + album;
        return count;
    }
    QString currentName() { return catalogue().placements().current()->Name; }
    // Drags the panel at `from` of `grid` with the left button and lets it go at `to` of
    // `target`: pressed and moved past the start distance as the pointer does; the offscreen
    // platform has no drag loop, so the drop's events are delivered as the loop would.
    void drag(PanelGrid* grid, QPoint from, QWidget* target, QPoint to)
    {
        // Replaces the views' drag loop. The drag's data is offered to target at to as an enter
        // event, and the drop is sent only when that enter is accepted.
        views().setDragRunner([target, to](QDrag& drag) {
            const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
            QDragEnterEvent enter(to, actions, drag.mimeData(), Qt::LeftButton, {});
            QApplication::sendEvent(target, &enter);
            if (!enter.isAccepted())
                return;
            QDropEvent drop(QPointF(to), actions, drag.mimeData(), Qt::LeftButton, {});
            QApplication::sendEvent(target, &drop);
        });
        QWindow* window = grid->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        // The press is mapped into window coordinates because the events go to the window handle.
        const QPoint start = grid->mapTo(grid->window(), from);
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        // The pointer moves 6 + 5 = 11 pixels, past the eight a drag needs (see
        // DraggingStartsPastEightPixelsWithOneButton), so this press and move start the drag that
        // the runner above completes.
        QTest::mouseMove(window, start + QPoint(6, 5));
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(6, 5));
        QApplication::processEvents();
    }
    PanelGrid* thumbnails()
    {
        // The thumbnail page is made current so its grid is shown and its panel rectangles are
        // laid out before they are used.
        ui().PageControlGridsPhotos->setCurrentWidget(ui().TabSheetView3);
        QApplication::processEvents();
        return views().grid(PhotoView::Thumbnail);
    }

    QTemporaryDir m_home;
    QString photos;
    RunningProgram running;
    // Filled by the message shower and question asker from SetUp; defaults holds each question's
    // default button, in the same order.
    QStringList messages;
    QStringList questions;
    QList<QMessageBox::StandardButton> defaults;
    // Answers for the coming questions, taken from the front; an empty queue answers yes.
    QList<bool> answers;
};

TEST_F(AlbumsPageTest, ControlsStartAsTheTabDescribesThem)
{
    // Before anything is typed only New Album is enabled, and the group reads Add because no album
    // is shown.
    for (const char* name : {"ButtonDeleteAlbum", "BitBtnAddSelectedToAlbum", "BitBtnAddUntilCursor", "BitBtnJuntarTodas"})
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
    EXPECT_TRUE(control<QPushButton>("BitBtnNewAlbum")->isEnabled());
    EXPECT_EQ(control<QGroupBox>("GroupBoxAddRemove")->title(), QStringLiteral("Add"));
    EXPECT_TRUE(combo()->isEditable());
    EXPECT_EQ(control<QPushButton>("BitBtnRemoveAll")->text(), QStringLiteral("Remove all"));
    EXPECT_EQ(control<QPushButton>("ButtonRemoveOne")->text(), QStringLiteral("Remove"));

    // A blank text enables nothing; a name enables the four.
    type(QStringLiteral("   "));
    EXPECT_FALSE(control<QPushButton>("BitBtnAddSelectedToAlbum")->isEnabled());
    type(QStringLiteral("Beach"));
    for (const char* name : {"ButtonDeleteAlbum", "BitBtnAddSelectedToAlbum", "BitBtnAddUntilCursor", "BitBtnJuntarTodas"})
        EXPECT_TRUE(control<QPushButton>(name)->isEnabled()) << name;
    // Enter moves on to "Selected".
    combo()->lineEdit()->setFocus();
    QTest::keyClick(combo()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(running.program->mainWindow().focusWidget(), control<QPushButton>("BitBtnAddSelectedToAlbum"));
}

TEST_F(AlbumsPageTest, SelectedJoinsTheCurrentPhotoEachTimeAndListsTheNewAlbum)
{
    // The spaces around the name are trimmed before the album is made.
    type(QStringLiteral("  Beach "));
    goTo(3);
    const QString third = currentName();
    click("BitBtnAddSelectedToAlbum");
    EXPECT_EQ(combo()->currentText(), QStringLiteral("Beach")) << "the name is trimmed";
    // A join applies the search again and sends the cursor back to 0, so position 3 is chosen
    // again to join the same photo a second time. One photo can sit twice in one album.
    goTo(3);
    click("BitBtnAddSelectedToAlbum");
    EXPECT_EQ(placementsOf(QStringLiteral("Beach")), 2);
    EXPECT_EQ(combo()->findText(QStringLiteral("Beach")), 0);
    EXPECT_FALSE(showAlbum()->isChecked());
    // Joining adds placements, never photos.
    EXPECT_EQ(catalogue().photos().count(), PhotoCount);

    showAlbum()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown(), (QStringList{third, third}));
    EXPECT_EQ(control<QGroupBox>("GroupBoxAddRemove")->title(), QStringLiteral("Remove"));
    EXPECT_TRUE(running.program->mainWindow().windowTitle().endsWith(QStringLiteral("ALBUM = \"Beach\"")))
        << running.program->mainWindow().windowTitle().toStdString();
    // aboutToShow is emitted by hand so the pop-up updates its entries without opening.
    running.program->mainWindow().popupMenuPhoto()->aboutToShow();
    EXPECT_EQ(running.program->mainWindow().popupMenuPhoto()->findChild<QAction*>(QStringLiteral("JoinToAlbum1"))->text(),
              QStringLiteral("Remove from album"));

    // While the album shows, "Selected" takes the photo out of it again, not out of the catalogue.
    click("BitBtnAddSelectedToAlbum");
    EXPECT_EQ(shown(), QStringList{third});
    EXPECT_EQ(catalogue().photos().count(), PhotoCount);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(AlbumsPageTest, RangeJoinsStopAtTheCursorAndAskEveryHundred)
{
    // "Until cursor" on the first photo and "From cursor" on the last join one photo each.
    // The joined placements are newer than the folder's, so they join the result at its end.
    struct Case {
        const char* button;
        int position; // of the cursor; below 0 counts from the end, -1 is the last
        int joined;
    };
    // Traced from 25 panels: Until cursor at 0 joins 1, giving 26. From cursor at -1 is position
    // 25 and joins 1, giving 27. Until cursor at 4 joins p00..p04, giving 32. From cursor at -5 is
    // position 27 of 32 and joins the last five, giving 37.
    const Case cases[] = {{"BitBtnAddUntilCursor", 0, 1},
                          {"BitBtnJuntarTodas", -1, 1},
                          {"BitBtnAddUntilCursor", 4, 5},
                          {"BitBtnJuntarTodas", -5, 5}};
    int album = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Range%1").arg(++album);
        SCOPED_TRACE(name.toStdString());
        type(name);
        const int before = views().ResultCount();
        // A negative position counts back from the current result's size, taken before the click.
        goTo(c.position < 0 ? before + c.position : c.position);
        click(c.button);
        EXPECT_EQ(placementsOf(name), c.joined);
        EXPECT_EQ(views().ResultCount(), before + c.joined);
        EXPECT_EQ(views().currentPosition(), 0) << "the search is applied again";
    }
    // No range reaches 100 photos, so nothing is asked.
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(AlbumsPageTest, ARangeJoinOf250PhotosAsksAfter100And200)
{
    // 250 placements to walk: the folder's photos joined ten times, found by their album.
    for (int copy = 0; copy < 10; ++copy)
        ASSERT_EQ(page().albums().JoinResult(QStringLiteral("Big")).joined, PhotoCount);
    // Fills the search controls so the folder list holds an entry for the new album; selecting it
    // makes the result that album's 250 placements.
    running.program->searchPage().FillSearchControls();
    ui().PageControl1->setCurrentWidget(ui().TabSheetSearch);
    ui().PageControlDirectories->setCurrentWidget(ui().TabSheetFolders);
    ui().PageControl3->setCurrentWidget(ui().TabSheetList);
    QApplication::processEvents();
    const auto folders = control<QListWidget>("ListBoxSearchDir")->findItems(QStringLiteral("ALBUM:\\Big"), Qt::MatchExactly);
    ASSERT_EQ(folders.size(), 1);
    folders.first()->setSelected(true);
    QApplication::processEvents();
    ASSERT_EQ(views().ResultCount(), 250);
    struct Walk {
        const char* album;
        QList<bool> answers;
        int joined;
        QStringList questions;
    };
    const Walk walks[] = {
        {"No at the first", {false}, 100, {QStringLiteral("Already 100 photos. Continue?")}},
        {"Yes to both", {true, true}, 250,
         {QStringLiteral("Already 100 photos. Continue?"), QStringLiteral("Already 200 photos. Continue?")}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.album);
        type(QLatin1String(walk.album));
        // The cursor on the last panel, 249, makes Until cursor walk all 250.
        goTo(249);
        // Queued answers: No at the first question stops the walk with 100 joined, and Yes twice
        // runs past 100 and 200 to all 250.
        answers = walk.answers;
        questions.clear();
        click("BitBtnAddUntilCursor");
        EXPECT_EQ(placementsOf(QLatin1String(walk.album)), walk.joined);
        EXPECT_EQ(questions, walk.questions);
        // The new placements belong to the typed album, not to Big, so the result, applied again,
        // still holds Big's 250.
        EXPECT_EQ(views().ResultCount(), 250);
    }
    // The question speaks the chosen language around its count.
    running.program->switchLanguage(QStringLiteral("Portuguese"));
    type(QStringLiteral("Terceiro"));
    goTo(249);
    answers = {false};
    questions.clear();
    click("BitBtnAddUntilCursor");
    EXPECT_EQ(questions, QStringList{QStringLiteral("Já 100 fotos. Continuar?")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(AlbumsPageTest, TypingAnExistingNameShowsThatAlbumAtOnceAndANewNameDoesNot)
{
    // Each album gets the photo at the cursor, position 0, so each holds one placement.
    for (const char* album : {"Beach", "Mountains"}) {
        type(QLatin1String(album));
        click("BitBtnAddSelectedToAlbum");
    }
    ASSERT_EQ(combo()->count(), 2);
    struct Case {
        const char* typed;
        bool shows;
        const char* album; // the combo's text afterwards
        int photos;
    };
    const Case cases[] = {
        {"Mountain", false, "Mountain", PhotoCount}, // a prefix is a new name
        {"Mountains", true, "Mountains", 1},
        {"beach", true, "Beach", 1}, // shown under the album's own spelling
        {"Lakes", true, "Lakes", 0}, // typed on while an album shows: the typed album shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QLatin1String(c.typed));
        EXPECT_EQ(showAlbum()->isChecked(), c.shows);
        EXPECT_EQ(combo()->currentText(), QLatin1String(c.album));
        EXPECT_EQ(views().ResultCount(), c.photos);
    }

    // "New Album" leaves the album display and asks for the name.
    setCompletedAction(QString());
    click("BitBtnNewAlbum");
    EXPECT_FALSE(showAlbum()->isChecked());
    EXPECT_TRUE(combo()->currentText().isEmpty());
    // 25 folder placements plus the two album ones, since no album is shown any more.
    EXPECT_EQ(views().ResultCount(), PhotoCount + 2);
    EXPECT_EQ(CompletedAction(), QLatin1String(ClickedNewAlbumAction));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Enter the name for the new album.  Then, join photos")});
    EXPECT_EQ(ui().PageControlTopLeft->currentWidget(), ui().TabSheetAlbums);

    // Checking the box with an empty text shows the first album; a criterion drops it again.
    showAlbum()->click();
    QApplication::processEvents();
    EXPECT_EQ(combo()->currentText(), QStringLiteral("Beach"));
    EXPECT_EQ(views().ResultCount(), 1);
    // Typing a name criterion turns the search on and the album display off.
    ui().EditSearchName->setText(QStringLiteral("p0"));
    QApplication::processEvents();
    EXPECT_FALSE(showAlbum()->isChecked());
    EXPECT_EQ(control<QGroupBox>("GroupBoxAddRemove")->title(), QStringLiteral("Add"));
    EXPECT_TRUE(ui().CheckBoxSearches->isChecked());
}

TEST_F(AlbumsPageTest, AnEmptyAlbumNameJoinsAndRemovesNothingAndSaysSo)
{
    // The pop-up entry works whatever the combo holds.
    ui().PageControlTopLeft->setCurrentWidget(ui().TabSheetAll);
    type(QStringLiteral("  "));
    // Triggered directly with a blank combo while the All tab is current; the page answers with a
    // message and brings its tab forward.
    running.program->mainWindow().popupMenuPhoto()->findChild<QAction*>(QStringLiteral("JoinToAlbum1"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No album defined")});
    EXPECT_EQ(ui().PageControlTopLeft->currentWidget(), ui().TabSheetAlbums);
    EXPECT_TRUE(combo()->currentText().isEmpty());
    EXPECT_EQ(catalogue().placements().count(), PhotoCount);

    messages.clear();
    // Called directly because their buttons are disabled for a blank name; each reports its own
    // message and removes nothing.
    page().ButtonDeleteAlbumClick();
    page().BitBtnAddUntilCursorClick();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("No Album selected"), QStringLiteral("No album defined")}));
    EXPECT_EQ(catalogue().placements().count(), PhotoCount);
}

TEST_F(AlbumsPageTest, RemovingFromAnAlbumInItsThreeWaysAndDeletingIt)
{
    type(QStringLiteral("Trip"));
    goTo(9);
    click("BitBtnAddUntilCursor"); // p00 .. p09
    ASSERT_EQ(placementsOf(QStringLiteral("Trip")), 10);
    // Typing the name again shows the album, since it now exists.
    type(QStringLiteral("Trip"));
    ASSERT_TRUE(showAlbum()->isChecked());
    // The album's ten placements in the order the result lists them.
    const QStringList all = shown();

    goTo(7);
    // From cursor at position 7 of 10, while the album shows, removes positions 7, 8 and 9.
    click("BitBtnJuntarTodas"); // removes p07 .. p09
    EXPECT_EQ(shown(), all.mid(0, 7));
    goTo(1);
    // Until cursor at 1 removes the first two, leaving positions 2 to 6 of the original list, five
    // in all.
    click("BitBtnAddUntilCursor"); // removes p00, p01
    EXPECT_EQ(shown(), all.mid(2, 5));
    goTo(0);
    // Remove takes position 0 out, leaving 3 to 6.
    click("ButtonRemoveOne");
    EXPECT_EQ(shown(), all.mid(3, 4));
    EXPECT_EQ(catalogue().photos().count(), PhotoCount) << "the photos keep their folder placements";

    // Deleting the album removes its four remaining placements and leaves the album display.
    click("ButtonDeleteAlbum");
    EXPECT_EQ(placementsOf(QStringLiteral("Trip")), 0);
    EXPECT_FALSE(showAlbum()->isChecked());
    EXPECT_TRUE(combo()->currentText().isEmpty());
    EXPECT_EQ(combo()->findText(QStringLiteral("Trip")), -1);
    EXPECT_EQ(views().ResultCount(), PhotoCount);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(AlbumsPageTest, RemoveAllEmptiesTheResultAndStopsAtStop)
{
    QPushButton* removeAll = page().removeAllButton();
    // "STOP" clicked during the fifth removal ends the walk after it.
    int removals = 0;
    QString captionWhileRunning;
    // While it runs only "STOP" can be used: the pages, the menu, the search and the tabs
    // beside "All" are disabled.
    QStringList enabledWhileRunning;
    QWidget* watched[] = {ui().PageControl1, running.program->mainWindow().menuBar(), ui().EditSearchName,
                          ui().TabSheetAlbums, ui().PageControlGridsPhotos};
    // The placements table's afterDelete hook, chained to whatever was installed, counts removals.
    // At the fifth it records the caption and the enabled watched widgets, then clicks the same
    // button, which now reads STOP.
    TableHooks<PlacementRow>& hooks = catalogue().placements().hooks();
    auto before = hooks.afterDelete;
    hooks.afterDelete = [&, before](qint64 key, const PlacementRow& row) {
        if (before)
            before(key, row);
        if (++removals == 5) {
            captionWhileRunning = removeAll->text();
            for (QWidget* widget : watched)
                if (widget->isEnabled())
                    enabledWhileRunning << widget->objectName();
            EXPECT_TRUE(removeAll->isEnabled());
            removeAll->click();
        }
    };
    // answers is empty, so the removal's question gets yes.
    removeAll->click();
    QApplication::processEvents();
    // Restored before the second run so that run is not stopped as well.
    hooks.afterDelete = before;
    EXPECT_EQ(captionWhileRunning, QStringLiteral("STOP"));
    EXPECT_TRUE(enabledWhileRunning.isEmpty()) << enabledWhileRunning.join(u' ').toStdString();
    for (QWidget* widget : watched)
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_EQ(removeAll->text(), QStringLiteral("Remove all"));
    // The walk ends after the fifth removal: 25 - 5 = 20 panels remain.
    EXPECT_EQ(views().ResultCount(), PhotoCount - 5);

    // Unhooked, the second run removes the other 20 panels, and with them every photo.
    removeAll->click();
    QApplication::processEvents();
    EXPECT_EQ(views().ResultCount(), 0);
    EXPECT_EQ(catalogue().photos().count(), 0) << "each photo's only placement went";
}

TEST_F(AlbumsPageTest, EveryRemovalAsksFirstNamingWhatGoesAndNoKeepsEverything)
{
    type(QStringLiteral("Trip"));
    goTo(9);
    click("BitBtnAddUntilCursor"); // p00 .. p09, after the folder's 25
    const int placements = catalogue().placements().count();
    // 25 folder placements plus the 10 album ones, all in the result.
    ASSERT_EQ(placements, PhotoCount + 10);
    const QString none = QStringLiteral("None of them will be deleted: each stays in another place.");
    struct Case {
        const char* name;
        std::function<void()> act;
        QString question;
    };
    // Remove all covers 35 placements of 25 photos, and all of each photo's placements go.
    // Position 0 is p00, also in Trip, and position 24 is p24, only in its folder. The later cases
    // run in the album, shown after "trip" is typed: 7 of 10 leaves 3, and 1 gives 2.
    const Case cases[] = {
        {"Remove all", [&] { click("BitBtnRemoveAll"); },
         QStringLiteral("Remove 35 photos from the catalogue? 25 of them will be deleted for good.")},
        {"Remove, a photo also in the album", [&] { goTo(0); click("ButtonRemoveOne"); },
         QStringLiteral("Remove this photo? It stays in its other places.")},
        {"Remove, a photo only in its folder", [&] { goTo(24); click("ButtonRemoveOne"); },
         QStringLiteral("Remove this photo? It has no other place and will be deleted for good.")},
        {"Delete Album", [&] { type(QStringLiteral("trip")); click("ButtonDeleteAlbum"); },
         QStringLiteral("Delete the album \"Trip\" with its 10 photos? ") + none},
        {"From cursor in the album", [&] { goTo(7); click("BitBtnJuntarTodas"); },
         QStringLiteral("Remove 3 photos from the album \"Trip\"? ") + none},
        {"Until cursor in the album", [&] { goTo(1); click("BitBtnAddUntilCursor"); },
         QStringLiteral("Remove 2 photos from the album \"Trip\"? ") + none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        defaults.clear();
        // Every question is answered No. The checks then require No as the default and every
        // placement still present.
        answers = {false};
        c.act();
        EXPECT_EQ(questions, QStringList{c.question});
        EXPECT_EQ(defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
        EXPECT_EQ(catalogue().placements().count(), placements);
    }
    EXPECT_TRUE(showAlbum()->isChecked()) << "the album stays shown after No";
    EXPECT_EQ(combo()->currentText(), QStringLiteral("Trip"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(AlbumsPageTest, AFolderTypedAsAnAlbumIsRefusedAndKeepsItsPhotos)
{
    // The current placement's group is a folder, a group without the album prefix.
    const QString folder = catalogue().placements().current()->Group;
    type(folder);
    click("ButtonDeleteAlbum");
    click("BitBtnAddSelectedToAlbum");
    // One message per click; neither button asks anything or removes anything.
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("Not an album: ") + folder));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(catalogue().placements().count(), PhotoCount);
    EXPECT_EQ(catalogue().photos().count(), PhotoCount);
    // Shown as an album it shows nothing of the folder.
    showAlbum()->click();
    QApplication::processEvents();
    EXPECT_EQ(views().ResultCount(), 0);
}

TEST_F(AlbumsPageTest, DraggingStartsPastEightPixelsWithOneButton)
{
    const QPoint press(20, 20);
    struct Case {
        Qt::MouseButtons buttons;
        QPoint at;
        bool starts;
    };
    // The cases put the start between a Manhattan length of 8 and 9: 5 + 4 starts, 4 + 4 does not,
    // and 9 to the left starts. Two buttons together, the middle one or none do not start here.
    const Case cases[] = {
        {Qt::LeftButton, press + QPoint(5, 4), true},    {Qt::RightButton, press + QPoint(-9, 0), true},
        {Qt::LeftButton, press + QPoint(4, 4), false},   {Qt::LeftButton | Qt::RightButton, press + QPoint(20, 0), false},
        {Qt::MiddleButton, press + QPoint(20, 0), false}, {Qt::NoButton, press + QPoint(20, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelDragStarts(c.buttons, press, c.at), c.starts) << c.at.x() << "," << c.at.y() << " " << int(c.buttons);
}

TEST_F(AlbumsPageTest, DroppingAPanelOnItsNeighbourSwapsThemAndOnItselfOpensIt)
{
    PanelGrid* grid = thumbnails();
    goTo(0);
    const QStringList before = shown();
    const QList<qint32> orders = catalogue().search().result().orders();

    // On itself: the photo opens in the viewer and nothing changes.
    QString opened;
    QTimer closeViewer;
    // Polls every 10 ms for a visible slide show window, records the current photo's name and
    // closes the window, so the drop on itself does not leave the viewer open.
    QObject::connect(&closeViewer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("TFormSlideShow") && window->isVisible()) {
                opened = currentName();
                window->close();
            }
    });
    closeViewer.start(10);
    const QPoint first = grid->panelRect(0).center();
    const QPoint second = grid->panelRect(1).center();
    // Dropped 2 pixels off the press point, still within the first panel.
    drag(grid, first, grid, first + QPoint(2, 2));
    EXPECT_EQ(opened, before[0]);
    EXPECT_EQ(shown(), before);
    closeViewer.stop();

    // On its neighbour: the two photos trade places, the placements keep their numbers.
    drag(grid, first, grid, second);
    QStringList swapped = before;
    swapped.swapItemsAt(0, 1);
    EXPECT_EQ(shown(), swapped);
    // The same orders with the names swapped means the photos moved between the two placements
    // rather than the placements being reordered.
    EXPECT_EQ(catalogue().search().result().orders(), orders);
    EXPECT_EQ(views().currentPosition(), 1) << "the drop panel is current";
    EXPECT_EQ(catalogue().photos().count(), PhotoCount);

    // Onto the "Albums" tab: joined as "Selected" does, only while the combo names an album.
    QWidget* tab = ui().TabSheetAlbums;
    // With a blank combo, the drop on the tab joins nothing.
    drag(grid, second, tab, tab->rect().center());
    EXPECT_EQ(catalogue().placements().count(), PhotoCount);
    type(QStringLiteral("Dropped"));
    drag(grid, second, tab, tab->rect().center());
    EXPECT_EQ(placementsOf(QStringLiteral("Dropped")), 1);
    EXPECT_EQ(combo()->findText(QStringLiteral("Dropped")), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// What the tab lists and joins is what telvaris-cli finds in the catalogue afterwards.
TEST_F(AlbumsPageTest, TheAlbumsAsTelvarisCliListsThem)
{
    type(QStringLiteral("Zoo"));
    goTo(2);
    // Until cursor at 2 joins p00..p02, so Zoo holds 3.
    click("BitBtnAddUntilCursor");
    type(QStringLiteral("attic"));
    click("BitBtnAddSelectedToAlbum");
    // Attic matches the existing album whatever the case, so the album shows under its stored
    // spelling, attic.
    type(QStringLiteral("Attic"));
    ASSERT_TRUE(showAlbum()->isChecked());
    ASSERT_EQ(combo()->currentText(), QStringLiteral("attic"));
    // Unchecking returns to all photos, so Selected joins the cursor's photo to attic as its
    // second placement.
    showAlbum()->click();
    click("BitBtnAddSelectedToAlbum");
    QStringList listed;
    for (int i = 0; i < combo()->count(); ++i)
        listed << combo()->itemText(i) + u'\t' + QString::number(placementsOf(combo()->itemText(i)));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("attic\t2"), QStringLiteral("Zoo\t3")}));
    // The program is closed before telvaris-cli runs, so the CLI reads the catalogue as the
    // program left it.
    closeProgram();

    const telvaris::testing::Outcome albums = telvaris::testing::cli({"--home", m_home.path(), "albums"});
    ASSERT_EQ(albums.exitCode, 0) << albums.err.toStdString();
    // The CLI prints a header line, then the same lines in the same order as the combo.
    EXPECT_EQ(albums.out.split(u'\n', Qt::SkipEmptyParts), QStringList{QStringLiteral("Album\tPhotos")} + listed);
}

// At the window's design size every control of the tab is in sight, in both languages; the
// tab, the "Links" tab and the register window are written out for a person to look at.
TEST_F(AlbumsPageTest, TheTabShowsWholeAtTheDesignSizeInBothLanguages)
{
    type(QStringLiteral("Holidays"));
    click("BitBtnAddSelectedToAlbum");
    click("TabSheetQualityButton2"); // "Good": the photo's links and the register show an entry
    TFormPhotoManager& window = running.program->mainWindow();
    const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots/albums");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Language language : {Language::English, Language::Portuguese}) {
        SCOPED_TRACE(languageCode(language));
        running.program->switchLanguage(language == Language::English ? QStringLiteral("English") : QStringLiteral("Portuguese"));
        window.showNormal();
        // The window's design size; the controls must fit the tab at this size in both languages.
        window.resize(1029, 776);
        ui().PageControl1->setCurrentWidget(ui().TabSheetLinks);
        ui().PageControlTopLeft->setCurrentWidget(ui().TabSheetAlbums);
        QApplication::processEvents();
        // The scroll box's viewport is the visible part of the tab; control rectangles are mapped
        // into it.
        const QWidget* viewport = control<QWidget>("ScrollBoxAlbums")->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
        ASSERT_NE(viewport, nullptr);
        for (const char* name : {"BitBtnNewAlbum", "ComboBoxAlbums", "ButtonDeleteAlbum", "ButtonAlbumsWizard", "CheckBoxShowAlbum",
                                 "GroupBoxAddRemove", "BitBtnAddSelectedToAlbum", "BitBtnAddUntilCursor", "BitBtnJuntarTodas"}) {
            const QWidget* widget = control<QWidget>(name);
            // A control scrolled off or clipped by the viewport's edge fails the containment
            // check.
            const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            EXPECT_TRUE(viewport->rect().contains(shown)) << name << " lies outside the tab";
        }
        const QString suffix = u'-' + QLatin1String(languageCode(language)) + QStringLiteral(".png");
        window.grab().save(folder + QStringLiteral("/main-albums-links") + suffix);
        showAlbum()->click();
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/main-album-shown") + suffix);
        // Clicked again so the next language starts with the album hidden.
        showAlbum()->click();
        TFormPeople& people = running.program->peopleWindow();
        people.show();
        QApplication::processEvents();
        people.grab().save(folder + QStringLiteral("/TFormPeople") + suffix);
        people.hide();
    }
}

} // namespace
