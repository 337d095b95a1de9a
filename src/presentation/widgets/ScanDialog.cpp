/*
 * Puts a Qt dialog in front of a ScanAcquisition, which calls back into the dialog through ask,
 * tell and progress while it reads pages. Start fills the scanner list and the settings lists from
 * the acquisition. Picking another scanner refreshes the settings. Scan hands the shown settings
 * over and runs the transfer loop to its end with the inputs locked. Every way of closing goes
 * through done: during a transfer it only asks for a cancel, and ButtonScanClick closes once the
 * loop returns. ReadFromScanner wraps one such session and imports the kept pages afterwards.
 */
#include "ScanDialog.h"

#include "Importer.h"
#include "ScanPages.h"
#include "Translator.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace telvaris {

namespace {

QString programName()
{
    return TranslateText(QStringLiteral("Telvaris Photo Manager"));
}

// Fills a list with the device's words for its choices, shown in the program's language.
void fill(QComboBox* list, const QStringList& items, const QString& current)
{
    list->clear();
    for (const QString& item : items)
        list->addItem(TranslateText(item), item);
    // findData gives -1 when the device's current word is not listed, and max turns that into the
    // first item.
    list->setCurrentIndex(std::max(0, list->findData(current)));
}

} // namespace

ScanDialog::ScanDialog(ScannerDriver& driver, ScanAcquisition::PageReceiver receiver, QWidget* parent)
    : QDialog(parent), m_acquisition(driver, *this, std::move(receiver))
{
    setObjectName(QStringLiteral("ScanDialog"));
    setWindowTitle(TranslateText(QStringLiteral("Read from scanner")));
    auto list = [this](const char* name) {
        auto* made = new QComboBox(this);
        made->setObjectName(QLatin1String(name));
        made->setMinimumWidth(260);
        return made;
    };
    ComboBoxScanner = list("ComboBoxScanner");
    ComboBoxMode = list("ComboBoxMode");
    ComboBoxResolution = list("ComboBoxResolution");
    ComboBoxSource = list("ComboBoxSource");
    // activated fires only on a user's choice, so filling the list in Start does not reach
    // deviceChosen.
    connect(ComboBoxScanner, &QComboBox::activated, this, &ScanDialog::deviceChosen);
    LabelSource = new QLabel(TranslateText(QStringLiteral("Source")), this);
    LabelSource->setObjectName(QStringLiteral("LabelSource"));

    ProgressBarScan = new QProgressBar(this);
    ProgressBarScan->setObjectName(QStringLiteral("ProgressBarScan"));
    ProgressBarScan->setRange(0, 100);
    ProgressBarScan->setValue(0);

    auto button = [this](const char* name, const char* caption) {
        auto* made = new QPushButton(TranslateText(QLatin1String(caption)), this);
        made->setObjectName(QLatin1String(name));
        // With no auto-default button, Enter goes to Scan alone, whichever button has focus.
        made->setAutoDefault(false);
        return made;
    };
    ButtonScan = button("ButtonScan", "Scan");
    ButtonScan->setDefault(true);
    ButtonCancelScan = button("ButtonCancelScan", "Cancel");
    ButtonCancelScan->setEnabled(false);
    ButtonClose = button("ButtonClose", "Close");
    connect(ButtonScan, &QPushButton::clicked, this, &ScanDialog::ButtonScanClick);
    connect(ButtonCancelScan, &QPushButton::clicked, this, &ScanDialog::ButtonCancelClick);
    // reject ends in the done override below, so Close during a transfer asks for a cancel first.
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    auto label = [this](const char* name, const char* caption) {
        auto* made = new QLabel(TranslateText(QLatin1String(caption)), this);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    form->addRow(label("LabelScanner", "Scanner"), ComboBoxScanner);
    form->addRow(label("LabelMode", "Mode"), ComboBoxMode);
    form->addRow(label("LabelResolution", "Resolution"), ComboBoxResolution);
    form->addRow(LabelSource, ComboBoxSource);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonScan);
    buttons->addWidget(ButtonCancelScan);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ProgressBarScan);
    layout->addLayout(buttons);
}

ScanDialog::~ScanDialog()
{
    m_acquisition.CloseAcquisition();
}

ScanAcquisition::StartOutcome ScanDialog::Start(const QString& deviceName)
{
    const ScanAcquisition::StartOutcome outcome = m_acquisition.Start(deviceName);
    if (outcome != ScanAcquisition::StartOutcome::Enabled)
        return outcome;
    ComboBoxScanner->clear();
    for (const ScannerDevice& device : m_acquisition.devices())
        ComboBoxScanner->addItem(device.label(), device.name);
    // The device the acquisition settled on is preselected, or the first one when its name is not
    // listed.
    ComboBoxScanner->setCurrentIndex(std::max(0, ComboBoxScanner->findData(m_acquisition.deviceName())));
    showChoices();
    return outcome;
}

void ScanDialog::showChoices()
{
    const ScannerChoices choices = m_acquisition.choices();
    fill(ComboBoxMode, choices.modes, choices.mode);
    ComboBoxResolution->clear();
    for (int dpi : choices.resolutions)
        ComboBoxResolution->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    ComboBoxResolution->setCurrentIndex(std::max(0, ComboBoxResolution->findData(choices.resolution)));
    fill(ComboBoxSource, choices.sources, choices.source);
    // Most flatbed scanners have one source: no list to choose from.
    LabelSource->setVisible(choices.sources.size() > 1);
    ComboBoxSource->setVisible(choices.sources.size() > 1);
    ComboBoxMode->setEnabled(!choices.modes.isEmpty());
    ComboBoxResolution->setEnabled(!choices.resolutions.isEmpty());
}

void ScanDialog::deviceChosen(int index)
{
    // The scanner's name, stored as item data in Start, not its shown label.
    if (m_acquisition.SelectDevice(ComboBoxScanner->itemData(index).toString())) {
        showChoices();
        return;
    }
    // The acquisition has closed everything: this dialog has nothing left to drive.
    tell(TranslateText(QStringLiteral("The scanner could not be opened.")));
    reject();
}

void ScanDialog::setScanning(bool scanning)
{
    // Every input is locked while pages are read, and Cancel is usable only then.
    for (QWidget* control : {static_cast<QWidget*>(ComboBoxScanner), static_cast<QWidget*>(ComboBoxMode),
                             static_cast<QWidget*>(ComboBoxResolution), static_cast<QWidget*>(ComboBoxSource),
                             static_cast<QWidget*>(ButtonScan)})
        control->setEnabled(!scanning);
    ButtonCancelScan->setEnabled(scanning);
    if (!scanning)
        showChoices();
}

void ScanDialog::ButtonScanClick()
{
    // A click in any other state, such as during a transfer, does nothing.
    if (m_acquisition.state() != ScanAcquisition::State::SourceEnabled)
        return;
    m_acquisition.ApplySettings({ComboBoxMode->currentData().toString(), ComboBoxResolution->currentData().toInt(),
                                 ComboBoxSource->isVisibleTo(this) ? ComboBoxSource->currentData().toString() : QString()});
    ProgressBarScan->setValue(0);
    setScanning(true);
    // Returns only when the loop ends. Meanwhile the user's answers, warnings and percentages come
    // back through ask, tell and progress.
    m_acquisition.TransferLoop();
    ProgressBarScan->setValue(0);
    // A cancelled page with nothing more to come closes the acquisition, and so the dialog.
    if (m_acquisition.state() == ScanAcquisition::State::Closed || m_closeAfterPage) {
        // m_closeAfterPage is set by done when a close came during the transfer.
        m_closeAfterPage = false;
        reject();
        return;
    }
    setScanning(false);
}

void ScanDialog::ButtonCancelClick()
{
    m_acquisition.requestCancel();
}

bool ScanDialog::ask(const QString& question)
{
    return QMessageBox::question(this, programName(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ScanDialog::tell(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, programName(), message, QMessageBox::Ok, this);
    box.exec();
}

void ScanDialog::progress(int percent)
{
    ProgressBarScan->setValue(percent);
}

void ScanDialog::done(int result)
{
    // A page being read ends first; the dialog closes once the loop has let go of it.
    if (m_acquisition.state() == ScanAcquisition::State::Transferring) {
        m_closeAfterPage = true;
        m_acquisition.requestCancel();
        return;
    }
    m_acquisition.CloseAcquisition();
    QDialog::done(result);
}

void ScanDialog::closeEvent(QCloseEvent* event)
{
    // The close event is refused and turned into a deferred reject through done.
    if (m_acquisition.state() == ScanAcquisition::State::Transferring) {
        event->ignore();
        done(Rejected);
        return;
    }
    QDialog::closeEvent(event);
}

void ReadFromScanner(QWidget* parent, ScannerDriver& driver, const QString& scansFolder, Importer& importer)
{
    // The page store is made before the dialog and outlives it, so the receiver lambda's reference
    // stays valid for the whole acquisition.
    ScanPages pages(scansFolder, QDateTime::currentDateTime());
    {
        // The inner block ends the dialog, and with its destructor the acquisition, before any
        // page is imported.
        ScanDialog dialog(driver, [&pages](const QImage& page, int number) { return pages.keep(page, number); }, parent);
        switch (dialog.Start()) {
        case ScanAcquisition::StartOutcome::Enabled:
            dialog.exec();
            break;
        case ScanAcquisition::StartOutcome::OpenRefused:
            QMessageBox::warning(parent, programName(), TranslateText(QStringLiteral("The scanner could not be opened.")));
            return;
        // Every outcome other than Enabled and OpenRefused is reported as no scanner found.
        default:
            QMessageBox::warning(parent, programName(), TranslateText(QStringLiteral("No scanner was found.")));
            return;
        }
    }
    // Runs whether or not any page was scanned; what gets imported is whatever keep accepted.
    pages.importInto(importer);
}

} // namespace telvaris
