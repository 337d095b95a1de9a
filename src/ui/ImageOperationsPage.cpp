/*
 * Builds the photo page's three operation sub-tabs and the "Open File" button at run time, wires
 * them and the pop-up entries, and routes each press to one public action. Image operations go
 * through ApplyImageOperation. It reads only the pressed button's edit, runs ImageOperations on
 * the current photo under a wait cursor, makes PhotoViews forget that photo's picture and rewrite
 * the status line, and then refreshes Undo. The file, clipboard and print actions start from the
 * catalogue's current photo and do nothing while the search result is empty. Messages, save
 * dialogs and printer setup each go through a replaceable function, with a real dialog when none
 * is set.
 */
#include "ImageOperationsPage.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "PhotoViews.h"
#include "PictureStore.h"
#include "ShownPicture.h"
#include "SlidePicture.h"
#include "TFormSlideShow.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "WaitCursor.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace telvaris {

namespace {

// The object name lets findChild locate the button. Captions are read as UTF-8 because some
// contain "º".
QPushButton* addButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// m_operations works on the same catalogue whose current photo this page reads.
ImageOperationsPage::ImageOperationsPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_views(views), m_operations(catalogue)
{
    // buildMoreOperations sets the three edit pointers that ApplyImageOperation reads, so it must
    // run before any operation button can be pressed.
    buildBasic();
    buildOperations();
    buildMoreOperations();
    Ui::TFormPhotoManager& ui = window.ui();
    connect(ui.ButtonUndo, &QPushButton::clicked, this, [this] { ApplyImageOperation(ImageOperation::Undo); });
    // The status line is rewritten after every move of the current row.
    connect(&views, &PhotoViews::statusLineChanged, this, &ImageOperationsPage::updateUndo);
    window.connectPopupItem(QStringLiteral("SaveIconToFile1"), [this] { SaveDatabaseImageToFile(); });
    window.connectPopupItem(QStringLiteral("ToFile1"), [this] { CopyImageToFile(); });
    window.connectPopupItem(QStringLiteral("ToClipboard1"), [this] { CopyToClipboard(); });
    window.connectPopupItem(QStringLiteral("Open1"), [this] { OpenPhoto(); });
    auto* open = new QPushButton(QStringLiteral("Open File"), ui.TabSheetOne);
    open->setObjectName(QStringLiteral("ButtonOpenFile"));
    // "Open File" goes first in the tab's box layout. When the tab has no layout, it goes into a
    // new row aligned left and top.
    auto* row = qobject_cast<QBoxLayout*>(ui.TabSheetOne->layout());
    if (!row) {
        row = new QHBoxLayout(ui.TabSheetOne);
        row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    row->insertWidget(0, open);
    connect(open, &QPushButton::clicked, this, &ImageOperationsPage::OpenPhoto);
    // Registering the button with the views lets it follow their one-photo enabling. Until then it
    // is enabled only when the result is non-empty.
    views.addOnePhotoButtons({open});
    open->setEnabled(views.ResultCount() > 0);
    // This filter turns a left-button release on the picture into the open action.
    ui.dbImagePhoto->installEventFilter(this);
    ui.dbImagePhoto->setCursor(Qt::PointingHandCursor);
    // Sets the first Undo state before any row move has rewritten the status line.
    updateUndo();
}

void ImageOperationsPage::buildBasic()
{
    QWidget* page = m_window.ui().TabSheetBasic;
    auto* grid = new QGridLayout(page);
    QPushButton* clipboard = addButton(page, "ButtonCopyToClipboard", "Copy to Clipboard");
    QPushButton* copy = addButton(page, "ButtonCopyImageToFile", "Copy Image to File");
    QPushButton* save = addButton(page, "ButtonSaveDatabaseImageToFile", "Save Database image to File");
    QPushButton* print = addButton(page, "Button7", "Print");
    grid->addWidget(clipboard, 0, 0);
    grid->addWidget(copy, 0, 1);
    grid->addWidget(save, 1, 0);
    grid->addWidget(print, 1, 1);
    connect(clipboard, &QPushButton::clicked, this, &ImageOperationsPage::CopyToClipboard);
    connect(print, &QPushButton::clicked, this, &ImageOperationsPage::Button7Click);
    connect(copy, &QPushButton::clicked, this, &ImageOperationsPage::CopyImageToFile);
    connect(save, &QPushButton::clicked, this, &ImageOperationsPage::SaveDatabaseImageToFile);
}

void ImageOperationsPage::buildOperations()
{
    QWidget* page = m_window.ui().TabSheetOperations;
    auto* grid = new QGridLayout(page);
    const struct {
        const char* name;
        const char* caption;
        ImageOperation operation;
    } buttons[] = {
        {"ButtonRotateLeft", "+90º", ImageOperation::RotateLeft},
        {"ButtonRotateRight", "-90º", ImageOperation::RotateRight},
        {"ButtonRotate180", "180º", ImageOperation::Rotate180},
        {"ButtonInvertColors", "Invert colors", ImageOperation::Invert},
        {"ButtonVerticalMirror", "Vertical Mirror", ImageOperation::MirrorVertical},
        {"ButtonHorizontalMirror", "Horizontal Mirror", ImageOperation::MirrorHorizontal},
    };
    int index = 0;
    // The buttons fill a grid three columns wide: index 4, "Vertical Mirror", lands at row 4/3 = 1
    // and column 4%3 = 1.
    for (const auto& button : buttons) {
        QPushButton* pushButton = addButton(page, button.name, button.caption);
        grid->addWidget(pushButton, index / 3, index % 3);
        ++index;
        // The operation is captured by value, so each button keeps its own operation after the
        // loop's element goes away.
        connect(pushButton, &QPushButton::clicked, this,
                [this, operation = button.operation] { ApplyImageOperation(operation); });
    }
}

void ImageOperationsPage::buildMoreOperations()
{
    QWidget* page = m_window.ui().TabSheetMoreOperations;
    auto* row = new QHBoxLayout(page);
    // `edit` is a reference to the member pointer, so each call stores its new edit in
    // m_brightnessStep, m_contrastFactor or m_shearAngle. The edit sits in row 0 with the optional
    // unit label beside it.
    const auto group = [&](const char* name, const char* caption, QLineEdit*& edit, const char* editName,
                           const char* value, const char* unit, std::pair<const char*, ImageOperation> first,
                           std::pair<const char*, ImageOperation> second) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), page);
        box->setObjectName(QLatin1String(name));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setHorizontalSpacing(3);
        edit = new QLineEdit(QLatin1String(value), box);
        edit->setObjectName(QLatin1String(editName));
        edit->setMaximumWidth(60);
        grid->addWidget(edit, 0, 0);
        if (unit) {
            auto* label = new QLabel(QString::fromUtf8(unit), box);
            grid->addWidget(label, 0, 1);
        }
        int column = 0;
        // The two buttons fill row 1, columns 0 and 1.
        for (const auto& [buttonCaption, operation] : {first, second}) {
            auto* button = new QPushButton(QString::fromUtf8(buttonCaption), box);
            // The name joins the group and caption, for example "GroupBoxBrightnessIncrease".
            button->setObjectName(QLatin1String(name) + QLatin1String(buttonCaption));
            grid->addWidget(button, 1, column++);
            connect(button, &QPushButton::clicked, this, [this, operation] { ApplyImageOperation(operation); });
        }
        row->addWidget(box);
    };
    group("GroupBoxBrightness", "Brightness", m_brightnessStep, "EditBrightnessStep", "3", "%",
          {"Increase", ImageOperation::BrightnessIncrease}, {"Decrease", ImageOperation::BrightnessDecrease});
    group("GroupBoxContrast", "Contrast", m_contrastFactor, "EditContrastFactor", "5", nullptr,
          {"Increase", ImageOperation::ContrastIncrease}, {"Decrease", ImageOperation::ContrastDecrease});
    group("GroupBoxShear", "Shear", m_shearAngle, "EditShearAngle", "10", nullptr,
          {"Horizontal", ImageOperation::ShearHorizontal}, {"Vertical", ImageOperation::ShearVertical});
}

void ImageOperationsPage::ApplyImageOperation(ImageOperation operation)
{
    // Only the pressed button's edit is read, when it is pressed; a text that is no number
    // stops here, before anything is touched.
    OperationParameters parameters;
    bool ok = true;
    QString read;
    switch (operation) {
    case ImageOperation::BrightnessIncrease:
    case ImageOperation::BrightnessDecrease:
        // Text is trimmed before parsing, so " 3 " reads as 3. Operations without an edit leave ok
        // true and keep the default parameters.
        read = m_brightnessStep->text().trimmed();
        parameters.brightnessStep = read.toInt(&ok);
        break;
    case ImageOperation::ContrastIncrease:
    case ImageOperation::ContrastDecrease:
        read = m_contrastFactor->text().trimmed();
        parameters.contrastFactor = read.toInt(&ok);
        break;
    case ImageOperation::ShearHorizontal:
    case ImageOperation::ShearVertical:
        read = m_shearAngle->text().trimmed();
        parameters.shearAngle = read.toDouble(&ok);
        if (!ok)
            parameters.shearAngle = QLocale().toDouble(read, &ok);
        // A failed shear value gets the floating-point message and returns here, so it never
        // reaches the integer message below.
        if (!ok) {
            show(u'\'' + read + u'\'' + TranslateText(QStringLiteral(" is not a valid floating point value")));
            return;
        }
        break;
    default: break;
    }
    if (!ok) {
        show(u'\'' + read + u'\'' + TranslateText(QStringLiteral(" is not a valid integer value")));
        return;
    }

    OperationOutcome outcome;
    const PhotoRow* photo = m_catalogue.currentPhoto();
    // The photo number is read before the operation runs, and is 0 when there is no current photo.
    const qint32 photoNumber = photo ? photo->Ordem : 0;
    {
        const WaitCursor wait;
        outcome = m_operations.ApplyImageOperation(operation, parameters);
    }
    using Kind = OperationOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Done:
    // NotStored is treated like Done for the views, plus a message carrying the reason.
    case Kind::NotStored:
        m_views.forgetPicture(photoNumber);
        m_views.ShowStatusLine();
        if (outcome.kind == Kind::NotStored)
            show(TranslateText(QStringLiteral("The reduced copy could not be stored: ")) + outcome.reason);
        break;
    // With no photo, nothing is shown and nothing is reported.
    case Kind::NoPhoto: break;
    case Kind::FileNotFound:
        show(TranslateText(QStringLiteral("Original Disk file not found: ")) + outcome.file);
        break;
    case Kind::CannotOperate:
        show(TranslateText(QStringLiteral("Operation could not be done on file ")) + outcome.file);
        break;
    case Kind::NotWritten:
        show(TranslateText(QStringLiteral("Operation could not be done on file ")) + outcome.file + u'\n' + outcome.reason);
        break;
    }
    // Undo is refreshed after every outcome, including failures, but not after a parse error,
    // which returns earlier.
    updateUndo();
}

void ImageOperationsPage::show(const QString& text)
{
    // A replacement shower set by setMessageShower takes the place of the box.
    if (m_showMessage) {
        m_showMessage(text);
        return;
    }
    // The confirmation style with its one OK button, also for plain information.
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text, QMessageBox::Ok,
                    &m_window);
    box.exec();
}

void ImageOperationsPage::updateUndo()
{
    // Undo is enabled only when the result is non-empty and the operations allow undo for the
    // current photo, which may be null.
    m_window.ui().ButtonUndo->setEnabled(m_views.ResultCount() > 0
                                         && m_operations.undoEnabledFor(m_catalogue.currentPhoto()));
}

QString ImageOperationsPage::chooseSaveFile(const QString& defaultSuffix)
{
    // A chooser set by setSaveFileChooser replaces the dialog entirely.
    if (m_chooseSaveFile)
        return m_chooseSaveFile(defaultSuffix);
    QFileDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("SavePictureDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default suffix is added when the user types a name without an extension.
    dialog.setDefaultSuffix(defaultSuffix);
    const auto filter = [](const char* description, const char* patterns) {
        return TranslateText(QLatin1String(description)) + QStringLiteral(" (") + QLatin1String(patterns) + u')';
    };
    dialog.setNameFilters({filter("All", "*.jpg *.jpeg *.bmp *.ico *.emf *.wmf"), filter("JPEG Image File", "*.jpg"),
                           filter("JPEG Image File", "*.jpeg"), filter("Bitmaps", "*.bmp"), filter("Icons", "*.ico"),
                           filter("Enhanced Metafiles", "*.emf"), filter("Metafiles", "*.wmf")});
    // A cancelled dialog, or one with no selected file, gives an empty path, which the callers
    // treat as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool ImageOperationsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the database picture opens the photo. The event is still
    // passed on to the base filter.
    if (watched == m_window.ui().dbImagePhoto && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        OpenPhoto();
    return QObject::eventFilter(watched, event);
}

void ImageOperationsPage::OpenPhoto()
{
    if (m_views.ResultCount() > 0)
        ShowPhotoFullScreen();
}

void ImageOperationsPage::CopyToClipboard()
{
    const PhotoRow* photo = m_catalogue.currentPhoto();
    if (!photo || m_views.ResultCount() == 0)
        return;
    const WaitCursor wait;
    // An empty QSize asks for the picture at its own size. A placeholder picture is not copied, so
    // the clipboard keeps its earlier content.
    const SlidePicture picture = LoadSlidePicture({*photo, m_catalogue.pictureStore(), QSize()});
    if (picture.source != SlidePicture::Source::Placeholder)
        QGuiApplication::clipboard()->setImage(picture.image);
}

void ImageOperationsPage::Button7Click()
{
    const PhotoRow* photo = m_catalogue.currentPhoto();
    if (!photo || m_views.ResultCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(photo->NameOriginal).fileName());
    // A false return from the setup hook, or a cancelled dialog, prints nothing.
    if (m_printerSetup) {
        if (!m_printerSetup(printer))
            return;
    } else {
        QPrintDialog dialog(&printer, &m_window);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    const WaitCursor wait;
    const SlidePicture picture = LoadSlidePicture({*photo, m_catalogue.pictureStore(), QSize()});
    QPainter painter;
    // A null picture, or a printer that cannot start painting, reports the photo's file name
    // instead of printing.
    if (picture.image.isNull() || !painter.begin(&printer)) {
        show(TranslateText(QStringLiteral("Operation could not be done on file ")) + photo->NameOriginal);
        return;
    }
    // As large as on the screen at the printer's resolution, unless larger than the page.
    const QRect page = painter.viewport();
    // The factor is printer dpi over screen dpi: a 1000x800 image at 600 and 96 dpi becomes
    // 6250x5000. On a 4800x6600 page that is too wide, so it is scaled to 4800x3840 and drawn at
    // the top-left. max(1, …) keeps a zero screen dpi from dividing by zero.
    QSize size = (QSizeF(picture.image.size()) * (double(printer.resolution()) / std::max(1, m_window.logicalDpiX()))).toSize();
    if (size.width() > page.width() || size.height() > page.height())
        size = size.scaled(page.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture.image);
    painter.end();
}

void ImageOperationsPage::CopyImageToFile()
{
    const PhotoRow* photo = m_catalogue.currentPhoto();
    if (!photo || m_views.ResultCount() == 0)
        return;
    const QString source = photo->NameOriginal;
    // The suffix drops a leading dot, so an Extension of ".jpg" and one of "jpg" both give "jpg".
    const QString target = chooseSaveFile(photo->Extension.mid(photo->Extension.startsWith(u'.') ? 1 : 0));
    if (target.isEmpty())
        return;
    // The source is checked only after a target is chosen, so a missing original is reported after
    // the dialog closes.
    if (!QFileInfo(source).isFile()) {
        show(TranslateText(QStringLiteral("Original Disk file not found: ")) + source);
        return;
    }
    QString error;
    // The original file's bytes are copied as they are; no image is decoded or re-encoded.
    if (!CopyFileContents(source, target, &error))
        show(TranslateText(QStringLiteral("The file cannot be written:")) + u' ' + error);
}

void ImageOperationsPage::SaveDatabaseImageToFile()
{
    const PhotoRow* photo = m_catalogue.currentPhoto();
    if (!photo || m_views.ResultCount() == 0)
        return;
    // The picture is taken from the picture store before the dialog opens. The default suffix is
    // "JPG".
    const ShownPicture shown = ShowFieldPicture(*photo, PictureStore(m_catalogue.pictureStore()));
    const QString target = chooseSaveFile(QStringLiteral("JPG"));
    if (target.isEmpty())
        return;
    // A failed Status tests false, and its message follows the target path on a second line.
    if (const Status saved = telvaris::SaveDatabaseImageToFile(shown.image, target); !saved) {
        show(TranslateText(QStringLiteral("The file cannot be written:")) + u' ' + target + u'\n' + saved.message());
    }
}

} // namespace telvaris
