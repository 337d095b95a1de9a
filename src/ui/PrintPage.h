#pragma once
// The "Print" tab: the four layout buttons and the range choice; the "One" tab's "  Print" and
// the pop-up "Print" (one photo, 1 x 1). Runs the photo-sheet report through Qt's print
// preview, whose print dialog also writes a PDF file. User-interface thread only.

#include "PrintLayout.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QButtonGroup;

namespace telvaris {

class Catalogue;
class PhotoSheetReport;
class PhotoViews;
class TFormPhotoManager;

class PrintPage : public QObject {
    Q_OBJECT
public:
    PrintPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views);

    // A layout button: the photos the range choice picks from the search result, through
    // the layout's file. A missing or damaged file is named in a message and nothing prints.
    void ButtonShowPhotoAlbumClick(SheetLayout layout);
    // "  Print" and the pop-up "Print": the current photo alone, 1 x 1.
    void ButtonPrintOneClick();

    PrintChoice choice() const;
    void setChoice(PrintChoice choice);

    // Shows the report to the user (the print preview, by default) for the placements
    // `orders`. Tests replace it.
    using ReportRunner = std::function<void(const PhotoSheetReport& report, const std::vector<qint32>& orders)>;
    void setReportRunner(ReportRunner runner) { m_runReport = std::move(runner); }
    void setMessageShower(std::function<void(const QString&)> show) { m_showMessage = std::move(show); }
    // Where the layout files are: beside the program unless told.
    void setLayoutFolder(const QString& folder) { m_layoutFolder = folder; }

private:
    void runPreview(const PhotoSheetReport& report, const std::vector<qint32>& orders);

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    PhotoViews& m_views;
    QButtonGroup* m_choices = nullptr;
    QString m_layoutFolder;
    ReportRunner m_runReport;
    std::function<void(const QString&)> m_showMessage;
};

} // namespace telvaris
