#pragma once
// "Take a Picture on your PC camera": the camera's live image, a still taken from it, and
// the still exported, added to the catalogue, or written for the people register. Frames
// come from a CameraSource, so the window runs on files in tests. One per program, made at
// start-up; user-interface thread only.

#include <QDialog>
#include <QImage>

#include <functional>

class QComboBox;
class QPushButton;

namespace telvaris {

class CameraSource;
class Importer;
class PicturePanel;

class TFormTakePicture : public QDialog {
    Q_OBJECT
public:
    // Asks for a file to write: the dialog's caption, the folder it opens in, its filter.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                              const QString& filter)>;

    // `camera` becomes the window's child; "Add to Database" imports through `importer`.
    TFormTakePicture(CameraSource* camera, Importer& importer, QWidget* parent = nullptr);
    ~TFormTakePicture() override;

    // When set, "Add to Database" writes the picture there as a bitmap instead of importing
    // it; emptied when the window closes.
    void setTargetPictureFile(const QString& path) { m_targetPictureFile = path; }
    const QString& targetPictureFile() const { return m_targetPictureFile; }
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The take button: starts the preview (showing the window modally when it is not up
    // yet), or takes the picture while the preview runs.
    void BitBtn3Click();
    void Image1Click();
    void BitBtn5Click();
    void Button1Click();
    void Button2Click();

    bool previewing() const;
    const QImage& picture() const { return m_picture; }
    // The frame the preview shows now.
    const QImage& previewFrame() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    // Leaves the preview: the camera let go, the buttons of the picture state shown.
    void showPictureState();
    void fillCameraList();
    QByteArray chosenCamera() const;
    void cameraFailed(const QString& message);
    void tell(const QString& message);
    void windowClosing();

    CameraSource* m_camera;
    Importer& m_importer;
    QImage m_picture;
    QString m_targetPictureFile;
    QString m_lastFolder;
    FileChooser m_chooseFile;

    PicturePanel* Image1 = nullptr;
    PicturePanel* JLCVideo1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QComboBox* ComboBoxCamera = nullptr;
};

} // namespace telvaris
