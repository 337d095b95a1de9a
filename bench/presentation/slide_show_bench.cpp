// The slide show on the screen it is given (run it under Xvfb: see slide_show_bench.sh):
//   classic  - milliseconds from a forward key to the next 12-megapixel photo painted, with the
//              photo read ahead while the one before was shown, and without (as the first photo)
//   animated - frames per second of the turning prism during a forward transition
//   memory   - resident memory while stepping through many photos, classic and animated
//
//   slide_show_bench classic|animated|memory [photos]

#include "Catalogue.h"
#include "ResidentMemory.h"
#include "PictureStore.h"
#include "SlideImage.h"
#include "SlideShowSurface.h"
#include "TFormSlideShow.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace telvaris;
using telvaris::bench::residentKilobytes;

namespace {

// Encodes the picture into memory through a QBuffer; if the save fails, the returned array is
// empty, which make() treats as a failed write.
QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// A photo-like 4000 x 3000 picture: gradients and noise, so the JPEG is as large as a camera's.
QImage cameraPicture(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24));
            // The & 255 wraps each channel into 0..255 rather than clamping, e.g. seed 0, x = 3999
            // and noise 23 give 249 + 23 = 272, stored as 16, so the picture keeps sharp edges as
            // well as gradients.
            line[x] = qRgb((x / 16 + seed * 40 + noise) & 255, (y / 12 + noise) & 255, ((x + y) / 28 + seed * 90) & 255);
        }
    }
    return image;
}

// The folder is declared before the catalogue, so it is destroyed after it and the catalogue's
// files are still there while it closes.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<Catalogue> catalogue;
    QStringList sources;

    // `photos` placements over `distinct` camera files.
    bool make(int photos, int distinct)
    {
        // "sources" holds the full camera JPEGs named by each photo's NameOriginal; "images" holds
        // the 640 x 480 copies at quality 70 that PictureStore keeps under each UID.
        QDir().mkpath(folder.filePath(QStringLiteral("images")));
        QDir().mkpath(folder.filePath(QStringLiteral("sources")));
        for (int i = 0; i < distinct; ++i) {
            const QImage picture = cameraPicture(i);
            const QString path = folder.filePath(QStringLiteral("sources/camera%1.jpg").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg(picture, 92)) <= 0)
                return false;
            sources << path;
            PictureStore(folder.filePath(QStringLiteral("images")))
                .write(QStringLiteral("UID-%1").arg(i), jpeg(picture.scaled(640, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation), 70));
        }
        catalogue = std::make_unique<Catalogue>(folder.path());
        if (!catalogue->OpenMainTables())
            return false;
        // Placements cycle over the distinct files: with 21 photos over 8 files, photo 10 gets
        // UID-2 and camera2.jpg; a failed photo or placement append makes the whole fixture fail.
        for (int i = 0; i < photos; ++i) {
            PhotoRow photo;
            photo.Extension = QStringLiteral(".jpg");
            photo.Thumbnail = QStringLiteral("F");
            photo.UID = QStringLiteral("UID-%1").arg(i % distinct);
            photo.Width = 4000;
            photo.Height = 3000;
            photo.NameOriginal = sources[i % distinct];
            const auto number = catalogue->photos().append(photo);
            if (!number || !catalogue->placements().append({0, QStringLiteral("photo%1").arg(i), folder.path(), qint32(*number)}))
                return false;
        }
        // The search data is refreshed after all appends and the cursor put on the first
        // placement, where the show starts.
        catalogue->RefreshSearchData();
        catalogue->placements().first();
        return true;
    }
};

// The settings source yields "0" and the requested mode; the window is frameless and as large as
// the primary screen, begun for showing before it is shown, and given 300 ms after exposure before
// any timing.
std::unique_ptr<TFormSlideShow> openShow(Catalogue& catalogue, SlideMode mode)
{
    auto window = std::make_unique<TFormSlideShow>(catalogue, nullptr);
    window->setSettingsSource([] { return QStringLiteral("0"); }, [mode] { return mode; });
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->resize(QGuiApplication::primaryScreen()->size());
    window->begin(TFormSlideShow::Purpose::Show);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        std::printf("the window did not show\n");
    QTest::qWait(300);
    return window;
}

// The forced repaint paints the new photo before returning and sync waits for the display server,
// so the time runs from the key to the photo on the screen, including its decode when nothing was
// read ahead.
double forwardToPainted(TFormSlideShow& window)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&window, Qt::Key_Right);
    window.image()->repaint();
    QGuiApplication::sync(); // the X server has the picture
    return double(timer.nsecsElapsed()) / 1e6;
}

// The CPU time of the whole process in milliseconds, e.g. 2 s and 500 000 000 ns give 2500 ms.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Sorts a copy; for an even count, such as 10 values, it returns the sixth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Forwards alternate: even steps wait 800 ms so the next photo is read ahead, odd steps clear the
// read-ahead first; 21 photos give 20 forwards, 10 of each kind.
int classic(int photos)
{
    Fixture fixture;
    if (!fixture.make(photos, std::min(photos, 8)))
        return 1;
    auto window = openShow(*fixture.catalogue, SlideMode::Classic);
    std::vector<double> ahead, cold;
    for (int i = 0; i + 1 < photos; ++i) {
        const bool readAhead = i % 2 == 0;
        if (readAhead)
            QTest::qWait(800); // the user looks at the photo; the next one decodes meanwhile
        else
            window->readAhead().clear(); // as for the first photo: nothing read ahead
        (readAhead ? ahead : cold).push_back(forwardToPainted(*window));
    }
    const QSize screen = QGuiApplication::primaryScreen()->size();
    std::printf("classic, 4000 x 3000 JPEGs on %d x %d, forward key to next photo painted (median of %zu / %zu):\n",
                screen.width(), screen.height(), ahead.size(), cold.size());
    std::printf("  read ahead          %8.1f ms\n", median(ahead));
    std::printf("  not read ahead      %8.1f ms\n", median(cold));
    std::printf("  ratio               %8.2f\n", median(cold) / median(ahead));
    return 0;
}

// Uses four more placements than transitions, over four distinct files.
int animated(int transitions)
{
    Fixture fixture;
    if (!fixture.make(transitions + 4, 4))
        return 1;
    auto window = openShow(*fixture.catalogue, SlideMode::Animated);
    // A null surface means the animated mode has no OpenGL surface to paint on.
    if (!window->surface()) {
        std::printf("no OpenGL\n");
        return 1;
    }
    std::vector<double> fps, seconds, cpuPerFrame;
    for (int i = 0; i < transitions; ++i) {
        const qint64 before = window->surface()->framesPainted();
        const double cpuBefore = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(window.get(), Qt::Key_Right);
        // Waits in 1 ms slices that keep events running until the transition ends; frames are
        // counted from the surface's counter, and the CPU share is divided by at least one frame
        // so a transition with none painted cannot divide by zero.
        while (window->transitionRunning())
            QTest::qWait(1);
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        const double frames = double(window->surface()->framesPainted() - before);
        fps.push_back(frames / elapsed);
        seconds.push_back(elapsed);
        cpuPerFrame.push_back((processCpuMs() - cpuBefore) / std::max(1.0, frames));
    }
    const QSize screen = QGuiApplication::primaryScreen()->size();
    std::printf("animated, %d x %d, %s, forward transitions of 100 steps (median of %d):\n", screen.width(),
                screen.height(), qPrintable(QString::fromLatin1(qgetenv("GALLIUM_DRIVER"))), transitions);
    std::printf("  frames per second   %8.1f\n", median(fps));
    std::printf("  transition          %8.2f s (2.50 s at 25 ms a step)\n", median(seconds));
    std::printf("  CPU time a frame    %8.1f ms (this process, all its threads; the X server's share not counted)\n",
                median(cpuPerFrame));
    return 0;
}

// Both modes start from the first placement; each window is destroyed at the end of its pass,
// after the memory read following close.
int memory(int photos)
{
    Fixture fixture;
    if (!fixture.make(photos, 8))
        return 1;
    for (const SlideMode mode : {SlideMode::Classic, SlideMode::Animated}) {
        fixture.catalogue->placements().first();
        auto window = openShow(*fixture.catalogue, mode);
        long at50 = 0;
        for (int i = 1; i < photos; ++i) {
            // Character keys step without the turn: memory, not the animation, is measured.
            QTest::keyClick(window.get(), Qt::Key_N);
            // In animated mode a frame is drawn at each step, so the surface's memory is counted
            // too.
            if (mode == SlideMode::Animated)
                window->surface()->drawFrame();
            if (i == 50)
                at50 = residentKilobytes();
        }
        QCoreApplication::processEvents();
        const long atEnd = residentKilobytes();
        window->close();
        QCoreApplication::processEvents();
        std::printf("%s: resident after 50 photos %ld MiB, after %d photos %ld MiB, after closing %ld MiB\n",
                    mode == SlideMode::Classic ? "classic " : "animated", at50 / 1024, photos, atEnd / 1024,
                    residentKilobytes() / 1024);
    }
    return 0;
}

} // namespace

// The first argument chooses the measurement, anything else running classic; the second gives the
// count, with defaults of 5 transitions, 500 photos and 21 photos.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString what = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("classic");
    if (what == QLatin1String("animated"))
        return animated(argc > 2 ? atoi(argv[2]) : 5);
    if (what == QLatin1String("memory"))
        return memory(argc > 2 ? atoi(argv[2]) : 500);
    return classic(argc > 2 ? atoi(argv[2]) : 21);
}
