#pragma once
// The "Import" page and File > Import: one file, a folder (with its sub-folders when asked)
// or a whole drive, with the import panel's four counters and "S T O P" while the pages
// are hidden, each picture shown as it is imported, and the summary at the end. The work
// is the Importer's; this class shows it. User-interface thread only.

#include "ImportObserver.h"
#include "Importer.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace telvaris {

class Catalogue;
class HomeFolder;
class TFormPhotoManager;

class ImportPage : public QObject, public ImportObserver {
    Q_OBJECT
public:
    // An entry of the drive list: the folder imported and the text shown.
    struct Drive {
        QString root;
        QString label;
    };
    using DriveSource = std::function<QList<Drive>()>;

    ImportPage(TFormPhotoManager& window, Catalogue& catalogue, const HomeFolder& home);

    Importer& importer() { return m_importer; }
    // Runs after every import run, once the views may show the new result.
    void setAfterRun(std::function<void()> afterRun) { m_afterRun = std::move(afterRun); }
    // Until start-up ends, choosing a drive only remembers it.
    void setStartingUp(bool startingUp) { m_startingUp = startingUp; }

    // The entry points once their file or folder is known.
    void importFile(const QString& path);
    void importFolder(const QString& folder);
    void importDrive(const QString& root);
    void BitBtnStopImportClick();
    // "Read from scanner": the scan dialog, then the pages scanned imported.
    void Button48Click();
    // The mounted volumes, read again; done each time the user opens the list.
    void DriveComboBox1DropDown();
    // Where the drive list comes from: the mounted volumes unless a test says otherwise.
    void setDriveSource(DriveSource source) { m_driveSource = std::move(source); }
    static QList<Drive> MountedVolumes();

    void importStarted() override;
    void countersChanged(const ImportCounters& counters) override;
    void showFile(const QString& sourcePath, const QImage& picture) override;
    void importEnded(const QString& summary) override;
    void processEvents() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BitBtnImportOneImageClick();
    void BitBtnFromFolderClick();
    void DriveComboBox1Change(int index);
    void setPagesShown(bool shown);

    TFormPhotoManager& m_window;
    Importer m_importer;
    std::function<void()> m_afterRun;
    DriveSource m_driveSource = MountedVolumes;
    QString m_scansFolder;
    QString m_lastFolder;
    QString m_lastPictureFolder;
    QString m_rememberedDrive;
    QString m_captionBefore;
    bool m_startingUp = true;
};

} // namespace telvaris
