#pragma once
// A grid of equal panels, one per row of a result, painted from the row at each position;
// only the panels that fit are laid out and only those in the damaged area are painted.
// The grid never scrolls by itself: it keeps the current row on screen. User-interface
// thread only.

#include "PhotoView.h"

#include <QWidget>

class QContextMenuEvent;
class QMimeData;
class QMenu;

namespace telvaris {

// What a grid shows: the rows by position and the current one.
class PanelSource {
public:
    virtual ~PanelSource() = default;
    virtual qsizetype rowCount() const = 0;
    virtual qsizetype currentPosition() const = 0; // -1 when there is no current row
    virtual void makeCurrent(qsizetype position) = 0;
    virtual void paintPanel(PhotoView view, QPainter& painter, const QRect& panel, qsizetype position,
                            bool current) = 0;
};

// Whether a pointer that went down at `pressed` and is now at `now` with `buttons` held
// starts dragging its panel: exactly the left or exactly the right button, and more than
// 8 pixels away (the sum of both directions).
bool PanelDragStarts(Qt::MouseButtons buttons, QPoint pressed, QPoint now);

// Opens the photo menu for a context menu event, or passes the event on without one.
void popupPhotoMenu(QMenu* menu, QContextMenuEvent* event);
// Opens `menu` right-aligned: its top right corner at the pointer.
void popupRightAligned(QMenu* menu, QPoint globalPointer);

// The data a dragged panel carries: its placement number under this program's own type,
// so that nothing dragged in from elsewhere is taken for a panel.
QMimeData* PanelDragData(qint32 order);
bool IsPanelDrag(const QMimeData* data);

class PanelGrid : public QWidget {
    Q_OBJECT
public:
    PanelGrid(PhotoView view, PanelSource& source, QWidget* parent);

    PhotoView view() const { return m_view; }
    QSize panelSize() const;
    int columns() const;
    int rows() const;
    int panelCount() const { return columns() * rows(); }
    // Position of the row in the top-left panel.
    qsizetype topPosition() const { return m_top; }
    QRect panelRect(int panel) const;
    // The panel a mouse press at `point` falls on, always one of the laid-out panels.
    int panelAt(QPoint point) const;

    // Brings the current row on screen (moving by whole lines of panels) and repaints.
    void followCurrent();
    // The pop-up menu a right click opens, after the click made its panel current.
    void setPhotoMenu(QMenu* menu) { m_menu = menu; }

signals:
    void pressed(PanelGrid* grid, QPoint point);
    // After a press made its panel current and took the focus.
    void panelPressed(QPoint point, Qt::MouseButton button);
    void doubleClicked();
    void mouseMoved(PanelGrid* grid, QPoint point, Qt::MouseButtons buttons);
    // A panel drag of this program was dropped at `point`.
    void dropped(PanelGrid* grid, QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Makes the row `offset` positions away current, stopping at either end.
    void moveCurrentBy(qsizetype offset);

    PhotoView m_view;
    PanelSource& m_source;
    QMenu* m_menu = nullptr;
    qsizetype m_top = 0;
};

} // namespace telvaris
