#pragma once
// Where scanned pages go: each is kept as a PNG file in the home folder's "Scans" folder,
// named by the acquisition's date and time and the page's number, and the files kept are
// then imported into the catalogue like any picture file. The reduced copy and thumbnail
// are made from the page in memory while its file is written, so the import does not read
// the file back. Owning thread only.

#include "PictureStore.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>

namespace telvaris {

class Importer;

class ScanPages {
public:
    // `started` names the acquisition's files.
    // Made before the scanner starts, as it makes its worker thread.
    ScanPages(const QString& scansFolder, const QDateTime& started);
    ~ScanPages();

    static QString scansFolderOf(const QString& homeFolder);
    // Writes the page whole or not at all; returns the translated reason when it could not.
    QString keep(const QImage& page, int number);
    // Imports the pages kept since the last call in one run, with its counters and summary;
    // false when there was nothing to import.
    bool importInto(Importer& importer);

    const QStringList& keptFiles() const { return m_kept; }

private:
    QString m_folder;
    QDateTime m_started;
    QStringList m_kept;
    QList<PreparedPicture> m_prepared; // beside m_kept
    int m_imported = 0;
    std::unique_ptr<QThreadPool> m_worker; // makes the catalogue's pictures of a page
};

} // namespace telvaris
