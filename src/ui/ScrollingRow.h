#pragma once
// A page whose buttons several other pages placed: put in one row, in the order they
// stood (top to bottom, then left to right), that scrolls sideways in a narrow window
// rather than let a button fall off the page's edge. Run once every page has placed its
// buttons; the thread of the widgets.

#include <QString>

class QWidget;

namespace telvaris {

void PutInScrollingRow(QWidget* page, const QString& scrollName);

} // namespace telvaris
