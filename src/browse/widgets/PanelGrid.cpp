/*
 * A widget that shows part of a result as a grid of panels, each painted by the PanelSource, and
 * lets the user move the current row with the mouse, the keys and the wheel. m_top is the position
 * shown in the first panel. followCurrent keeps it on a line boundary with the current row in
 * view, and it reruns on every resize. The grid never changes the rows itself: it asks the source
 * to make a row current and emits signals for presses, moves, double clicks and drops, which its
 * owner handles. Panel drags carry a placement number under a private MIME type.
 */
#include "PanelGrid.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace telvaris {

PanelGrid::PanelGrid(PhotoView view, PanelSource& source, QWidget* parent)
    : QWidget(parent), m_view(view), m_source(source)
{
    setObjectName(QStringLiteral("PanelGrid%1").arg(int(view)));
    // paintEvent fills the whole exposed area itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
}

namespace {
constexpr char PanelDragType[] = "application/x-telvaris-placement";
} // namespace

bool PanelDragStarts(Qt::MouseButtons buttons, QPoint pressed, QPoint now)
{
    // A drag starts only with the left or right button alone. Movement of more than 8 pixels,
    // measured as dx plus dy, separates it from a click.
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
        return false;
    return (now - pressed).manhattanLength() > 8;
}

QMimeData* PanelDragData(qint32 order)
{
    auto* data = new QMimeData;
    // The order travels as decimal text.
    data->setData(QLatin1String(PanelDragType), QByteArray::number(order));
    return data;
}

bool IsPanelDrag(const QMimeData* data)
{
    return data && data->hasFormat(QLatin1String(PanelDragType));
}

// The design size's number of panels, rounded to the nearest whole one, sharing the whole
// grid: a grid a little short of two panels shows two a little smaller than designed, not
// one with an empty strip beside or under it.
namespace {
int panelsAcross(int length, int designLength)
{
    // Example: a design width of 100 gives 2 panels for widths of 150 to 249 pixels and 1 panel
    // below 150, never fewer than 1.
    return std::max(1, (length + std::max(1, designLength) / 2) / std::max(1, designLength));
}
} // namespace

QSize PanelGrid::panelSize() const
{
    const QSize design = designPanelSize(m_view).expandedTo({1, 1});
    // The Complete view shows one full-width panel per line, at its design height.
    if (m_view == PhotoView::Complete)
        return {std::max(1, width()), design.height()};
    return {std::max(1, width() / columns()), std::max(1, height() / rows())};
}

int PanelGrid::columns() const
{
    if (m_view == PhotoView::Complete)
        return 1;
    return panelsAcross(width(), designPanelSize(m_view).width());
}

int PanelGrid::rows() const
{
    const int designHeight = std::max(1, designPanelSize(m_view).height());
    // "Complete" keeps its design height: only whole lines of it.
    if (m_view == PhotoView::Complete)
        return std::max(1, height() / designHeight);
    return panelsAcross(height(), designHeight);
}

QRect PanelGrid::panelRect(int panel) const
{
    const QSize size = panelSize();
    return QRect(QPoint((panel % columns()) * size.width(), (panel / columns()) * size.height()), size);
}

int PanelGrid::panelAt(QPoint point) const
{
    const QSize size = panelSize();
    // Points left of or above the grid count as the first column or line, and points past the last
    // panel map to the last one.
    const int panel = std::max(0, point.x()) / size.width() + (std::max(0, point.y()) / size.height()) * columns();
    return std::min(panelCount() - 1, panel);
}

void PanelGrid::followCurrent()
{
    const qsizetype count = m_source.rowCount();
    const qsizetype current = m_source.currentPosition();
    const int line = columns();
    const qsizetype page = panelCount();
    // Lines of panels start at a multiple of the columns, also after a resize.
    m_top -= m_top % line;
    if (current >= 0) {
        if (current < m_top)
            m_top = current - current % line;
        else if (current >= m_top + page)
            m_top = std::max<qsizetype>(0, current - current % line - (page - line));
    }
    // A shrunken result never leaves the grid past its end.
    const qsizetype lastTop = std::max<qsizetype>(0, count - 1 - (count - 1) % line - (page - line));
    m_top = std::clamp<qsizetype>(m_top, 0, lastTop);
    update();
}

void PanelGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    const qsizetype count = m_source.rowCount();
    const qsizetype current = m_source.currentPosition();
    for (int panel = 0; panel < panelCount() && m_top + panel < count; ++panel) {
        const QRect rect = panelRect(panel);
        if (!rect.intersects(event->rect()))
            continue;
        painter.save();
        painter.setClipRect(rect);
        // The clip keeps each panel's painting inside its rectangle, and save and restore undo the
        // clip before the next panel.
        m_source.paintPanel(m_view, painter, rect, m_top + panel, m_top + panel == current);
        painter.restore();
    }
}

void PanelGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    emit pressed(this, point);
    const qsizetype position = m_top + panelAt(point);
    // A press on an empty panel past the last row changes nothing.
    if (position < m_source.rowCount() && position != m_source.currentPosition())
        m_source.makeCurrent(position);
    setFocus(Qt::MouseFocusReason);
    // Taken here: a press that reached the page control would mean "not on a grid".
    event->accept();
    emit panelPressed(point, event->button());
}

void PanelGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

void PanelGrid::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(this, event->position().toPoint(), event->buttons());
    QWidget::mouseMoveEvent(event);
}

void PanelGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsPanelDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PanelGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (IsPanelDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PanelGrid::dropEvent(QDropEvent* event)
{
    if (!IsPanelDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit dropped(this, event->position().toPoint());
}

void popupPhotoMenu(QMenu* menu, QContextMenuEvent* event)
{
    // With no menu, the event is ignored so that Qt can offer it to the parent widget.
    if (!menu) {
        event->ignore();
        return;
    }
    popupRightAligned(menu, event->globalPos());
    event->accept();
}

void popupRightAligned(QMenu* menu, QPoint globalPointer)
{
    // Polishing first makes sizeHint reflect the style, so the menu's right edge lands on the
    // pointer.
    menu->ensurePolished();
    menu->popup(globalPointer - QPoint(menu->sizeHint().width(), 0));
}

void PanelGrid::contextMenuEvent(QContextMenuEvent* event)
{
    popupPhotoMenu(m_menu, event);
}

void PanelGrid::moveCurrentBy(qsizetype offset)
{
    const qsizetype count = m_source.rowCount();
    if (count == 0)
        return;
    // With no current row (a negative position), the move starts from 0. The target is clamped to
    // the rows, so Home and End, which move by the row count, reach the ends.
    const qsizetype target = std::clamp<qsizetype>(std::max<qsizetype>(0, m_source.currentPosition()) + offset, 0, count - 1);
    if (target != m_source.currentPosition())
        m_source.makeCurrent(target);
}

void PanelGrid::keyPressEvent(QKeyEvent* event)
{
    const qsizetype count = m_source.rowCount();
    switch (event->key()) {
    case Qt::Key_Left: moveCurrentBy(-1); break;
    case Qt::Key_Right: moveCurrentBy(1); break;
    case Qt::Key_Up: moveCurrentBy(-columns()); break;
    case Qt::Key_Down: moveCurrentBy(columns()); break;
    case Qt::Key_PageUp: moveCurrentBy(-panelCount()); break;
    case Qt::Key_PageDown: moveCurrentBy(panelCount()); break;
    case Qt::Key_Home: moveCurrentBy(-count); break;
    case Qt::Key_End: moveCurrentBy(count); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void PanelGrid::wheelEvent(QWheelEvent* event)
{
    // One line of panels per notch.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    moveCurrentBy(-qsizetype(notches) * columns());
    event->accept();
}

void PanelGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size changes the columns and the panel count, so m_top is realigned and the current
    // row kept visible.
    followCurrent();
}

} // namespace telvaris
