// The import's picture path for one camera photo: decode a 4000 x 3000 JPEG at a DCT scale,
// scale to the 640 x 640 reduced copy, encode it at quality 70 and make the 50 x 50 thumbnail.
// Run: bench/codecs_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "codecs/JpegEncoder.h"
#include "codecs/PictureDecoder.h"
#include "codecs/PictureGeometry.h"
#include "codecs/Thumbnail.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <random>

using namespace telvaris;

namespace {

// Smooth gradients with sensor-like noise: about as hard to compress as a real photo.
QByteArray cameraJpeg()
{
    static const QByteArray jpeg = [] {
        QImage picture(4000, 3000, QImage::Format_RGB32);
        std::mt19937 random(42);
        std::uniform_int_distribution<int> noise(-12, 12);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int n = noise(random);
                row[x] = qRgb(std::clamp(x * 255 / 4000 + n, 0, 255), std::clamp(y * 255 / 3000 + n, 0, 255),
                              std::clamp(((x / 40 + y / 40) % 2) * 120 + 60 + n, 0, 255));
            }
        }
        return encodeBaselineJpeg(picture, 92);
    }();
    return jpeg;
}

void importPicturePath(benchmark::State& state)
{
    const QByteArray jpeg = cameraJpeg();
    const QSize bound(640, 640);
    for (auto _ : state) {
        const DecodedPicture decoded = decodePicture({jpeg, QStringLiteral(".JPG"), bound});
        const QImage reduced = scaledPicture(decoded.image, ReducedSize(decoded.sourceSize, bound));
        const QByteArray stored = encodeBaselineJpeg(reduced, 70);
        const QByteArray thumbnail = makeThumbnailBmp(decoded.image);
        benchmark::DoNotOptimize(stored.size() + thumbnail.size());
    }
    state.counters["jpeg_kb"] = double(jpeg.size()) / 1024;
}
BENCHMARK(importPicturePath)->Unit(benchmark::kMillisecond);

void decodeOnly(benchmark::State& state)
{
    const QByteArray jpeg = cameraJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePicture({jpeg, QStringLiteral(".JPG"), {640, 640}}).image.width());
}
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
