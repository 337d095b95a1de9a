#pragma once
// Where scanned pages go: each is kept as a PNG file in the home folder's "Scans" folder,
// named by the acquisition's date and time and the page's number, and the files kept are
// then imported into the catalogue like any picture file. Owning thread only.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

namespace telvaris {

class Importer;

class ScanPages {
public:
    // `started` names the acquisition's files.
    ScanPages(const QString& scansFolder, const QDateTime& started);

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
    int m_imported = 0;
};

} // namespace telvaris
