/*
 * Shows the search result as a single-selection table whose current index stays in step with the
 * source's current row in both directions. followCurrent pushes the source's position into the
 * view, while presses and keyboard moves push the view's row back through makeCurrent. m_following
 * keeps the first direction from echoing into the second.
 */
#include "PhotoListView.h"

#include "PanelGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

namespace telvaris {

PhotoListView::PhotoListView(PanelSource& source, QWidget* parent) : QTableView(parent), m_source(source)
{
    setObjectName(QStringLiteral("DBGridListaFotos"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // ScrollBar1 beside the views moves through the result; a second bar would disagree.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setHighlightSections(false);
}

void PhotoListView::followCurrent()
{
    if (!model())
        return;
    const qsizetype current = m_source.currentPosition();
    m_following = true;
    if (current < 0 || current >= model()->rowCount()) {
        clearSelection();
    } else {
        // Keeps the column the user was in; with no current index the column is -1, so it falls
        // back to the first.
        const QModelIndex index = model()->index(int(current), std::max(0, currentIndex().column()));
        setCurrentIndex(index);
        // A hidden list has no height yet; it scrolls when its page is shown.
        if (isVisible())
            scrollTo(index);
    }
    m_following = false;
}

void PhotoListView::mousePressEvent(QMouseEvent* event)
{
    emit pressed();
    const int row = rowAt(event->position().toPoint().y());
    // The row is made current before the base class handles the press, so a menu that follows acts
    // on it; a press below the last row gives -1 and changes nothing.
    if (row >= 0 && row != m_source.currentPosition())
        m_source.makeCurrent(row);
    QTableView::mousePressEvent(event);
}

void PhotoListView::contextMenuEvent(QContextMenuEvent* event)
{
    popupPhotoMenu(m_menu, event);
}

void PhotoListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_following && current.isValid() && current.row() != m_source.currentPosition())
        m_source.makeCurrent(current.row());
}

} // namespace telvaris
