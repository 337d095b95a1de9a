/*
 * Gathers a page's direct child widgets into one horizontal row inside a scroll area that scrolls
 * sideways only. The controls are ordered as they stood, by top edge and then left edge, and the
 * stable sort keeps ties in child order. Each control keeps at least its current size, so a narrow
 * window shows the scroll bar instead of squeezing the buttons.
 */
#include "ScrollingRow.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace telvaris {

void PutInScrollingRow(QWidget* page, const QString& scrollName)
{
    // The children are taken before the scroll area is created, so the scroll area is not moved
    // into its own row.
    QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::stable_sort(controls.begin(), controls.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 8, 4, 0);
    for (QWidget* control : controls) {
        // A button hidden until it applies stays hidden.
        const bool shown = !control->isHidden();
        control->setMinimumSize(control->size());
        row->addWidget(control, 0, Qt::AlignTop);
        control->setVisible(shown);
    }
    row->addStretch();
    scroll->setWidget(content);
    // This installs the page's layout, so the page must not have one already.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

} // namespace telvaris
