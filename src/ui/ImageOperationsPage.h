#pragma once
// The "Photo" page's operation sub-tabs ("Basic", "Operations", "More operations") and its
// "Undo" button; the open action ("Open File" on the "One" tab, the pop-up "Open", a click on
// the photo); the pop-up's "Save icon to file" and "Copy". The work is ImageOperations'; this page reads the edits, shows the
// messages and makes the views show the changed photo. User-interface thread only.

#include "ImageOperations.h"

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QPrinter;
class QPushButton;
class QWidget;

namespace telvaris {

class Catalogue;
class PhotoViews;
class TFormPhotoManager;

class ImageOperationsPage : public QObject {
    Q_OBJECT
public:
    ImageOperationsPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views);

    // The button pressed: reads its parameter edit, runs the operation on the current photo,
    // tells the user what went wrong and shows the result.
    void ApplyImageOperation(ImageOperation operation);
    // "Copy Image to File": the bytes of the photo's own file.
    void CopyImageToFile();
    // "Save Database image to File" and "Save icon to file": the reduced copy.
    void SaveDatabaseImageToFile();
    // "Copy to Clipboard": the photo at full size, as the full-screen viewer loads it.
    void CopyToClipboard();
    // "Print" of the "Basic" sub-tab: the photo's own file on one page, proportionally.
    void Button7Click();
    // The open action: the photo in the full-screen viewer.
    void OpenPhoto();

    // Chooses the printer (the printer dialog by default); false prints nothing. Tests replace it.
    void setPrinterSetup(std::function<bool(QPrinter&)> setup) { m_printerSetup = std::move(setup); }

    // Asks for the file to save to (the save-picture dialog); empty when cancelled. Tests
    // replace it.
    using SaveFileChooser = std::function<QString(const QString& defaultSuffix)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // Shows a message with one OK button. Tests replace it.
    void setMessageShower(std::function<void(const QString&)> show) { m_showMessage = std::move(show); }

    const ImageOperations& operations() const { return m_operations; }

private:
    void buildBasic();
    void buildOperations();
    void buildMoreOperations();
    void updateUndo();
    void show(const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString chooseSaveFile(const QString& defaultSuffix);

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    PhotoViews& m_views;
    ImageOperations m_operations;
    QLineEdit* m_brightnessStep = nullptr;
    QLineEdit* m_contrastFactor = nullptr;
    QLineEdit* m_shearAngle = nullptr;
    SaveFileChooser m_chooseSaveFile;
    std::function<void(const QString&)> m_showMessage;
    std::function<bool(QPrinter&)> m_printerSetup;
};

} // namespace telvaris
