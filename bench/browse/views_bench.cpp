// Scrolls the "Micro !" view page by page through a synthetic catalogue of 100 000 photos on
// the offscreen platform and prints the repaint time per page: the first time a page is
// shown (thumbnails read from the table and decoded), again once they are cached, and
// when idle time between two steps read the next page ahead.
//
//   views_bench [photos]

#include "Catalogue.h"
#include "PhotoViews.h"
#include "SyntheticCatalogue.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace telvaris;

namespace {

// The synthetic thumbnails are filler bytes; real 50 x 50 bitmaps make the painting honest.
bool storeRealThumbnails(Catalogue& catalogue)
{
    std::vector<QByteArray> bitmaps;
    for (int hue = 0; hue < 360; hue += 15) {
        QImage image(50, 50, QImage::Format_RGB888);
        image.fill(QColor::fromHsv(hue, 180, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        bitmaps.push_back(bytes);
    }
    Table<PhotoRow>& photos = catalogue.photos();
    qsizetype done = 0;
    for (const auto& entry : photos.rows()) {
        if (!photos.setBlob(entry.key, photoThumbnailColumn, bitmaps[size_t(entry.key) % bitmaps.size()]))
            return false;
        if (++done % 10000 == 0 && !photos.save())
            return false;
    }
    return bool(photos.save());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int photoCount = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    QTemporaryDir folder;
    QElapsedTimer timer;
    timer.start();
    if (!bench::writeSyntheticCatalogue(folder.path(), {photoCount, 0, true})) {
        std::fprintf(stderr, "could not write the synthetic catalogue\n");
        return 1;
    }
    Catalogue catalogue(folder.path());
    if (!catalogue.OpenMainTables() || !storeRealThumbnails(catalogue)) {
        std::fprintf(stderr, "could not open the catalogue\n");
        return 1;
    }
    catalogue.RefreshSearchData();
    catalogue.placements().first();
    std::printf("catalogue of %d photos ready in %lld ms\n", photoCount, timer.elapsed());

    // The main window's view area at its design size.
    QWidget window;
    auto* pages = new QTabWidget(&window);
    pages->setTabPosition(QTabWidget::South);
    pages->setGeometry(0, 0, 491, 614);
    QList<QWidget*> sheets;
    for (const char* title : {"Complete", "Rename", "Small", "Thumbnail", "Micro !", "List"}) {
        sheets << new QWidget;
        pages->addTab(sheets.last(), QString::fromLatin1(title));
    }
    auto* bar = new QScrollBar(Qt::Vertical, &window);
    bar->setGeometry(491, 0, 20, 614);
    auto* menu = new QMenu(&window);
    PhotoViews* views =
        PhotoViews::attach({sheets[0], sheets[1], sheets[2], sheets[3], sheets[4], sheets[5]}, bar, menu, catalogue);
    window.resize(511, 614);
    window.show();
    pages->setCurrentIndex(int(PhotoView::Micro));
    QApplication::processEvents();
    PanelGrid* grid = views->grid(PhotoView::Micro);
    std::printf("\"Micro !\" view: %d x %d panels, %d photos per page\n", grid->columns(), grid->rows(),
                bar->pageStep());

    // A new result (after a search) reaches every view, the bar and the status line.
    std::vector<double> resultChanges;
    for (int i = 0; i < 11; ++i) {
        timer.restart();
        views->ResultChanged();
        QApplication::processEvents();
        resultChanges.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> firstShown;
    std::vector<double> cached;
    for (int position = 0; position <= bar->maximum(); position += bar->pageStep()) {
        timer.restart();
        bar->setValue(position); // moves the current row, as a page-down click does
        grid->repaint();
        firstShown.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        grid->repaint();
        cached.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // As a user pages: between two steps the views read the next page's pictures ahead.
    views->forgetPictures();
    std::vector<double> readAhead;
    for (int position = 0; position <= bar->maximum(); position += bar->pageStep()) {
        timer.restart();
        bar->setValue(position);
        grid->repaint();
        readAhead.push_back(double(timer.nsecsElapsed()) / 1e6);
        while (views->readingAhead())
            QApplication::processEvents();
    }

    std::printf("pages scrolled: %zu\n", cached.size());
    std::printf("repaint per page, thumbnails cached: median %.2f ms, 90th percentile %.2f ms (target under 16 ms)\n",
                median(cached), percentile90(cached));
    std::printf("page step with the first paint of its thumbnails: median %.2f ms, 90th percentile %.2f ms\n",
                median(firstShown), percentile90(firstShown));
    std::printf("page step after the pictures were read ahead in idle time: median %.2f ms, 90th percentile %.2f ms\n",
                median(readAhead), percentile90(readAhead));
    std::printf("a new result shown in every view: median %.2f ms\n", median(resultChanges));
    return 0;
}
