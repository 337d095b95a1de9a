#pragma once
// The six photo views, in the order of their tabs and of the "View" menu.

#include <QSize>

namespace telvaris {

enum class PhotoView { Complete = 0, Rename = 1, Small = 2, Thumbnail = 3, Micro = 4, List = 5 };

inline constexpr int photoViewCount = 6;

// The panel size each panel grid was designed with; the grids lay out as many panels of
// that size as fit, grown to fill the grid. "Complete" panels are as wide as the grid.
constexpr QSize designPanelSize(PhotoView view)
{
    switch (view) {
    case PhotoView::Complete: return {486, 53};
    case PhotoView::Rename: return {243, 292};
    case PhotoView::Small: return {121, 117};
    case PhotoView::Thumbnail: return {60, 73};
    case PhotoView::Micro: return {27, 34};
    case PhotoView::List: break;
    }
    return {};
}

} // namespace telvaris
