#pragma once
// The six photo views of the main window's right half, bound to the placements that
// passed the search: one shared current row (the placements' cursor), the scroll bar
// beside them kept in step with it, the "Rename" view's name edit, and the status line.
// Made once by attach(); owned by the scroll bar's window. User-interface thread only.

#include "PanelGrid.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>

#include <functional>
#include <memory>
#include <optional>

class QDrag;
class QLineEdit;
class QMenu;

class QTabWidget;

namespace telvaris {

class Catalogue;
class PhotoListModel;
class PhotoListView;
class PhotoPanelPainter;

// The window's pages the views fill, as the main window names them.
struct PhotoViewPages {
    QWidget* TabSheetView1 = nullptr;      // "Complete"
    QWidget* TabSheetViewRename = nullptr; // "Rename"
    QWidget* TabSheetView2 = nullptr;      // "Small"
    QWidget* TabSheetView3 = nullptr;      // "Thumbnail"
    QWidget* TabSheetView4 = nullptr;      // "Micro !"
    QWidget* TabSheetListPhotos = nullptr; // "List"
};

class PhotoViews : public QObject, private PanelSource {
    Q_OBJECT
public:
    // Fills the pages, binds them to `catalogue` and takes over ScrollBar1 and the
    // placements' after-scroll hook (calling the hook it found first). The catalogue must
    // outlive every event the views handle; the views may outlive the catalogue only as
    // long as nothing is painted or clicked. The page control is the
    // pages' QTabWidget. Right clicks open PopupMenuPhoto after making their panel current.
    static PhotoViews* attach(const PhotoViewPages& pages, QScrollBar* ScrollBar1, QMenu* PopupMenuPhoto,
                              Catalogue& catalogue);
    ~PhotoViews() override;

    // ---- Routines other parts call ----

    // How many photos the search found; enables the one-photo buttons exactly when above 0.
    int ResultCount();
    // Makes the photos table stand on photo `photo` (the current placement's photo when
    // none). False when there is no such photo.
    bool SyncPhotoRow(std::optional<qint32> photo = std::nullopt);
    // Fits the scroll bar's range to the result and the active view's page.
    void AdjustScrollBar();
    // Rewrites the status line and returns the window caption it makes; statusLineChanged
    // carries it to the window.
    QString ShowStatusLine();
    // After every search or change of the result: the views, the bar and the status line
    // start again from the new result.
    void ResultChanged();

    // The buttons "Open File", "  Print" and "Remove" of the "One" tab.
    void setOnePhotoButtons(const QList<QWidget*>& buttons) { m_onePhotoButtons = buttons; }
    void addOnePhotoButtons(const QList<QWidget*>& buttons) { m_onePhotoButtons += buttons; }
    // Set while the search controls are refilled: the current-row rule stays silent.
    void setFillingSearchControls(bool filling) { m_fillingSearchControls = filling; }
    // The picture of a photo changed: its panels read it again.
    void forgetPicture(qint32 photo);
    // Every picture is read again (after the catalogue was replaced).
    void forgetPictures();
    // Pictures of the pages before and after the shown one are still being read ahead.
    bool readingAhead() const { return !m_readAhead.empty(); }

    // ---- State, for the window and tests ----

    PhotoView activeView() const;
    PanelGrid* grid(PhotoView view) const;
    // The control of the view shown: its grid, or the list.
    QWidget* activeControl() const;
    PhotoListView* list() const { return m_list; }
    QLineEdit* renameEdit() const { return m_renameEdit; }
    QScrollBar* scrollBar() const { return m_scrollBar; }
    // The grid (and point) of the last mouse press on a grid, for dragging; null after a
    // press elsewhere on the page control.
    PanelGrid* pressedGrid() const { return m_pressedGrid; }
    QPoint pressedPoint() const { return m_pressedPoint; }

    // Carries a panel drag to its drop instead of the platform's drag loop, for tests on a
    // platform that cannot drag.
    void setDragRunner(std::function<void(QDrag&)> run) { m_dragRunner = std::move(run); }
    // The placement a panel drag started from, while the drag lasts.
    std::optional<qint32> dragSourceOrder() const { return m_dragSourceOrder; }

    // Position of the current row in the result, or -1.
    qsizetype currentPosition() const override;

signals:
    // The window caption ("Telvaris Photo Manager - " and the status text).
    void statusLineChanged(const QString& caption);
    // The current row changed (the links list follows it).
    void currentRowChanged();
    // A double click on the "Rename" grid: the window shows the "Photo" tab.
    void renameDoubleClicked();
    // A photo or a placement was edited (name, date, time); the views have repainted it.
    void rowEdited();
    // A panel dragged from placement `dragged` was dropped on a grid's panel, which is now
    // current: placement `target` (the same one when dropped on itself).
    void panelDropped(qint32 dragged, qint32 target);

private:
    PhotoViews(const PhotoViewPages& pages, QScrollBar* scrollBar, QMenu* menu, Catalogue& catalogue);

    // PanelSource
    qsizetype rowCount() const override;
    void makeCurrent(qsizetype position) override;
    void paintPanel(PhotoView view, QPainter& painter, const QRect& panel, qsizetype position, bool current) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void gridMouseMoved(PanelGrid* grid, QPoint point, Qt::MouseButtons buttons);
    void gridDropped(PanelGrid* grid, QPoint point);
    void ScrollBar1Change(int position);
    void ClientDataSetNamesGroupsAfterScroll();
    void repaintEditedRow();
    void PageControlGridsPhotosChange();
    void followCurrent();
    void scheduleReadAhead();
    void readAheadSome();
    void placeRenameEdit();
    void postRenameEdit();
    bool renameEditing() const;

    Catalogue& m_catalogue;
    QTabWidget* m_pages = nullptr;
    QList<QWidget*> m_sheets;
    QPointer<QScrollBar> m_scrollBar;
    QList<PanelGrid*> m_grids; // by PhotoView, null for the list
    PhotoListView* m_list = nullptr;
    PhotoListModel* m_listModel = nullptr;
    QLineEdit* m_renameEdit = nullptr;
    std::unique_ptr<PhotoPanelPainter> m_painter;
    QList<QWidget*> m_onePhotoButtons;
    QPointer<PanelGrid> m_pressedGrid;
    QPoint m_pressedPoint;
    std::optional<qint32> m_dragSourceOrder;
    std::function<void(QDrag&)> m_dragRunner;
    // Positions whose pictures idle time reads next, nearest first.
    std::vector<qsizetype> m_readAhead;
    PhotoView m_readAheadView = PhotoView::Complete;
    QTimer m_readAheadTimer;
    bool m_scrollSyncing = false;
    bool m_fillingSearchControls = false;
};

} // namespace telvaris
