/*
 * Runs the take-a-picture dialog. BitBtn3 alternates between starting a camera preview in
 * JLCVideo1 and freezing its current frame into m_picture, shown in Image1. Every way out of the
 * preview goes through showPictureState: a take, a click on Image1, a camera failure or a failed
 * start. showPictureState stops the camera and shows the export and add buttons only when a
 * picture exists. BitBtn5 saves the picture to a chosen file. Button1 saves it either to
 * m_targetPictureFile or to a chosen JPEG that is then imported. A show started by the program
 * clears the picture, and closeEvent and done both stop the camera through windowClosing.
 */
#include "TFormTakePicture.h"

#include "CameraSource.h"
#include "TakePicture.h"
#include "Translator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace telvaris {

// A picture drawn as large as it fits with its proportions kept; a click runs `clicked`.
class PicturePanel : public QWidget {
public:
    PicturePanel(const QString& name, QWidget* parent) : QWidget(parent) { setObjectName(name); }

    void setPicture(const QImage& picture)
    {
        m_picture = picture;
        update();
    }
    const QImage& picture() const { return m_picture; }
    std::function<void()> clicked;

protected:
    // Fills with the palette's Dark colour, then centres the picture scaled to fit. E.g. a 640 x
    // 480 frame in a 400 x 400 panel draws at 400 x 300 from y 50.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        if (m_picture.isNull())
            return;
        QSize size = m_picture.size();
        size.scale(this->size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release still inside the panel counts, so dragging off cancels; with clicked
        // unset nothing runs.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }

private:
    QImage m_picture;
};

namespace {

// The take button's captions are shown as written, in whichever language.
const QString TakeCaption = QStringLiteral("Tirar foto");
const QString NewPictureCaption = QStringLiteral("Nova imagem");
const QString NoCameraCaption = QStringLiteral("New image");

// The default m_chooseFile, used by both saving buttons.
QString defaultFileChooser(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

} // namespace

TFormTakePicture::TFormTakePicture(CameraSource* camera, Importer& importer, QWidget* parent)
    : QDialog(parent), m_camera(camera), m_importer(importer), m_chooseFile(defaultFileChooser)
{
    setObjectName(QStringLiteral("TFormTakePicture"));
    setWindowTitle(TranslateText(QStringLiteral("Take a Picture on your PC camera")));
    // As the dialog's child, the camera source is deleted with the dialog.
    m_camera->setParent(this);

    Image1 = new PicturePanel(QStringLiteral("Image1"), this);
    Image1->setMinimumSize(400, 300);
    Image1->clicked = [this] { Image1Click(); };
    JLCVideo1 = new PicturePanel(QStringLiteral("JLCVideo1"), this);
    // Fixed 320 x 240 and placed in Image1's grid cell, centred over it.
    JLCVideo1->setFixedSize(320, 240);
    JLCVideo1->hide();
    // Each camera frame repaints the preview; the last one stays in the panel after the camera
    // stops, until BitBtn3Click clears it.
    connect(m_camera, &CameraSource::frameChanged, JLCVideo1, [this](const QImage& frame) { JLCVideo1->setPicture(frame); });
    connect(m_camera, &CameraSource::failed, this, &TFormTakePicture::cameraFailed);

    ComboBoxCamera = new QComboBox(this);
    ComboBoxCamera->setObjectName(QStringLiteral("ComboBoxCamera"));
    ComboBoxCamera->hide();
    connect(ComboBoxCamera, &QComboBox::activated, this, [this] {
        // Another camera chosen while previewing takes over the preview at once.
        if (!previewing())
            return;
        QString error;
        if (!m_camera->activate(chosenCamera(), &error))
            cameraFailed(error);
    });
    auto button = [this](const char* name, const char* caption) {
        auto* made = new QPushButton(TranslateText(QLatin1String(caption)), this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        // The buttons keep their places while some are hidden, and the column its width.
        QSizePolicy policy = made->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        made->setSizePolicy(policy);
        return made;
    };
    // The captions above replace this translated one once the camera has been tried.
    BitBtn3 = button("BitBtn3", "Image from camera");
    BitBtn3->setMinimumHeight(48);
    BitBtn5 = button("BitBtn5", "Export");
    BitBtn5->hide();
    Button1 = button("Button1", "Add to Database");
    Button1->hide();
    Button2 = button("Button2", "Exit");
    connect(BitBtn3, &QPushButton::clicked, this, &TFormTakePicture::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormTakePicture::BitBtn5Click);
    connect(Button1, &QPushButton::clicked, this, &TFormTakePicture::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormTakePicture::Button2Click);

    // Picture and preview span six rows of column 0; row 4 stretches, so Button2 sits at the
    // bottom of the button column.
    auto* layout = new QGridLayout(this);
    layout->addWidget(Image1, 0, 0, 6, 1);
    layout->addWidget(JLCVideo1, 0, 0, 6, 1, Qt::AlignCenter);
    layout->addWidget(ComboBoxCamera, 0, 1);
    layout->addWidget(BitBtn3, 1, 1);
    layout->addWidget(BitBtn5, 2, 1);
    layout->addWidget(Button1, 3, 1);
    layout->addWidget(Button2, 5, 1);
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(0, 1);
}

TFormTakePicture::~TFormTakePicture()
{
    // The camera is stopped here; the object itself goes with the dialog as its child.
    m_camera->deactivate();
}

bool TFormTakePicture::previewing() const
{
    // Preview state is the preview panel's own hidden flag. isHidden rather than isVisible keeps
    // it true before the dialog opens, as when BitBtn3Click starts a preview and then calls exec.
    return !JLCVideo1->isHidden();
}

const QImage& TFormTakePicture::previewFrame() const
{
    return JLCVideo1->picture();
}

void TFormTakePicture::fillCameraList()
{
    // The chosen device id survives the refill and is chosen again if still listed; otherwise the
    // first entry becomes current.
    const QByteArray chosen = chosenCamera();
    ComboBoxCamera->clear();
    for (const CameraDevice& device : m_camera->devices())
        ComboBoxCamera->addItem(device.description, device.id);
    const int again = ComboBoxCamera->findData(chosen);
    if (again >= 0)
        ComboBoxCamera->setCurrentIndex(again);
    // A choice only where there is one to make.
    ComboBoxCamera->setVisible(ComboBoxCamera->count() > 1);
}

QByteArray TFormTakePicture::chosenCamera() const
{
    return ComboBoxCamera->currentData().toByteArray();
}

void TFormTakePicture::BitBtn3Click()
{
    // Starting a preview: the other buttons hide and the caption empties while the camera starts
    // under a wait cursor.
    if (!previewing()) {
        BitBtn5->hide();
        Button1->hide();
        Button2->hide();
        BitBtn3->setText(QString());
        JLCVideo1->setPicture(QImage());
        JLCVideo1->show();
        fillCameraList();
        QString error;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The id passed is empty when no device was listed.
        const bool active = m_camera->activate(chosenCamera(), &error);
        QApplication::restoreOverrideCursor();
        if (!active) {
            tell(QStringLiteral("No camera was detected."));
            BitBtn3->setText(NoCameraCaption);
            JLCVideo1->hide();
            showPictureState();
            close();
            return;
        }
        BitBtn3->setText(TakeCaption);
        // Called before the dialog is open, this opens it modally; exec returns when it closes.
        if (!isVisible())
            exec();
        return;
    }
    // Already previewing: this click takes the picture.
    BitBtn3->setText(NewPictureCaption);
    // The frame on the screen is the picture; a camera that has sent none leaves the one before.
    if (!m_camera->currentFrame().isNull())
        m_picture = m_camera->currentFrame();
    Image1->setPicture(m_picture);
    showPictureState();
}

void TFormTakePicture::Image1Click()
{
    // Leaves the preview without taking a frame, so the earlier picture stays.
    BitBtn3->setText(NewPictureCaption);
    showPictureState();
}

void TFormTakePicture::showPictureState()
{
    m_camera->deactivate();
    JLCVideo1->hide();
    // A null QImage has width 0, so export and add show only after a real picture was taken.
    BitBtn5->setVisible(m_picture.width() > 0);
    Button1->setVisible(!BitBtn5->isHidden());
    Button2->show();
}

void TFormTakePicture::cameraFailed(const QString& message)
{
    // A failure reported outside preview is ignored.
    if (!previewing())
        return;
    BitBtn3->setText(NoCameraCaption);
    showPictureState();
    tell(TranslateText(QStringLiteral("The camera stopped:")) + u' ' + message);
}

void TFormTakePicture::BitBtn5Click()
{
    // A null picture has height 0; the message offers only Yes.
    if (m_picture.height() <= 0) {
        QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                        QStringLiteral("Imagem não existe."), QMessageBox::Yes, this);
        box.exec();
        return;
    }
    const QString chosen = m_chooseFile(this, TranslateText(QStringLiteral("Export")), m_lastFolder,
                                        TranslateText(QStringLiteral("JPEG Image File")) + QStringLiteral(" (*.jpg *.jpeg);;")
                                            + TranslateText(QStringLiteral("Bitmap")) + QStringLiteral(" (*.bmp);;* (*)"));
    if (chosen.isEmpty())
        return;
    // ExportFileName forms the final path from the chosen name, and that path's folder opens the
    // next chooser.
    const QString path = ExportFileName(chosen);
    m_lastFolder = QFileInfo(path).absolutePath();
    if (const QString failure = SavePictureFile(m_picture, path, PictureFileKind::ByExtension); !failure.isEmpty())
        tell(failure);
}

void TFormTakePicture::Button1Click()
{
    // With a target file set, the picture is written there as a bitmap without asking, and the
    // window closes only after a successful save.
    if (!m_targetPictureFile.isEmpty()) {
        if (const QString failure = SavePictureFile(m_picture, m_targetPictureFile, PictureFileKind::Bitmap); !failure.isEmpty()) {
            tell(failure);
            return; // the picture stays for another try
        }
        close();
        return;
    }
    const QString chosen = m_chooseFile(this, TranslateText(QStringLiteral("Add to Database")), m_lastFolder,
                                        TranslateText(QStringLiteral("JPEG Image File")) + QStringLiteral(" (*.jpg)"));
    // Cancelling the chooser closes the window without saving or importing.
    if (!chosen.isEmpty()) {
        const QString path = AddToDatabaseFileName(chosen);
        m_lastFolder = QFileInfo(path).absolutePath();
        if (const QString failure = SavePictureFile(m_picture, path, PictureFileKind::Jpeg60); !failure.isEmpty()) {
            tell(failure);
            return;
        }
        // Imported only after the JPEG saved.
        ImportPictureFile(m_importer, path);
    }
    close();
}

void TFormTakePicture::Button2Click()
{
    close();
}

void TFormTakePicture::showEvent(QShowEvent* event)
{
    // Only a show made by the program resets the picture, not a spontaneous one from the window
    // system.
    if (!event->spontaneous()) {
        m_picture = QImage();
        Image1->setPicture(m_picture);
        // A file left from an earlier picture is never taken for this one.
        if (!m_targetPictureFile.isEmpty())
            QFile::remove(m_targetPictureFile);
        // Outside preview, the camera list is refreshed and the picture state shown; a show that
        // BitBtn3Click opened keeps its running preview.
        if (!previewing()) {
            fillCameraList();
            showPictureState();
        }
        // Centres the whole frame on the screen's available area.
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void TFormTakePicture::closeEvent(QCloseEvent* event)
{
    windowClosing();
    QDialog::closeEvent(event);
}

void TFormTakePicture::done(int result)
{
    // reject and accept reach done without a close event, so the camera is released here too.
    windowClosing();
    QDialog::done(result);
}

void TFormTakePicture::windowClosing()
{
    // The target file holds for one showing only.
    m_targetPictureFile.clear();
    // The camera is let go with the window, not kept busy behind it.
    if (previewing()) {
        // The caption is reset so the next BitBtn3 click starts a fresh preview.
        BitBtn3->setText(NewPictureCaption);
        m_camera->deactivate();
        JLCVideo1->hide();
    }
}

void TFormTakePicture::tell(const QString& message)
{
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), message,
                    QMessageBox::Ok, this);
    box.exec();
}

} // namespace telvaris
