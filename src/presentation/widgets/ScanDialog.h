#pragma once
// "Read from scanner": our dialog in place of the scanner's own. It lists the scanners
// found and what the chosen one offers (mode, resolution, source), reads a page with a
// progress bar and Cancel, and asks between pages whether to go on. Made for one
// acquisition; user-interface thread only.

#include "ScanAcquisition.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace telvaris {

class Importer;

class ScanDialog : public QDialog, public ScanUser {
    Q_OBJECT
public:
    ScanDialog(ScannerDriver& driver, ScanAcquisition::PageReceiver receiver, QWidget* parent = nullptr);
    ~ScanDialog() override;

    // Brings the scanner up and fills the lists; the dialog is worth showing only when this
    // says Enabled. Everything opened is closed again otherwise.
    ScanAcquisition::StartOutcome Start(const QString& deviceName = {});
    // Scans with the settings shown, page after page, as long as the user wants.
    void ButtonScanClick();
    // Ends the page being read.
    void ButtonCancelClick();

    ScanAcquisition& acquisition() { return m_acquisition; }

    bool ask(const QString& question) override;
    void tell(const QString& message) override;
    void progress(int percent) override;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void deviceChosen(int index);
    void showChoices();
    void setScanning(bool scanning);

    ScanAcquisition m_acquisition;
    bool m_closeAfterPage = false;

    QComboBox* ComboBoxScanner = nullptr;
    QComboBox* ComboBoxMode = nullptr;
    QComboBox* ComboBoxResolution = nullptr;
    QLabel* LabelSource = nullptr;
    QComboBox* ComboBoxSource = nullptr;
    QProgressBar* ProgressBarScan = nullptr;
    QPushButton* ButtonScan = nullptr;
    QPushButton* ButtonCancelScan = nullptr;
    QPushButton* ButtonClose = nullptr;
};

// The "Read from scanner" button's work: the dialog over `driver`, each page kept in
// `scansFolder`, and the pages kept imported through `importer` once the dialog closes.
// Without a scanner, a short message says so.
void ReadFromScanner(QWidget* parent, ScannerDriver& driver, const QString& scansFolder, Importer& importer);

} // namespace telvaris
