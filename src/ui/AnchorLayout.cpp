/*
 * A QLayout that places each item from its design rectangle relative to a design size. setGeometry
 * measures how far the parent has grown past that size, and place() shifts or stretches each item
 * on each axis by its anchored edges. Items added with addAnchored carry explicit anchors, while
 * those from addItem are pinned to the left and top. The layout owns its QLayoutItem wrappers and
 * deletes the ones it still holds.
 */
#include "AnchorLayout.h"

#include <QWidget>

namespace telvaris {

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize)
    : QLayout(parent), m_designSize(designSize)
{
    // Zero margins make the design coordinates map straight onto the parent.
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout()
{
    // Items already handed out by takeAt are no longer in the list and are not deleted here.
    for (const Anchored& anchored : m_items)
        delete anchored.item;
}

void AnchorLayout::addAnchored(QWidget* widget, QRect design, Qt::Edges anchors)
{
    // Reparents the widget to the layout's parent widget.
    addChildWidget(widget);
    m_items.append({new QWidgetItem(widget), design, anchors});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item)
{
    // Items without anchors keep their design place at the top left.
    const QRect design = item->widget() ? item->widget()->geometry() : QRect();
    m_items.append({item, design, Qt::LeftEdge | Qt::TopEdge});
}

QRect AnchorLayout::place(const Anchored& anchored, QSize size) const
{
    const QRect& d = anchored.design;
    const int grownWidth = size.width() - m_designSize.width();
    const int grownHeight = size.height() - m_designSize.height();
    // Example: design x 10, width 100, design width 400, parent width 500, so grown is 100. Both
    // edges give x 10, width 200; right only gives x 110; left only gives x 10; neither gives x
    // 60. When the parent shrinks, the stretched width is clamped at 0.
    auto span = [](bool first, bool second, int start, int length, int grown) {
        if (first && second)
            return std::pair{start, std::max(0, length + grown)};
        if (second)
            return std::pair{start + grown, length};
        if (first)
            return std::pair{start, length};
        return std::pair{start + grown / 2, length}; // neither: stays centred
    };
    const auto [x, width] = span(anchored.anchors & Qt::LeftEdge, anchored.anchors & Qt::RightEdge, d.x(), d.width(), grownWidth);
    const auto [y, height] = span(anchored.anchors & Qt::TopEdge, anchored.anchors & Qt::BottomEdge, d.y(), d.height(), grownHeight);
    return {x, y, width, height};
}

void AnchorLayout::setDesign(const QWidget* widget, QRect design)
{
    // Every entry for the widget is updated, not only the first.
    for (Anchored& anchored : m_items)
        if (anchored.item->widget() == widget)
            anchored.design = design;
    invalidate();
}

QRect AnchorLayout::design(const QWidget* widget) const
{
    for (const Anchored& anchored : m_items)
        if (anchored.item->widget() == widget)
            return anchored.design;
    return {};
}

QRect AnchorLayout::placeFor(const QWidget* widget, QSize size) const
{
    for (const Anchored& anchored : m_items)
        if (anchored.item->widget() == widget)
            return place(anchored, size);
    // An unknown widget keeps its current geometry.
    return widget ? widget->geometry() : QRect();
}

void AnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // The design decides the size: a widget's own size policy does not shrink it.
    for (const Anchored& anchored : m_items) {
        // place() works from (0, 0), so the result is shifted to the layout's origin.
        const QRect target = place(anchored, rect.size()).translated(rect.topLeft());
        if (QWidget* widget = anchored.item->widget())
            widget->setGeometry(target);
        else
            anchored.item->setGeometry(target);
    }
}

QLayoutItem* AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index).item;
}

} // namespace telvaris
