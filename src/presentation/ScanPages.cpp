/*
 * Keeps each scanned page as a PNG file in the scans folder and, on the worker thread made at
 * construction, builds the catalogue's prepared pictures from the page in memory while the file is
 * written. keep stores the path and its prepared picture at the same index of two parallel lists,
 * and importInto later hands the pairs not yet imported to the importer in one run.
 */
#include "ScanPages.h"

#include "Importer.h"
#include "PictureFile.h"
#include "ScanAcquisition.h"
#include "Translator.h"

#include <QDir>
#include <QFileInfo>

#include <future>
#include <memory>
#include <limits>
#include <utility>

namespace telvaris {

ScanPages::ScanPages(const QString& scansFolder, const QDateTime& started)
    : m_folder(scansFolder), m_started(started), m_worker(std::make_unique<QThreadPool>())
{
    // Makes the pool's thread here, before any page arrives, so that keep never waits for a thread
    // to start.
    startWorker(*m_worker);
}

ScanPages::~ScanPages() = default;

QString ScanPages::scansFolderOf(const QString& homeFolder)
{
    return QDir(homeFolder).filePath(QStringLiteral("Scans"));
}

QString ScanPages::keep(const QImage& page, int number)
{
    const QString cannot = TranslateText(QStringLiteral("The scanned page could not be saved:")) + u' ';
    if (!QDir().mkpath(m_folder))
        return cannot + QDir::toNativeSeparators(m_folder);
    // The page number takes at least two digits: page 3 gives " page 03", while page 123 stays
    // "123".
    const QString base = m_started.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(" page ")
                         + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    // Two acquisitions within one second do not overwrite each other's pages.
    QString path = QDir(m_folder).filePath(base + QStringLiteral(".png"));
    // The first clash tries " (2).png", then " (3).png", and so on until a name is free.
    for (int again = 2; QFileInfo::exists(path); ++again)
        path = QDir(m_folder).filePath(base + QStringLiteral(" (%1).png").arg(again));
    // The second core makes the catalogue's pictures while this one compresses the file.
    PreparedPicture made;
    std::future<void> prepared = finishes(*m_worker, [&made, page] {
        made = PreparePicture({}, QStringLiteral(".PNG"), QImage(), page);
        made.ColorDepth = page.isGrayscale() ? 0 : 24; // as the PNG file reads
    });
    // zlib's fastest level: a page compresses in half the time for a file a sixth larger.
    const QString failure = WritePictureFile(page, path, "png", [](QImageWriter& writer) { writer.setQuality(80); });
    // The worker writes into the local `made`, so it must have finished before `made` is read or
    // goes out of scope, even when writing the file failed.
    prepared.wait();
    if (!failure.isEmpty())
        return cannot + failure;
    // A file larger than qint32 can hold is recorded as qint32's largest value.
    made.Sizeinbytes = qint32(std::min<qint64>(QFileInfo(path).size(), std::numeric_limits<qint32>::max()));
    m_kept.append(path);
    m_prepared.append(std::move(made));
    return {};
}

bool ScanPages::importInto(Importer& importer)
{
    if (m_imported == m_kept.size())
        return false;
    importer.ImportAsOneRun([&] {
        for (; m_imported < m_kept.size() && !importer.stopRequested(); ++m_imported) {
            const QFileInfo file(m_kept[m_imported]);
            ImportRequest request;
            request.folder = file.absolutePath();
            request.fileName = file.fileName();
            request.date = file.lastModified();
            // Moves the prepared picture out, leaving an empty one, so its images are not held
            // twice once imported.
            request.prepared = std::exchange(m_prepared[m_imported], {});
            importer.ImportOneFile(request);
        }
    });
    // Pages skipped because the importer was asked to stop count as imported too, so the next call
    // does not offer them again.
    m_imported = m_kept.size();
    return true;
}

} // namespace telvaris
