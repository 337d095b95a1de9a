#pragma once
// The "Photo" page's operation sub-tabs ("Basic", "Operations", "More operations") and its
// "Undo" button, the "One" tab's "Open File", and the pop-up's "Save icon to file" and
// "Copy" > "To File". The work is ImageOperations'; this page reads the edits, shows the
// messages and makes the views show the changed photo. User-interface thread only.

#include "ImageOperations.h"

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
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
};

} // namespace telvaris
