/*
 * Ties the five panel grids, the list view and the shared scroll bar to the catalogue's search
 * result and its current placement. PhotoViews is the PanelSource of them all: positions are
 * indexes into the search result, and the current row is the placements table's current key. The
 * placements table's afterScroll hook brings each change of current row back here to re-sync the
 * bar, every view and the status line, and m_scrollSyncing stops the bar and the hook from feeding
 * each other. The Rename view's name edit, panel drag and drop and idle-time reading ahead of
 * pictures run here too.
 */
#include "PhotoViews.h"

#include "Catalogue.h"
#include "PhotoListModel.h"
#include "PhotoListView.h"
#include "PhotoPanelPainter.h"
#include "Translator.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace telvaris {

namespace {

QTabWidget* pageControlOf(QWidget* page)
{
    // Walks up from the page rather than taking its parent, since a tab page sits inside the tab
    // widget's internal stack, not directly in it.
    for (QWidget* parent = page ? page->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(parent))
            return tabs;
    return nullptr;
}

void fill(QWidget* page, QWidget* view)
{
    // The layout installs itself on the page; zero margins let the view fill the page.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

} // namespace

PhotoViews* PhotoViews::attach(const PhotoViewPages& pages, QScrollBar* ScrollBar1, QMenu* PopupMenuPhoto,
                               Catalogue& catalogue)
{
    return new PhotoViews(pages, ScrollBar1, PopupMenuPhoto, catalogue);
}

PhotoViews::PhotoViews(const PhotoViewPages& pages, QScrollBar* scrollBar, QMenu* menu, Catalogue& catalogue)
    : QObject(scrollBar), m_catalogue(catalogue), m_scrollBar(scrollBar),
      m_painter(std::make_unique<PhotoPanelPainter>(catalogue))
{
    // Indexed by PhotoView, so the pages must be listed in the enum's order; gridNames likewise
    // covers views 0 to 4.
    m_sheets = {pages.TabSheetView1, pages.TabSheetViewRename, pages.TabSheetView2,
                pages.TabSheetView3, pages.TabSheetView4, pages.TabSheetListPhotos};
    static const char* const gridNames[] = {"DBGridPhotos", "DBCtrlGridPhotosNormal", "DBCtrlGridSmallPhotos",
                                            "DBCtrlGridThumbPhotos", "DBCtrlGridMicroPhotos"};
    // List gets a null entry so that m_grids stays indexed by view; grid() and every loop over
    // m_grids must allow for null.
    for (int view = 0; view < photoViewCount; ++view) {
        if (PhotoView(view) == PhotoView::List) {
            m_grids.append(nullptr);
            continue;
        }
        auto* grid = new PanelGrid(PhotoView(view), *this, m_sheets[view]);
        grid->setObjectName(QLatin1String(gridNames[view]));
        grid->setPhotoMenu(menu);
        // The filter lets eventFilter react to resizes of the active grid and of the Rename grid.
        grid->installEventFilter(this);
        fill(m_sheets[view], grid);
        // The remembered press lets gridMouseMoved start at most one drag, and only from the grid
        // that was pressed.
        connect(grid, &PanelGrid::pressed, this, [this](PanelGrid* pressed, QPoint point) {
            m_pressedGrid = pressed;
            m_pressedPoint = point;
        });
        connect(grid, &PanelGrid::mouseMoved, this, &PhotoViews::gridMouseMoved);
        connect(grid, &PanelGrid::dropped, this, &PhotoViews::gridDropped);
        m_grids.append(grid);
    }
    connect(m_grids[int(PhotoView::Rename)], &PanelGrid::doubleClicked, this, &PhotoViews::renameDoubleClicked);

    m_listModel = new PhotoListModel(catalogue, this);
    m_list = new PhotoListView(*this, pages.TabSheetListPhotos);
    m_list->setModel(m_listModel);
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 200);
    // "Name Original" takes the rest of the width, and a path too long for its column keeps
    // its start and its file name.
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setPhotoMenu(menu);
    m_list->installEventFilter(this);
    fill(pages.TabSheetListPhotos, m_list);
    // A press in the list forgets the remembered grid, so a later move in a grid starts no drag
    // from an old press.
    connect(m_list, &PhotoListView::pressed, this, [this] { m_pressedGrid = nullptr; });

    // As a child of the Rename grid, the edit's geometry is in that grid's coordinates, the same
    // as panelRect and the pressed point.
    m_renameEdit = new QLineEdit(m_grids[int(PhotoView::Rename)]);
    m_renameEdit->setObjectName(QStringLiteral("DBEdit2"));
    m_renameEdit->hide();
    m_renameEdit->installEventFilter(this);
    // Return or a loss of focus stores the typed name.
    connect(m_renameEdit, &QLineEdit::editingFinished, this, &PhotoViews::postRenameEdit);
    // A click on another panel's name box makes that panel current, which brings the edit
    // there, and goes on into the edit: the first click already edits the name.
    connect(m_grids[int(PhotoView::Rename)], &PanelGrid::panelPressed, this, [this](QPoint point, Qt::MouseButton button) {
        if (button != Qt::LeftButton || m_renameEdit->isHidden() || !m_renameEdit->geometry().contains(point))
            return;
        m_renameEdit->setFocus(Qt::MouseFocusReason);
        // Subtracting the edit's position turns the grid point into the edit's own coordinates, so
        // the cursor lands where the click was.
        m_renameEdit->setCursorPosition(m_renameEdit->cursorPositionAt(point - m_renameEdit->pos()));
    });

    // Without a tab widget above the pages, activeView falls back to whichever page is visible.
    m_pages = pageControlOf(pages.TabSheetView1);
    if (m_pages) {
        m_pages->installEventFilter(this);
        connect(m_pages, &QTabWidget::currentChanged, this, &PhotoViews::PageControlGridsPhotosChange);
    }

    // An interval of 0 fires each time the event loop has handled its pending events, so reading
    // ahead runs in slices between them.
    m_readAheadTimer.setInterval(0);
    connect(&m_readAheadTimer, &QTimer::timeout, this, &PhotoViews::readAheadSome);

    m_scrollBar->setOrientation(Qt::Vertical);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &PhotoViews::ScrollBar1Change);

    // The window may go before the catalogue: the hook then finds the views gone.
    TableHooks<PlacementRow>& hooks = m_catalogue.placements().hooks();
    // A hook installed earlier still runs first, so several listeners can share the table.
    hooks.afterScroll = [views = QPointer<PhotoViews>(this), before = hooks.afterScroll] {
        if (before)
            before();
        if (views)
            views->ClientDataSetNamesGroupsAfterScroll();
    };
    // Every edit shows at once, whichever page made it.
    const auto repaintAfterEdits = [this](auto& hooks) {
        hooks.afterPost = [views = QPointer<PhotoViews>(this), before = hooks.afterPost](qint64 key, const auto& row,
                                                                                        PostKind kind) {
            if (before)
                before(key, row, kind);
            // Only edits repaint; other post kinds just reach the earlier hook.
            if (views && kind == PostKind::Edit)
                views->repaintEditedRow();
        };
    };
    repaintAfterEdits(m_catalogue.photos().hooks());
    repaintAfterEdits(m_catalogue.placements().hooks());
    // Brings model, bar, grids and status line in line with the result that exists at
    // construction.
    ResultChanged();
}

PhotoViews::~PhotoViews() = default;

// ---- Routines ----

int PhotoViews::ResultCount()
{
    // Besides counting, enables each one-photo button only for a non-empty result; null entries
    // are skipped.
    const int count = int(m_catalogue.search().result().count());
    for (QWidget* button : std::as_const(m_onePhotoButtons))
        if (button)
            button->setEnabled(count > 0);
    return count;
}

bool PhotoViews::SyncPhotoRow(std::optional<qint32> photo)
{
    Table<PhotoRow>& photos = m_catalogue.photos();
    // With no photo given, the current placement's photo is used, and without a current placement
    // the call fails. A closed photos table, or one already on that key, counts as success;
    // otherwise the result is goToKey's.
    if (!photo) {
        const PlacementRow* placement = m_catalogue.placements().current();
        if (!placement)
            return false;
        photo = placement->OrderPhotos;
    }
    if (!photos.isOpen() || photos.currentKey() == qint64(*photo))
        return true;
    return photos.goToKey(*photo);
}

void PhotoViews::AdjustScrollBar()
{
    if (!m_scrollBar)
        return;
    // Page and line are counted in result rows: a grid's page is its panel count and its line one
    // row of panels; the list's page is how many 20-pixel rows fit, 20 for a list 400 high.
    int page = 1;
    int line = 1;
    if (PanelGrid* active = grid(activeView())) {
        page = active->panelCount();
        line = active->columns();
    } else {
        page = m_list->height() / PhotoListView::rowHeight;
    }
    const int count = ResultCount();
    // The bar's positions are those of the result, 0 to count - 1; moving it here must
    // not move the current row.
    const QSignalBlocker quiet(m_scrollBar);
    const int position = m_scrollBar->value();
    m_scrollBar->setEnabled(false);
    m_scrollBar->setMinimum(0);
    m_scrollBar->setMaximum(std::max(0, count - 1));
    // The page step is capped at count - 1 and kept at least 1: 5 rows and a 12-panel page give 4,
    // and a single row gives 1.
    m_scrollBar->setPageStep(std::max(1, std::min(count - 1, page)));
    m_scrollBar->setSingleStep(std::max(1, line));
    m_scrollBar->setValue(position);
    m_scrollBar->setEnabled(count > 0);
}

QString PhotoViews::ShowStatusLine()
{
    const int count = ResultCount();
    QString text;
    // The bar's value is the zero-based position, so value 0 of 12 reads "1 of 12 photos.".
    if (count > 0)
        text = QString::number(m_scrollBar->value() + 1) + TranslateText(QStringLiteral(" of ")) + QString::number(count)
               + TranslateText(QStringLiteral(" photos."));
    else
        text = TranslateText(QStringLiteral("No photos."));
    const Search& search = m_catalogue.search();
    if (search.showSelectedAlbum())
        text += TranslateText(QStringLiteral("  ALBUM")) + QStringLiteral(" = \"") + search.albumText() + u'"';
    else if (search.applyAllCriteria())
        text += TranslateText(QStringLiteral("  Search filter is on."));
    const QString caption = QStringLiteral("Telvaris Photo Manager - ") + text;
    emit statusLineChanged(caption);
    return caption;
}

void PhotoViews::ResultChanged()
{
    m_listModel->resultChanged();
    AdjustScrollBar();
    // Guarded so that this setValue does not run ScrollBar1Change back into goToKey; with no
    // current row the bar goes to 0.
    if (!m_scrollSyncing) {
        m_scrollSyncing = true;
        m_scrollBar->setValue(std::max<qsizetype>(0, currentPosition()));
        m_scrollSyncing = false;
    }
    for (PanelGrid* grid : std::as_const(m_grids))
        if (grid)
            grid->update();
    followCurrent();
    ShowStatusLine();
}

void PhotoViews::forgetPicture(qint32 photo)
{
    // Asks the cache to forget one photo, then repaints every grid so each loads again what it
    // shows.
    m_painter->cache().forget(photo);
    for (PanelGrid* grid : std::as_const(m_grids))
        if (grid)
            grid->update();
}

void PhotoViews::forgetPictures()
{
    // Unlike forgetPicture this also restarts reading ahead, since every page's pictures are gone.
    m_painter->cache().clear();
    for (PanelGrid* grid : std::as_const(m_grids))
        if (grid)
            grid->update();
    scheduleReadAhead();
}

// ---- State ----

PhotoView PhotoViews::activeView() const
{
    // The tab widget's current page decides, its index in m_sheets being the view; without a tab
    // widget, or when that page is not one of these, the first visible sheet wins, else Complete.
    if (m_pages) {
        const int index = int(m_sheets.indexOf(m_pages->currentWidget()));
        if (index >= 0)
            return PhotoView(index);
    }
    for (int view = 0; view < photoViewCount; ++view)
        if (m_sheets[view]->isVisible())
            return PhotoView(view);
    return PhotoView::Complete;
}

PanelGrid* PhotoViews::grid(PhotoView view) const
{
    // value() gives null both for List and for an index out of range.
    return m_grids.value(int(view));
}

QWidget* PhotoViews::activeControl() const
{
    if (PanelGrid* active = grid(activeView()))
        return active;
    return m_list;
}

qsizetype PhotoViews::currentPosition() const
{
    // -1 with no current key; otherwise whatever the result's indexOf gives for that key.
    const std::optional<qint64> key = m_catalogue.placements().currentKey();
    return key ? m_catalogue.search().result().indexOf(qint32(*key)) : -1;
}

qsizetype PhotoViews::rowCount() const
{
    return m_catalogue.search().result().count();
}

void PhotoViews::makeCurrent(qsizetype position)
{
    const SearchResult& result = m_catalogue.search().result();
    // Positions outside the result are ignored. The pending name is stored before goToKey, because
    // postRenameEdit writes to whichever placement is current.
    if (position < 0 || position >= result.count())
        return;
    postRenameEdit();
    m_catalogue.placements().goToKey(result.at(position).order);
}

void PhotoViews::paintPanel(PhotoView view, QPainter& painter, const QRect& panel, qsizetype position, bool current)
{
    // A placement that is not found leaves the panel as the grid left it.
    const PlacementRow* placement = m_catalogue.placements().find(m_catalogue.search().result().at(position).order);
    if (placement)
        m_painter->paint(view, painter, panel, *placement, current);
}

// ---- Events ----

void PhotoViews::gridMouseMoved(PanelGrid* grid, QPoint point, Qt::MouseButtons buttons)
{
    // Only the grid that took the last press can start a drag, and only once PanelDragStarts
    // accepts the buttons and distance.
    if (grid != m_pressedGrid || !PanelDragStarts(buttons, m_pressedPoint, point))
        return;
    const std::optional<qint64> current = m_catalogue.placements().currentKey();
    m_pressedGrid = nullptr; // one drag per press
    if (!current || currentPosition() < 0)
        return;
    // A pending name is stored first so the dragged row carries it.
    postRenameEdit();
    // Set only while the drag runs; gridDropped uses it to tell this program's own drags from
    // others.
    m_dragSourceOrder = qint32(*current);
    auto* drag = new QDrag(grid);
    drag->setMimeData(PanelDragData(*m_dragSourceOrder));
    // A picture is attached only when the current panel lies on this grid's page; panel is its
    // index within the grid.
    const qsizetype panel = currentPosition() - grid->topPosition();
    if (panel >= 0 && panel < grid->panelCount()) {
        const QRect rect = grid->panelRect(int(panel));
        // The grabbed panel is shrunk to fit 64x64, keeping its aspect.
        drag->setPixmap(grid->grab(rect).scaled(QSize(64, 64), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setHotSpot(QPoint(8, 8));
    }
    // A drag runner, when set, runs the drag in place of exec and the drag is deleted later;
    // otherwise exec blocks in its own event loop until the drop, with move as the default action.
    if (m_dragRunner) {
        m_dragRunner(*drag);
        drag->deleteLater();
    } else {
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    }
    m_dragSourceOrder.reset();
}

void PhotoViews::gridDropped(PanelGrid* grid, QPoint point)
{
    // Only a drag that started in these views, and still lasts, names its source.
    if (!m_dragSourceOrder)
        return;
    const qint32 dragged = *m_dragSourceOrder;
    // panelAt always names a laid-out panel, but on the last page that panel may lie past the
    // result's end; such a drop is ignored.
    const qsizetype position = grid->topPosition() + grid->panelAt(point);
    if (position >= rowCount())
        return;
    // The target is whatever placement is current after makeCurrent; the signal carries the
    // dragged and the target orders.
    makeCurrent(position);
    const std::optional<qint64> target = m_catalogue.placements().currentKey();
    if (target)
        emit panelDropped(dragged, qint32(*target));
}

void PhotoViews::ScrollBar1Change(int position)
{
    if (m_scrollSyncing)
        return;
    m_scrollSyncing = true;
    const SearchResult& result = m_catalogue.search().result();
    // A value past the last row is pulled back to count - 1 and written back to the bar.
    if (position >= result.count() && !result.isEmpty()) {
        position = int(result.count() - 1);
        m_scrollBar->setValue(position);
    }
    // While a name is being typed the row stays where it is; a placement that cannot be
    // found leaves the bar on the current row.
    if (!result.isEmpty() && !renameEditing() && !m_catalogue.placements().goToKey(result.at(position).order))
        m_scrollBar->setValue(int(std::max<qsizetype>(0, currentPosition())));
    m_scrollSyncing = false;
}

void PhotoViews::ClientDataSetNamesGroupsAfterScroll()
{
    // Cursor moves while search controls are filled or a search runs change nothing here.
    if (m_fillingSearchControls || m_catalogue.search().searchRunning())
        return;
    emit currentRowChanged();
    // The bar follows the cursor unless the bar itself caused this move, which would otherwise run
    // ScrollBar1Change again.
    if (!m_scrollSyncing && m_scrollBar) {
        m_scrollSyncing = true;
        const qsizetype position = currentPosition();
        if (position >= 0 && position != m_scrollBar->value())
            m_scrollBar->setValue(int(position));
        m_scrollSyncing = false;
    }
    followCurrent();
    ShowStatusLine();
}

void PhotoViews::repaintEditedRow()
{
    for (PanelGrid* grid : std::as_const(m_grids))
        if (grid)
            grid->update();
    // The list paints from its model, so its viewport needs its own repaint.
    m_list->viewport()->update();
    emit rowEdited();
}

void PhotoViews::PageControlGridsPhotosChange()
{
    // The list scrolls to its row only while visible, and each view has its own page and line
    // sizes, so both are redone for the new page.
    followCurrent();
    AdjustScrollBar();
}

bool PhotoViews::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renameEdit) {
        // Each key release while typing refreshes the status line.
        if (event->type() == QEvent::KeyRelease)
            ShowStatusLine();
        // Escape drops the typed name: clearing the modified flag makes placeRenameEdit reload the
        // stored name, and the key goes no further.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_renameEdit->setModified(false);
            placeRenameEdit();
            return true;
        }
    } else if (watched == m_pages) {
        if (event->type() == QEvent::MouseButtonPress)
            m_pressedGrid = nullptr;
    } else if (event->type() == QEvent::Resize) {
        // Only the shown view's size sets the bar's steps; the Rename grid's panels move when it
        // resizes, so the edit moves with them.
        if (watched == grid(activeView()) || (watched == m_list && activeView() == PhotoView::List))
            AdjustScrollBar();
        if (watched == grid(PhotoView::Rename))
            placeRenameEdit();
    }
    return QObject::eventFilter(watched, event);
}

void PhotoViews::followCurrent()
{
    // Every grid follows, not only the shown one, so switching tabs finds the current row on
    // screen.
    for (PanelGrid* grid : std::as_const(m_grids))
        if (grid)
            grid->followCurrent();
    m_list->followCurrent();
    placeRenameEdit();
    scheduleReadAhead();
}

// Paging on from here should find its pictures ready: idle time reads the next page's,
// then the previous page's, a few milliseconds at a time.
void PhotoViews::scheduleReadAhead()
{
    // Each call replaces the queue: the next page goes in ascending, then the previous page
    // descending from top - 1, and reversing lets pop_back take the next page first. Example: top
    // 20, page 10 and 100 rows queue 30 to 39, then 19 down to 10.
    m_readAhead.clear();
    m_readAheadView = activeView();
    PanelGrid* active = grid(m_readAheadView);
    if (!active) {
        m_readAheadTimer.stop();
        return;
    }
    const qsizetype count = rowCount();
    const qsizetype top = active->topPosition();
    const qsizetype page = active->panelCount();
    for (qsizetype position = top + page; position < std::min(count, top + 2 * page); ++position)
        m_readAhead.push_back(position);
    for (qsizetype position = top - 1; position >= std::max<qsizetype>(0, top - page); --position)
        m_readAhead.push_back(position);
    std::reverse(m_readAhead.begin(), m_readAhead.end()); // taken from the back
    if (m_readAhead.empty())
        m_readAheadTimer.stop();
    else
        m_readAheadTimer.start();
}

void PhotoViews::readAheadSome()
{
    // Each slice reads for about 4 ms; positions past a result that has since shrunk are skipped.
    // Panel 0's rectangle stands in for every panel's size.
    PanelGrid* active = grid(m_readAheadView);
    const SearchResult& result = m_catalogue.search().result();
    QElapsedTimer spent;
    spent.start();
    constexpr qint64 sliceNs = 4'000'000; // short enough not to delay input
    while (active && !m_readAhead.empty() && spent.nsecsElapsed() < sliceNs) {
        const qsizetype position = m_readAhead.back();
        m_readAhead.pop_back();
        if (position >= result.count())
            continue;
        if (const PlacementRow* placement = m_catalogue.placements().find(result.at(position).order))
            m_painter->readAhead(m_readAheadView, active->panelRect(0), active->fontMetrics(), *placement);
    }
    // The timer stops once the queue is empty or the view has no grid.
    if (!active || m_readAhead.empty()) {
        m_readAhead.clear();
        m_readAheadTimer.stop();
    }
}

// ---- The "Rename" view's name edit ----

void PhotoViews::placeRenameEdit()
{
    PanelGrid* rename = grid(PhotoView::Rename);
    const qsizetype position = currentPosition();
    const qsizetype panel = position - rename->topPosition();
    // The edit hides when there is no current row or that row is not on the Rename grid's page.
    if (position < 0 || panel < 0 || panel >= rename->panelCount()) {
        m_renameEdit->hide();
        return;
    }
    m_renameEdit->setGeometry(PhotoPanelPainter::renameEditArea(rename->panelRect(int(panel))));
    // While a name is being typed its text stays and only the geometry moves; otherwise the edit
    // reloads the current name and is marked unmodified.
    if (!renameEditing()) {
        const PlacementRow* placement = m_catalogue.placements().current();
        m_renameEdit->setText(placement ? placement->Name : QString());
        m_renameEdit->setModified(false);
    }
    m_renameEdit->show();
}

bool PhotoViews::renameEditing() const
{
    // The edit's modified flag is the whole editing state: typing sets it, and Escape, storing and
    // reloading clear it.
    return m_renameEdit->isModified();
}

void PhotoViews::postRenameEdit()
{
    if (!renameEditing())
        return;
    // Cleared first so that placeRenameEdit below reloads the name as stored.
    m_renameEdit->setModified(false);
    Table<PlacementRow>& placements = m_catalogue.placements();
    const std::optional<qint64> key = placements.currentKey();
    // An unchanged name is not written.
    if (key && placements.current()->Name != m_renameEdit->text()) {
        PlacementRow row = *placements.current();
        row.Name = m_renameEdit->text();
        // A refused name leaves the row as it was; the edit shows it again below.
        placements.update(*key, row);
    }
    placeRenameEdit();
    grid(PhotoView::Rename)->update();
    m_list->viewport()->update();
}

} // namespace telvaris
