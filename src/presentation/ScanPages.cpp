#include "ScanPages.h"

#include "Importer.h"
#include "PictureFile.h"
#include "Translator.h"

#include <QDir>
#include <QFileInfo>

namespace telvaris {

ScanPages::ScanPages(const QString& scansFolder, const QDateTime& started) : m_folder(scansFolder), m_started(started)
{
}

QString ScanPages::scansFolderOf(const QString& homeFolder)
{
    return QDir(homeFolder).filePath(QStringLiteral("Scans"));
}

QString ScanPages::keep(const QImage& page, int number)
{
    const QString cannot = TranslateText(QStringLiteral("The scanned page could not be saved:")) + u' ';
    if (!QDir().mkpath(m_folder))
        return cannot + QDir::toNativeSeparators(m_folder);
    const QString base = m_started.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(" page ")
                         + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    // Two acquisitions within one second do not overwrite each other's pages.
    QString path = QDir(m_folder).filePath(base + QStringLiteral(".png"));
    for (int again = 2; QFileInfo::exists(path); ++again)
        path = QDir(m_folder).filePath(base + QStringLiteral(" (%1).png").arg(again));
    if (const QString failure = WritePictureFile(page, path, "png"); !failure.isEmpty())
        return cannot + failure;
    m_kept.append(path);
    return {};
}

bool ScanPages::importInto(Importer& importer)
{
    if (m_imported == m_kept.size())
        return false;
    importer.ImportAsOneRun([&] {
        for (; m_imported < m_kept.size() && !importer.stopRequested(); ++m_imported) {
            const QFileInfo file(m_kept[m_imported]);
            importer.ImportFolder(false, file.absolutePath(), file.fileName());
        }
    });
    m_imported = m_kept.size();
    return true;
}

} // namespace telvaris
