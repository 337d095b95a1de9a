/*
 * Wires the import page's buttons, File menu actions and drive list to one Importer, and shows a
 * run while it goes on. Each way in ends in ImportFolder. A single file is imported by its folder
 * and name with subfolders off. A folder is imported with subfolders as the check box says, and a
 * drive always with subfolders. importStarted hides the ordinary pages behind the import panel,
 * countersChanged and showFile update the counters, title and preview, and importEnded restores
 * the pages and title and shows the summary. The drive list is refilled whenever it is about to
 * open.
 */
#include "ImportPage.h"

#include "HomeFolder.h"
#include "SaneDriver.h"
#include "ScanDialog.h"
#include "ScanPages.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStorageInfo>

namespace telvaris {

namespace {

// "All" first, with every extension the import takes, so that no importable file is
// hidden; then the usual single kinds.
QString pictureFilter()
{
    QStringList all;
    for (const QString& extension : Importer::acceptedExtensionList())
        all << u'*' + extension.toLower() << u'*' + extension;
    const QString kinds[][2] = {
        {QStringLiteral("All"), all.join(u' ')},
        {QStringLiteral("JPEG"), QStringLiteral("*.jpg *.jpeg *.JPG *.JPEG")},
        {QStringLiteral("Bitmap"), QStringLiteral("*.bmp *.BMP")},
        {QStringLiteral("Icon"), QStringLiteral("*.ico *.ICO")},
        {QStringLiteral("Presentation"), QStringLiteral("*.ppt *.pps *.PPT *.PPS")},
    };
    QStringList filters;
    for (const auto& [name, patterns] : kinds)
        filters << TranslateText(name) + QStringLiteral(" (") + patterns + u')';
    // ";;" separates QFileDialog filters. The closing "* (*)" lets any file be picked.
    return filters.join(QStringLiteral(";;")) + QStringLiteral(";;* (*)");
}

} // namespace

ImportPage::ImportPage(TFormPhotoManager& window, Catalogue& catalogue, const HomeFolder& home)
    : QObject(&window)
    , m_window(window)
    , m_importer(catalogue, home.emailAttachmentsFolder(), this)
    , m_scansFolder(ScanPages::scansFolderOf(home.path()))
{
    Ui::TFormPhotoManager& ui = window.ui();
    auto* scan = new QPushButton(TranslateText(QStringLiteral("Read from scanner")), ui.TabSheetImport);
    scan->setObjectName(QStringLiteral("Button48"));
    scan->setGeometry(290, 146, 190, 34);
    connect(scan, &QPushButton::clicked, this, &ImportPage::Button48Click);
    connect(ui.BitBtnImportOneImage, &QPushButton::clicked, this, &ImportPage::BitBtnImportOneImageClick);
    connect(ui.ActionFileImportFromFile, &QAction::triggered, this, &ImportPage::BitBtnImportOneImageClick);
    connect(ui.BitBtnFromFolder, &QPushButton::clicked, this, &ImportPage::BitBtnFromFolderClick);
    connect(ui.ActionFileImportFromFolder, &QAction::triggered, this, &ImportPage::BitBtnFromFolderClick);
    // One handler serves both the button and the menu action. An empty list gives no root, and
    // then nothing is imported.
    auto fromDrive = [this] {
        const QString root = m_window.ui().DriveComboBox1->currentData().toString();
        if (!root.isEmpty())
            importDrive(root);
    };
    connect(ui.BitBtnImportFromDrive, &QPushButton::clicked, this, fromDrive);
    connect(ui.ActionFileImportFromDrive, &QAction::triggered, this, fromDrive);
    connect(ui.BitBtnStopImport, &QPushButton::clicked, this, &ImportPage::BitBtnStopImportClick);
    // activated fires only on the user's choice, not on setCurrentIndex, so refilling the list
    // never starts an import by itself.
    connect(ui.DriveComboBox1, &QComboBox::activated, this, &ImportPage::DriveComboBox1Change);
    for (QAction* entry : {ui.ActionFileImportFromFile, ui.ActionFileImportFromFolder, ui.ActionFileImportFromDrive})
        entry->setEnabled(true);
    ui.DriveComboBox1->installEventFilter(this);
    // Fills the list once at construction. While m_startingUp is set, the first drive shown
    // becomes m_rememberedDrive.
    DriveComboBox1DropDown();
}

QList<ImportPage::Drive> ImportPage::MountedVolumes()
{
    QList<Drive> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are invalid or not ready are left out of the list.
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        // The label is the root alone when the display name equals it, otherwise the root followed
        // by two spaces and the name in parentheses.
        drives.append({root, volume.displayName() == root ? root : root + QStringLiteral("  (") + volume.displayName() + u')'});
    }
    return drives;
}

void ImportPage::DriveComboBox1DropDown()
{
    QComboBox* drives = m_window.ui().DriveComboBox1;
    // The chosen root is re-selected after the refill if it is still mounted. Otherwise the list
    // falls back to its first entry.
    const QString chosen = drives->currentData().toString();
    drives->clear();
    for (const Drive& drive : m_driveSource())
        drives->addItem(drive.label, drive.root);
    const int again = drives->findData(chosen);
    drives->setCurrentIndex(again >= 0 ? again : 0);
    // The drive the list starts on is the one chosen during start-up.
    if (m_startingUp)
        m_rememberedDrive = drives->currentData().toString();
}

bool ImportPage::eventFilter(QObject* watched, QEvent* event)
{
    // Every way of opening the list reads the volumes again before it shows them.
    if (watched == m_window.ui().DriveComboBox1) {
        bool opens = false;
        if (event->type() == QEvent::MouseButtonPress)
            opens = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool alt = key->modifiers() & Qt::AltModifier;
            // These are the keys that open a combo box's list: F4 without Alt, Alt with Down or
            // Up, Space and Select. The event is not consumed.
            opens = (key->key() == Qt::Key_F4 && !alt) || ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && alt)
                    || key->key() == Qt::Key_Space || key->key() == Qt::Key_Select;
        }
        if (opens)
            DriveComboBox1DropDown();
    }
    return QObject::eventFilter(watched, event);
}

void ImportPage::DriveComboBox1Change(int index)
{
    const QString drive = m_window.ui().DriveComboBox1->itemData(index).toString();
    // During start-up, or before any drive is remembered, a choice is only remembered. Afterwards,
    // choosing a different drive imports it, and choosing the remembered one does nothing.
    if (m_startingUp || m_rememberedDrive.isEmpty()) {
        m_rememberedDrive = drive;
        return;
    }
    if (drive != m_rememberedDrive)
        importDrive(drive);
}

void ImportPage::BitBtnImportOneImageClick()
{
    const QString path = QFileDialog::getOpenFileName(&m_window, TranslateText(QStringLiteral("Import photo from file")),
                                                      m_lastPictureFolder, pictureFilter());
    if (!path.isEmpty())
        importFile(path);
}

void ImportPage::BitBtnFromFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(
        &m_window, TranslateText(QStringLiteral("Import photos from folder")), m_lastFolder);
    if (!folder.isEmpty())
        importFolder(folder);
}

void ImportPage::importFile(const QString& path)
{
    const QFileInfo file(path);
    // The file's folder is where the next file dialog starts. The file name narrows the import of
    // that folder, with subfolders off, to that one file.
    m_lastPictureFolder = file.path();
    m_importer.ImportFolder(false, file.path(), file.fileName());
}

void ImportPage::importFolder(const QString& folder)
{
    m_lastFolder = folder;
    // The subfolder check box is read at the moment of the import.
    m_importer.ImportFolder(m_window.ui().CheckBoxSubDir->isChecked(), folder);
}

void ImportPage::importDrive(const QString& root)
{
    // Remembering the root means that picking the same drive again from the list does not import
    // it a second time.
    m_rememberedDrive = root;
    m_importer.ImportFolder(true, root);
}

void ImportPage::BitBtnStopImportClick()
{
    // The button is disabled at once, so only one stop request is sent per run; importStarted
    // enables it again.
    m_window.ui().BitBtnStopImport->setEnabled(false);
    m_importer.requestStop();
}

void ImportPage::Button48Click()
{
    SaneDriver driver;
    // The scanner driver exists only for the length of this call.
    ReadFromScanner(&m_window, driver, m_scansFolder, m_importer);
}

void ImportPage::setPagesShown(bool shown)
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    // The import view and the ordinary pages are exclusive: showing one set hides the other, menus
    // included.
    for (QWidget* control : {static_cast<QWidget*>(ui.PageControl1), static_cast<QWidget*>(ui.PageControlGridsPhotos),
                             static_cast<QWidget*>(ui.PageControlTopLeft), static_cast<QWidget*>(ui.ScrollBar1)})
        control->setVisible(shown);
    for (QAction* menu : ui.MainMenu1->actions())
        menu->setVisible(shown);
    ui.PanelImport->setVisible(!shown);
    ui.ImageImporting->setVisible(!shown);
}

void ImportPage::importStarted()
{
    // The caption saved here is restored by importEnded, because showFile overwrites the title
    // with each source path.
    m_captionBefore = m_window.windowTitle();
    Ui::TFormPhotoManager& ui = m_window.ui();
    ui.ImageImporting->clear();
    ui.BitBtnStopImport->setEnabled(true);
    setPagesShown(false);
    ui.PanelImport->raise();
    m_window.repaint();
}

void ImportPage::countersChanged(const ImportCounters& counters)
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    ui.LabelScanned->setText(QString::number(counters.Scanned));
    ui.LabelImported->setText(QString::number(counters.Imported()));
    ui.LabelExisting->setText(QString::number(counters.Existing));
    ui.LabelInvalid->setText(QString::number(counters.Invalid));
}

void ImportPage::showFile(const QString& sourcePath, const QImage& picture)
{
    m_window.setWindowTitle(sourcePath);
    // A null picture leaves the previous preview in place. Otherwise the picture is scaled to the
    // label's size, keeping its aspect.
    if (!picture.isNull()) {
        QLabel* shown = m_window.ui().ImageImporting;
        shown->setPixmap(QPixmap::fromImage(picture.scaled(shown->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void ImportPage::importEnded(const QString& summary)
{
    setPagesShown(true);
    m_window.setWindowTitle(m_captionBefore);
    // The after-run function runs before the summary box, which blocks until it is closed.
    if (m_afterRun)
        m_afterRun();
    const QString& failure = m_importer.failure();
    // With a failure, the box is Critical, shows the failure and keeps the summary as informative
    // text. Without one, it shows the summary under the Question icon.
    QMessageBox box(failure.isEmpty() ? QMessageBox::Question : QMessageBox::Critical,
                    TranslateText(QStringLiteral("Telvaris Photo Manager")), failure.isEmpty() ? summary : failure,
                    QMessageBox::Ok, &m_window);
    box.setObjectName(QStringLiteral("ImportSummary"));
    if (!failure.isEmpty())
        box.setInformativeText(summary);
    QStringList skipped;
    // Each skipped file becomes a "path: reason" line in the box's detailed text, which is added
    // only when something was skipped.
    for (const ImportSkip& skip : m_importer.skipped())
        skipped.append(skip.path + QStringLiteral(": ") + skip.reason);
    if (!skipped.isEmpty())
        box.setDetailedText(skipped.join(u'\n'));
    box.exec();
}

void ImportPage::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace telvaris
