// Image operations and photo sheets, timed:
//  1. one "-90º" on a 12-megapixel JPEG photo of a catalogue, from the click's handler to the
//     photo's row posted with its new reduced copy and thumbnail (what the views then redraw
//     is one 640 x 640 copy), against `vips rot` plus `vipsthumbnail` doing the same turn and
//     reduced copy as two processes;
//  2. the 4 x 7 sheets of 1 000 photos written as a PDF: time and peak memory.
// Prints medians and the ratio. Run by hand: build/bench/image_operations_bench [RUNS]

#include "Catalogue.h"
#include "ImageOperations.h"
#include "Importer.h"
#include "MedianTime.h"
#include "PhotoSheetReport.h"
#include "PictureStore.h"
#include "SyntheticCatalogue.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace telvaris;

namespace {

// A photo-like picture: smooth gradients with fine grain, so that the JPEG has a camera's size.
QImage photoLike(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            line[x] = qRgb(std::clamp(x * 255 / width + grain, 0, 255), std::clamp(y * 255 / height + grain, 0, 255),
                           std::clamp(128 + ((x / 40 + y / 40) % 2) * 60 + grain, 0, 255));
        }
    }
    return picture;
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// An APP1 "Exif" segment with IFD0 holding the orientation (1) and 8 KB of maker notes, about
// what a camera writes.
QByteArray cameraExif()
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto u16 = [&tiff](int value) { tiff.append(char(value & 255)).append(char(value >> 8)); };
    const auto u32 = [&tiff, &u16](int value) { u16(value & 0xFFFF); u16(value >> 16); };
    u16(2);                                  // entries
    u16(0x0112); u16(3); u32(1); u16(1); u16(0); // orientation: as stored
    u16(0x927C); u16(7); u32(8192); u32(8 + 2 + 2 * 12 + 4); // maker notes after the IFD
    u32(0);                                  // no next IFD
    tiff.append(QByteArray(8192, '\x5a'));
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 255));
    return segment + body;
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir temp;

    // ---- 1. One operation on a 12-megapixel JPEG.
    const QString photos = temp.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    const QString photo = photos + QStringLiteral("/IMG_0001.jpg");
    {
        // As a camera writes it: with an EXIF block, which the turn keeps.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photoLike(4000, 3000).save(&buffer, "JPEG", 92);
        QFile file(photo);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.left(2) + cameraExif() + bytes.mid(2)) <= 0)
            return 1;
    }
    const QString data = temp.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/images"));
    double oursMs = 0;
    {
        Catalogue catalogue(data);
        if (!catalogue.OpenMainTables())
            return 1;
        Importer importer(catalogue, temp.filePath(QStringLiteral("mail")));
        importer.ImportOneFile({{}, photo, QDateTime::currentDateTime()});
        catalogue.RefreshSearchData();
        catalogue.placements().first();
        ImageOperations operations(catalogue);
        oursMs = bench::medianMilliseconds(runs, [&] {
            if (operations.ApplyImageOperation(ImageOperation::RotateRight).kind != OperationOutcome::Kind::Done)
                std::fprintf(stderr, "the operation failed\n");
        });
    }
    double vipsMs = -1;
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString thumbnail = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (!vips.isEmpty() && !thumbnail.isEmpty()) {
        const QString turned = temp.filePath(QStringLiteral("turned.jpg"));
        vipsMs = bench::medianMilliseconds(runs, [&] {
            runTool(vips, {QStringLiteral("rot"), photo, turned + QStringLiteral("[Q=92]"), QStringLiteral("d90")});
            runTool(thumbnail, {turned, QStringLiteral("-s"), QStringLiteral("640x640"), QStringLiteral("-o"),
                                temp.filePath(QStringLiteral("reduced.jpg[Q=70]"))});
        });
    }
    std::printf("one -90 turn of a 4000 x 3000 JPEG (file, reduced copy, thumbnail, row), median of %d:\n", runs);
    std::printf("  telvaris                    %8.0f ms\n", oursMs);
    if (vipsMs >= 0)
        std::printf("  vips rot + vipsthumbnail    %8.0f ms   ratio %.2f\n", vipsMs, oursMs / vipsMs);

    // ---- 2. The 4 x 7 sheets of 1 000 photos.
    const QString sheets = temp.filePath(QStringLiteral("sheets"));
    QDir().mkpath(sheets + QStringLiteral("/images"));
    if (!bench::writeSyntheticCatalogue(sheets, {1000, 0, true}))
        return 1;
    Catalogue catalogue(sheets);
    if (!catalogue.OpenMainTables())
        return 1;
    std::vector<QByteArray> copies;
    for (int i = 0; i < 8; ++i) {
        QImage reduced = photoLike(640, 480);
        QPainter(&reduced).fillRect(0, 0, 640, 120, QColor::fromHsv(i * 45, 200, 220));
        copies.push_back([&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            reduced.save(&buffer, "JPEG", 70);
            return bytes;
        }());
    }
    const PictureStore store(catalogue.pictureStore());
    int index = 0;
    for (const auto& entry : catalogue.photos().rows())
        (void)store.write(entry.row.UID, copies[size_t(index++ % 8)]);
    catalogue.RefreshSearchData();
    std::vector<qint32> orders;
    for (qsizetype i = 0; i < catalogue.search().result().count(); ++i)
        orders.push_back(catalogue.search().result().at(i).order);
    const PrintLayout layout = *parsePrintLayout("page=A4\nmargins=10 10 10 10\ncolumns=4\nrows=7\ngap=3\ncaptions=Name\n").layout;
    const long before = peakKilobytes();
    int pages = 0;
    const QString pdf = temp.filePath(QStringLiteral("sheets.pdf"));
    const double printMs = bench::medianMilliseconds(std::min(runs, 3), [&] {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        const PhotoSheetReport report(catalogue, layout);
        report.applyPageSetup(writer);
        (void)report.print(writer, orders, [&pages](int page) {
            pages = page;
            return true;
        });
    });
    std::printf("4 x 7 sheets of %zu photos as a PDF (%d pages, %lld KB), median of %d:\n", orders.size(), pages,
                QFileInfo(pdf).size() / 1024, std::min(runs, 3));
    std::printf("  time %8.0f ms   peak memory %ld MB (%ld MB before printing)\n", printMs, peakKilobytes() / 1024,
                before / 1024);
    return 0;
}
