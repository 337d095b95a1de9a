#pragma once
// The report engine of the photo sheets: draws placements of the catalogue, one cell each,
// as a layout arranges them, onto any paged device (a printer, its preview, a PDF file).
// Each cell's picture is the photo's reduced copy, read when its page is drawn; a photo
// without one prints an empty cell. User-interface thread (it reads the catalogue).

#include "PrintLayout.h"
#include "table/Status.h"

#include <QPagedPaintDevice>

#include <functional>
#include <vector>

namespace telvaris {

class Catalogue;

class PhotoSheetReport {
public:
    PhotoSheetReport(Catalogue& catalogue, PrintLayout layout) : m_catalogue(catalogue), m_layout(std::move(layout)) {}

    // Gives the device the layout's page size, orientation and margins.
    void applyPageSetup(QPagedPaintDevice& device) const;
    // Draws the placements `orders` in that order on the device's pages, which keep the setup
    // they have (the preview lets the user change it). A placement that went away leaves its
    // cell empty. `pageDone`, when set, hears each finished page and may return false to stop.
    Status print(QPagedPaintDevice& device, const std::vector<qint32>& orders,
                 const std::function<bool(int page)>& pageDone = {}) const;

    const PrintLayout& layout() const { return m_layout; }

private:
    Catalogue& m_catalogue;
    PrintLayout m_layout;
};

} // namespace telvaris
