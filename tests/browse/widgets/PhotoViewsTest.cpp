// The photo views on a real catalogue in a temporary data folder, on the offscreen platform.

#include "Catalogue.h"
#include "PhotoListView.h"
#include "PhotoPanelPainter.h"
#include "PhotoViews.h"
#include "Translator.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    // Fills an in-memory byte array with the image written in the given format, and returns
    // whatever bytes the writer produced.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QColor colourOf(int number)
{
    // The hue steps 47 degrees per number, wrapping at 360: number 1 gets hue 47, number 8 gets (8
    // * 47) % 360 = 16. Neighbouring photos therefore get clearly different colours, which
    // FarScrollShowsEachPanelsOwnPicture uses to tell one panel's picture from another.
    return QColor::fromHsv((number * 47) % 360, 200, 230);
}

// Stands in for the main window: the page control with its six pages, the bar beside it,
// the photo menu and the one-photo buttons.
class PhotoViewsTest : public ::testing::Test {
protected:
    // English is switched on so that the expected status lines match. The images folder is created
    // before the catalogue opens, because addPhotos writes each photo's reduced copy there.
    void SetUp() override
    {
        appTranslator().setLanguageIsEnglish(true);
        ASSERT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/images")));
        catalogue = std::make_unique<Catalogue>(m_temp.path());
        ASSERT_TRUE(catalogue->OpenMainTables());
    }

    // Destroys the window, and the views built around the catalogue with it, before the catalogue
    // itself goes.
    void TearDown() override
    {
        window.reset();
        catalogue.reset();
    }

    // A photo with a thumbnail and a reduced copy, placed once in a folder.
    void addPhotos(int count, const QString& group = QStringLiteral("/home/ana/Photos"))
    {
        for (int i = 0; i < count; ++i) {
            // The next photo number comes from the table's last number plus one, and it names the
            // UID, the file name and the colour. On an empty catalogue the first pass gives 1,
            // "UID-1" and "photo1".
            const qint64 next = catalogue->photos().lastNumber() + 1;
            PhotoRow photo;
            photo.Extension = QStringLiteral(".jpg");
            photo.Thumbnail = QStringLiteral("F");
            photo.UID = QStringLiteral("UID-%1").arg(next);
            photo.Width = 640;
            photo.Height = 480;
            photo.Date = QDate(2004, 5, 1);
            photo.Time = QTime(12, 30);
            const QString name = QStringLiteral("photo%1").arg(next);
            photo.NameOriginal = group + u'/' + name + photo.Extension;
            QImage thumbnail(50, 50, QImage::Format_RGB32);
            thumbnail.fill(colourOf(int(next)));
            // The thumbnail goes into the row as BMP bytes, and the append yields the new photo's
            // number. Because ASSERT_TRUE sits in a void helper, a failure returns only from
            // addPhotos.
            const auto number = catalogue->photos().append(photo, {{photoThumbnailColumn, encoded(thumbnail, "BMP")}});
            ASSERT_TRUE(number);
            QImage reduced(320, 240, QImage::Format_RGB32);
            reduced.fill(colourOf(int(next)));
            // The reduced copy is a JPG file named by the photo's UID in the images folder made in
            // SetUp.
            QFile copy(m_temp.path() + QStringLiteral("/images/") + photo.UID);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(encoded(reduced, "JPG"));
            // The placement puts the photo's name in the folder given by group and refers to the
            // number the photo append returned, so each photo ends up in exactly one placement.
            ASSERT_TRUE(catalogue->placements().append({0, name, group, qint32(*number)}));
        }
    }

    // Builds the window around the catalogue as it is now.
    void show(QSize size = QSize(491, 614))
    {
        // The search data is refreshed so the result holds the photos added so far. The placements
        // cursor is then put on the first row, so the views start at position 0.
        catalogue->RefreshSearchData();
        catalogue->placements().first();
        window = std::make_unique<QWidget>();
        pages = new QTabWidget(window.get());
        // The tabs go at the bottom. The page control takes the whole requested size, and the bar
        // sits in a 20-pixel strip to its right, which is why the window is later resized to width
        // + 20.
        pages->setTabPosition(QTabWidget::South);
        pages->setGeometry(QRect(QPoint(0, 0), size));
        // The tabs are added in the order of the PhotoView values, because showView uses int(view)
        // as the tab index.
        const char* titles[] = {"Complete", "Rename", "Small", "Thumbnail", "Micro !", "List"};
        QList<QWidget*> sheets;
        for (const char* title : titles) {
            sheets << new QWidget;
            pages->addTab(sheets.last(), QString::fromLatin1(title));
        }
        bar = new QScrollBar(Qt::Vertical, window.get());
        bar->setGeometry(size.width(), 0, 20, size.height());
        menu = new QMenu(window.get());
        menu->addAction(QStringLiteral("Remove"));
        openFile = new QPushButton(QStringLiteral("Open File"), window.get());
        // Records the current position at the moment the photo menu is about to show. The
        // right-click test checks it to prove the clicked panel became current first.
        QObject::connect(menu, &QMenu::aboutToShow, [this] { positionsWhenMenuOpened << views->currentPosition(); });
        // The six sheets are handed over in the same order as the tabs.
        views = PhotoViews::attach({sheets[0], sheets[1], sheets[2], sheets[3], sheets[4], sheets[5]}, bar, menu,
                                   *catalogue);
        views->setOnePhotoButtons({openFile});
        // Keeps every status line the views emit, so tests can check the latest one or count the
        // rewrites.
        QObject::connect(views, &PhotoViews::statusLineChanged, [this](const QString& caption) { captions << caption; });
        window->resize(size.width() + 20, size.height());
        window->show();
        // Waits until the window is really on screen so the widgets have their final sizes. Only
        // then are the views told the result changed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        views->ResultChanged();
    }

    void showView(PhotoView view)
    {
        pages->setCurrentIndex(int(view));
        // Lets the tab switch and any relayout it triggers take effect before the test measures or
        // clicks anything.
        QCoreApplication::processEvents();
    }

    // Expects a current placement to exist; the tests only call this after adding photos.
    QString currentName() const { return catalogue->placements().current()->Name; }

    QTemporaryDir m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<QWidget> window;
    QTabWidget* pages = nullptr;
    QScrollBar* bar = nullptr;
    QMenu* menu = nullptr;
    QPushButton* openFile = nullptr;
    PhotoViews* views = nullptr;
    QStringList captions;
    QList<qsizetype> positionsWhenMenuOpened;
};

TEST_F(PhotoViewsTest, EmptyResultSaysNoPhotosAndDisablesWhatActsOnAPhoto)
{
    show();
    EXPECT_EQ(views->ResultCount(), 0);
    EXPECT_EQ(views->ShowStatusLine(), QStringLiteral("Telvaris Photo Manager - No photos."));
    EXPECT_FALSE(openFile->isEnabled());
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(views->renameEdit()->isVisible());
    for (int view = 0; view < photoViewCount; ++view) {
        showView(PhotoView(view));
        EXPECT_FALSE(pages->currentWidget()->grab().isNull());
        // A click on an empty grid makes nothing current.
        QWidget* target = views->grid(PhotoView(view)) ? static_cast<QWidget*>(views->grid(PhotoView(view)))
                                                       : views->list()->viewport();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, 10));
        // Position -1 means nothing is current.
        EXPECT_EQ(views->currentPosition(), -1);
    }
}

TEST_F(PhotoViewsTest, StatusLineNamesTheFilterOrTheAlbum)
{
    addPhotos(3);
    show();
    struct Case {
        bool album, filter;
        QString expected;
    };
    // When both album and filter are on, only the album text is shown. The filter note appears
    // only without the album.
    const Case cases[] = {
        {false, false, QStringLiteral("Telvaris Photo Manager - 1 of 3 photos.")},
        {false, true, QStringLiteral("Telvaris Photo Manager - 1 of 3 photos.  Search filter is on.")},
        {true, true, QStringLiteral("Telvaris Photo Manager - 1 of 3 photos.  ALBUM = \"Holiday\"")},
    };
    for (const Case& c : cases) {
        catalogue->search().setShowSelectedAlbum(c.album);
        // The album text is set on every pass, but it shows only when the selected album is shown.
        catalogue->search().setAlbumText(QStringLiteral("Holiday"));
        catalogue->search().setApplyAllCriteria(c.filter);
        EXPECT_EQ(views->ShowStatusLine(), c.expected);
        // Each setter must itself make the views emit the new status line, since nothing else
        // refreshes it here.
        EXPECT_EQ(captions.last(), c.expected);
    }
    EXPECT_TRUE(openFile->isEnabled());

    Translator& translator = appTranslator();
    showLanguage(translator, Language::Portuguese);
    catalogue->search().setShowSelectedAlbum(false);
    catalogue->search().setApplyAllCriteria(false);
    EXPECT_EQ(views->ShowStatusLine(), QStringLiteral("Telvaris Photo Manager - 1 de 3 fotos."));
    translator.setLanguageIsEnglish(true);
}

TEST_F(PhotoViewsTest, OnePhotoKeepsTheBarAtZero)
{
    addPhotos(1);
    show();
    // With one photo the bar's range is 0 to 0. Both setValue(5) and a page down are clamped, and
    // the photo stays current.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    bar->setValue(5);
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(views->currentPosition(), 0);
    EXPECT_EQ(views->ShowStatusLine(), QStringLiteral("Telvaris Photo Manager - 1 of 1 photos."));
}

TEST_F(PhotoViewsTest, BarAndCurrentRowFollowEachOther)
{
    addPhotos(40);
    show();
    // Forty photos give bar positions 0 to 39. The names start at photo1, so position 25 is
    // "photo26", and the caption counts from 1.
    EXPECT_EQ(bar->maximum(), 39);
    bar->setValue(25);
    EXPECT_EQ(views->currentPosition(), 25);
    EXPECT_EQ(currentName(), QStringLiteral("photo26"));
    EXPECT_EQ(captions.last(), QStringLiteral("Telvaris Photo Manager - 26 of 40 photos."));

    // Moving the placements' cursor from the catalogue side moves the bar too, so the views follow
    // the cursor in both directions.
    catalogue->placements().first();
    EXPECT_EQ(bar->value(), 0);
    catalogue->placements().last();
    EXPECT_EQ(bar->value(), 39);
    // Every grid brought the current row on screen, and the list selected it.
    for (int view = 0; view < photoViewCount; ++view) {
        showView(PhotoView(view));
        if (PanelGrid* grid = views->grid(PhotoView(view))) {
            // Position 39 must lie between the grid's top position and the last panel on screen.
            EXPECT_GE(39, grid->topPosition()) << view;
            EXPECT_LT(39, grid->topPosition() + grid->panelCount()) << view;
        }
    }
    EXPECT_EQ(views->list()->currentIndex().row(), 39);
    EXPECT_EQ(views->list()->currentIndex().data().toString(), QStringLiteral("photo40"));
}

// Page size and line step of the bar for each view at the window's design size.
TEST_F(PhotoViewsTest, BarPagesByTheActiveViewsPanels)
{
    // Four hundred photos are more than any view's panels, so the bar's page and line steps are
    // not cut short by the result.
    addPhotos(400);
    show(QSize(491, 614));
    for (int view = 0; view < photoViewCount; ++view) {
        showView(PhotoView(view));
        // The list moves one row per line step, and its page is however many whole rows fit.
        int page = 0, line = 1;
        if (PanelGrid* grid = views->grid(PhotoView(view))) {
            page = grid->columns() * grid->rows();
            line = grid->columns();
            const QSize panel = designPanelSize(PhotoView(view));
            // Only the Complete view's columns are not checked against width divided by panel
            // width.
            if (PhotoView(view) != PhotoView::Complete) {
                EXPECT_EQ(grid->columns(), grid->width() / panel.width()) << view;
            }
            EXPECT_EQ(grid->rows(), grid->height() / panel.height()) << view;
        } else {
            // Integer division: a partly visible last row does not count toward the page.
            page = views->list()->height() / PhotoListView::rowHeight;
        }
        EXPECT_EQ(bar->pageStep(), page) << view;
        EXPECT_EQ(bar->singleStep(), line) << view;
    }
    showView(PhotoView::Micro);
    EXPECT_EQ(views->grid(PhotoView::Micro)->columns(), 18);
}

// At sizes between the design's steps (the views of a 1000 x 700 window among them) the
// grid lays out the nearest whole number of panels, which share the whole grid: no strip as
// wide as half a panel stays empty, and no panel grows to nearly two.
TEST_F(PhotoViewsTest, PanelsShareTheWholeGrid)
{
    addPhotos(400);
    for (const QSize size : {QSize(462, 538), QSize(250, 420), QSize(1000, 640)}) {
        show(size);
        for (const PhotoView view : {PhotoView::Rename, PhotoView::Small, PhotoView::Thumbnail, PhotoView::Micro}) {
            showView(view);
            const PanelGrid* grid = views->grid(view);
            const QSize design = designPanelSize(view);
            // Columns are the width divided by the design width, rounded to the nearest whole
            // number, with at least one. With a design width of 120, a 250-pixel grid gives (250 +
            // 60) / 120 = 2 columns.
            EXPECT_EQ(grid->columns(), std::max(1, (grid->width() + design.width() / 2) / design.width())) << int(view);
            EXPECT_EQ(grid->rows(), std::max(1, (grid->height() + design.height() / 2) / design.height())) << int(view);
            const QRect last = grid->panelRect(grid->panelCount() - 1);
            // The last panel's right edge ends fewer than "columns" pixels short of the grid's
            // edge. The leftover width is shared out, losing at most one pixel per column.
            EXPECT_GT(last.right(), grid->width() - 1 - grid->columns()) << int(view) << " at " << size.width();
            EXPECT_LE(last.right(), grid->width() - 1) << int(view);
            EXPECT_GT(last.bottom(), grid->height() - 1 - grid->rows()) << int(view);
            // The last panel may reach past the grid's bottom only when the grid is shorter than
            // one design panel, since there is always at least one row.
            EXPECT_LE(last.bottom(), std::max(grid->height(), design.height()) - 1) << int(view);
            // The stretched or squeezed panel width stays between two thirds and one and a half of
            // the design width.
            EXPECT_GE(grid->panelSize().width(), design.width() * 2 / 3) << int(view);
            EXPECT_LT(grid->panelSize().width(), design.width() * 3 / 2) << int(view) << " at " << size.width();
        }
    }
}

// A right click on another panel makes it current before the photo menu opens, so
// "Remove" acts on the clicked photo.
TEST_F(PhotoViewsTest, RightClickMakesThePanelCurrentBeforeTheMenuOpens)
{
    addPhotos(30);
    show();
    for (int view = 0; view < photoViewCount; ++view) {
        showView(PhotoView(view));
        catalogue->placements().first();
        positionsWhenMenuOpened.clear();
        QPoint point;
        QWidget* target = nullptr;
        if (PanelGrid* grid = views->grid(PhotoView(view))) {
            target = grid;
            // Panel 2 is clicked, or the last panel if a grid shows fewer than three.
            const int panel = std::min(2, grid->panelCount() - 1);
            point = grid->panelRect(panel).center();
        } else {
            target = views->list()->viewport();
            // In the list, the point is 5 pixels into row 2, with the row's top taken from the
            // viewport.
            point = QPoint(20, views->list()->rowViewportPosition(2) + 5);
        }
        const qsizetype expected = views->grid(PhotoView(view)) ? std::min(2, views->grid(PhotoView(view))->panelCount() - 1) : 2;
        // The press, the context menu event and the release are sent separately. The press alone
        // does not bring a context menu event, and the menu must open in between, as on a real
        // right click.
        QTest::mousePress(target, Qt::RightButton, {}, point);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, target->mapToGlobal(point));
        QCoreApplication::sendEvent(target, &menuEvent);
        QTest::mouseRelease(target, Qt::RightButton, {}, point);
        // A single right click must open the menu exactly once.
        ASSERT_EQ(positionsWhenMenuOpened.size(), 1) << view;
        EXPECT_EQ(positionsWhenMenuOpened.first(), expected) << view;
        EXPECT_EQ(bar->value(), expected) << view;
        // Closes the menu so the next view starts with it hidden.
        menu->close();
    }
}

TEST_F(PhotoViewsTest, PressBelowTheLastPhotoChangesNothing)
{
    addPhotos(3);
    show();
    showView(PhotoView::Thumbnail);
    PanelGrid* grid = views->grid(PhotoView::Thumbnail);
    // With three photos the Thumbnail grid has more panels than photos. A click on the last panel
    // lands on an empty one.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->panelRect(1).center());
    EXPECT_EQ(views->currentPosition(), 1);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->panelRect(grid->panelCount() - 1).center());
    EXPECT_EQ(views->currentPosition(), 1);
    // The press is still recorded against the grid even though it selected nothing.
    EXPECT_EQ(views->pressedGrid(), grid);
    // Past the last column the press counts as the last panel of its line of panels.
    EXPECT_EQ(grid->panelAt(QPoint(grid->width() + 500, grid->height() + 500)), grid->panelCount() - 1);
}

TEST_F(PhotoViewsTest, RenameEditWritesTheNameOfTheCurrentPlacement)
{
    addPhotos(6);
    show();
    showView(PhotoView::Rename);
    PanelGrid* grid = views->grid(PhotoView::Rename);
    // Panel 1 holds position 1, whose placement is "photo2". The edit opens over that panel's
    // area.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->panelRect(1).center());
    QLineEdit* edit = views->renameEdit();
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("photo2"));
    EXPECT_TRUE(grid->panelRect(1).contains(edit->geometry()));

    edit->setFocus();
    // Everything is selected so that the typed "Sunset" replaces the name.
    edit->selectAll();
    const qsizetype captionsBefore = captions.size();
    QTest::keyClicks(edit, QStringLiteral("Sunset"));
    EXPECT_GT(captions.size(), captionsBefore); // each key release rewrites the status line
    // While the name is being typed the bar does not move the row away.
    bar->setValue(4);
    EXPECT_EQ(views->currentPosition(), 1);
    // Return writes the typed text into the current placement.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(currentName(), QStringLiteral("Sunset"));

    // Moving on with the name half-typed writes it first, to its own row.
    edit->setText(QStringLiteral("Dawn"));
    // Marks the text as changed without typing, which is what makes the move below write it.
    edit->setModified(true);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->panelRect(0).center());
    EXPECT_EQ(currentName(), QStringLiteral("photo1"));
    // The name is read back through the search result's order at position 1. It checks that "Dawn"
    // reached row 1, not the newly current row 0.
    EXPECT_EQ(catalogue->placements().find(catalogue->search().result().at(1).order)->Name, QStringLiteral("Dawn"));
    EXPECT_EQ(edit->text(), QStringLiteral("photo1"));
}

TEST_F(PhotoViewsTest, FirstClickOnAnotherPanelsNameEditsIt)
{
    addPhotos(6);
    show();
    // The window is activated so that a click can give keyboard focus to the edit.
    window->activateWindow();
    showView(PhotoView::Rename);
    PanelGrid* grid = views->grid(PhotoView::Rename);
    QLineEdit* edit = views->renameEdit();
    // Clicks on the name boxes of panels that are not current; a click on a picture only
    // makes its panel current.
    const struct {
        int panel;
        bool onName;
    } clicks[] = {{1, true}, {3, true}, {0, false}, {2, true}};
    for (const auto& click : clicks) {
        const QRect name = PhotoPanelPainter::renameEditArea(grid->panelRect(click.panel));
        // Name clicks land 2 pixels inside the right end of the name box. Picture clicks land at
        // the panel's centre, outside the name box.
        const QPoint point = click.onName ? QPoint(name.right() - 2, name.center().y()) : grid->panelRect(click.panel).center();
        QTest::mouseClick(grid, Qt::LeftButton, {}, point);
        EXPECT_EQ(views->currentPosition(), click.panel);
        EXPECT_EQ(QApplication::focusWidget() == edit, click.onName) << click.panel;
        if (!click.onName)
            continue;
        const QString before = edit->text();
        // Keys go to whatever holds focus, proving the first click put it in the edit. The
        // expected name is the old text with "X" at its end, so nothing is selected and the cursor
        // stands at the end.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(currentName(), before + u'X') << click.panel;
    }
}

TEST_F(PhotoViewsTest, PhotoMenuOpensRightAlignedAtThePointer)
{
    addPhotos(4);
    show();
    for (PhotoView view : {PhotoView::Thumbnail, PhotoView::List}) {
        showView(view);
        QWidget* target = views->grid(view) ? static_cast<QWidget*>(views->grid(view)) : views->list()->viewport();
        const QPoint point(target->width() / 2, 10);
        const QPoint pointer = target->mapToGlobal(point);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, pointer);
        QCoreApplication::sendEvent(target, &menuEvent);
        ASSERT_TRUE(menu->isVisible()) << int(view);
        // The menu's last column (QRect::right is inclusive) lies just left of the pointer, and
        // its top is at the pointer's height.
        EXPECT_EQ(menu->geometry().right() + 1, pointer.x()) << int(view);
        EXPECT_EQ(menu->geometry().top(), pointer.y()) << int(view);
        menu->close();
    }
}

TEST_F(PhotoViewsTest, FarScrollShowsEachPanelsOwnPicture)
{
    addPhotos(700);
    show();
    showView(PhotoView::Micro);
    PanelGrid* grid = views->grid(PhotoView::Micro);
    const auto expectOwnPictures = [&] {
        const QImage shot = grid->grab().toImage();
        for (int panel = 0; panel < grid->panelCount(); ++panel) {
            // Each panel's position is the grid's top position plus its index. Panels past the 700
            // photos hold no photo and are skipped.
            const qsizetype position = grid->topPosition() + panel;
            if (position >= 700)
                break;
            const qint32 photo = catalogue->search().result().at(position).photo;
            // The centre pixel of each panel is compared with the colour its photo was filled
            // with.
            const QColor seen = shot.pixelColor(grid->panelRect(panel).center());
            const QColor wanted = colourOf(photo);
            // A summed channel difference of up to 12 allows for the colour shifts of encoding and
            // scaling.
            EXPECT_LE(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green())
                          + std::abs(seen.blue() - wanted.blue()),
                      12)
                << "position " << position;
        }
    };
    bar->setValue(650);
    expectOwnPictures();
    // Pictures read ahead in idle time belong to their own panels too.
    bar->setValue(0);
    // Waits up to five seconds for the reading ahead in idle time to finish. The next page then
    // shows pictures read ahead rather than read on demand.
    QTRY_VERIFY_WITH_TIMEOUT(!views->readingAhead(), 5000);
    bar->setValue(bar->pageStep());
    expectOwnPictures();
}

TEST_F(PhotoViewsTest, KeysAndWheelMoveTheCurrentRowWithinTheResult)
{
    addPhotos(200);
    show();
    showView(PhotoView::Thumbnail);
    PanelGrid* grid = views->grid(PhotoView::Thumbnail);
    // One row step moves by the number of columns, and one page moves by every panel in the grid.
    const int columns = grid->columns();
    const int page = grid->panelCount();
    struct Step {
        Qt::Key key;
        qsizetype expected;
    };
    // Left at position 0 stays at 0, and PageDown at the last photo stays at 199. Each key moves
    // the bar to the same position as the current row.
    const Step steps[] = {
        {Qt::Key_Left, 0},        {Qt::Key_Right, 1},           {Qt::Key_Down, 1 + columns},
        {Qt::Key_Up, 1},          {Qt::Key_Up, 0},              {Qt::Key_PageDown, page},
        {Qt::Key_End, 199},       {Qt::Key_PageDown, 199},       {Qt::Key_Home, 0},
    };
    for (const Step& step : steps) {
        QTest::keyClick(grid, step.key);
        EXPECT_EQ(views->currentPosition(), step.expected) << step.key;
        EXPECT_EQ(bar->value(), step.expected) << step.key;
    }
    // A delta of -240 is two wheel notches of 120 downward. Starting from position 0 after Home,
    // it moves down two rows, to 2 * columns.
    QWheelEvent down(QPointF(10, 10), grid->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -240), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid, &down);
    EXPECT_EQ(views->currentPosition(), 2 * columns);
}

TEST_F(PhotoViewsTest, SyncPhotoRowStandsOnTheCurrentPlacementsPhoto)
{
    addPhotos(5);
    show();
    bar->setValue(3);
    // Without an argument, the photos' cursor goes to the photo of the placement at position 3.
    EXPECT_TRUE(views->SyncPhotoRow());
    EXPECT_EQ(catalogue->photos().currentKey(), catalogue->placements().current()->OrderPhotos);
    EXPECT_TRUE(views->SyncPhotoRow(2));
    EXPECT_EQ(catalogue->photos().currentKey(), 2);
    // An unknown photo number fails and leaves the cursor on the photo chosen before.
    EXPECT_FALSE(views->SyncPhotoRow(999));
    EXPECT_EQ(catalogue->photos().currentKey(), 2);
    // Painting reads every panel's photo without making it current.
    views->grid(PhotoView::Complete)->grab();
    EXPECT_EQ(catalogue->photos().currentKey(), 2);
    EXPECT_EQ(views->currentPosition(), 3);
}

TEST_F(PhotoViewsTest, CatalogueOutlivesTheWindowQuietly)
{
    addPhotos(3);
    show();
    // Destroying the window first checks that later cursor moves reach no destroyed view.
    window.reset();
    // The placements' cursor still moves; the views that followed it are gone.
    EXPECT_TRUE(catalogue->placements().last());
    EXPECT_TRUE(catalogue->placements().first());
}

TEST_F(PhotoViewsTest, Screenshots)
{
    addPhotos(60);
    // A placement that does not spell its photo's original name shows "Origin=".
    PlacementRow renamed = *catalogue->placements().find(2);
    renamed.Name = QStringLiteral("renamed by hand");
    ASSERT_TRUE(catalogue->placements().update(2, renamed));
    show();
    // Moves the current row off the first photo before the pictures are taken.
    bar->setValue(1);
    // The pictures go to a screenshots folder under the build folder that TELVARIS_BUILD names,
    // one file per view, named after the view.
    const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots");
    QDir().mkpath(folder);
    const char* names[] = {"complete", "rename", "small", "thumbnail", "micro", "list"};
    for (int view = 0; view < photoViewCount; ++view) {
        showView(PhotoView(view));
        EXPECT_TRUE(pages->grab().save(folder + QStringLiteral("/views-%1.png").arg(QLatin1String(names[view]))));
    }
}

} // namespace
