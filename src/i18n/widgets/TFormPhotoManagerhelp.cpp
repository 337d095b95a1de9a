/*
 * Sets up the help window from its form with a fixed size and a white style, translates its title,
 * tab captions and link label, and fills the introduction. showPage selects a tab, shows the
 * window and centres it on the main window's frame or, failing that, on the screen's free area.
 * Left-button releases on the link label are caught by the event filter and turned into
 * writeToMakerRequested.
 */
#include "TFormPhotoManagerhelp.h"
#include "ui_TFormPhotoManagerhelp.h"

#include "Translator.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTextCursor>

namespace telvaris {

namespace {

// One line of the introduction each, kept apart as the dictionary holds them.
const char* const IntroductionLines[] = {
    "Telvaris Photo Manager is a program to organize your images.",
    "It creates a database with images that exist in your computer creating",
    "smaller copies (up to VGA size) of the original images.  These remain in the ",
    "computer drives so that you can still access them using other programs.",
    "The available wizards show you the potential of this program as well as",
    "showing you how certain actions are performed.  This has been proven ",
    "to be more effective and easy than traditional help systems.",
    "We hope you enjoy working with Telvaris Photo Manager and look ",
    "forward to your input on how to enhance the program to suit your needs.",
};

} // namespace

TFormPhotoManagerhelp::TFormPhotoManagerhelp(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFormPhotoManagerhelp>())
{
    // Must run first: everything below reads widgets that setupUi creates.
    ui->setupUi(this);
    setFixedSize(571, 550);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TFormPhotoManagerhelp, QTabWidget::pane, #TabSheet1, #TabSheetBasicWizards,"
                                 " #RichEdit1 { background: white; }"
                                 "#PageControlHelpAndWizards > QTabBar::tab { color: blue; font-weight: bold;"
                                 " font-size: 16px; padding: 4px 2px; }"
                                 "#Label8 { color: blue; text-decoration: underline; }"));

    // Each text is translated with its widget's object name as context; the tab captions use their
    // pages' names.
    setWindowTitle(TranslateText(windowTitle(), true, objectName()));
    QTabWidget* pages = ui->PageControlHelpAndWizards;
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabText(i, TranslateText(pages->tabText(i), true, pages->widget(i)->objectName()));
    ui->Label8->setText(TranslateText(ui->Label8->text(), true, ui->Label8->objectName()));
    ui->Label8->installEventFilter(this);
    fillIntroduction();
}

TFormPhotoManagerhelp::~TFormPhotoManagerhelp() = default;

void TFormPhotoManagerhelp::fillIntroduction()
{
    QStringList lines;
    // Each line is translated on its own; joining with "\n\n" leaves an empty paragraph between
    // lines, so the nine lines become seventeen blocks.
    for (const char* line : IntroductionLines)
        lines << TranslateText(QString::fromUtf8(line), true, ui->RichEdit1->objectName());
    ui->RichEdit1->setPlainText(lines.join(QStringLiteral("\n\n")));

    QTextCursor cursor(ui->RichEdit1->document());
    // Every block, the empty ones included, is centred.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
}

void TFormPhotoManagerhelp::showPage(Page page, const QWidget* mainWindow)
{
    // The enum's values are the tab indexes, 0 and 1.
    ui->PageControlHelpAndWizards->setCurrentIndex(page);
    // Shown before centring, so the frame geometry used is the shown window's.
    show();
    const QRect area = mainWindow ? mainWindow->frameGeometry()
                                  : (screen() ? screen()->availableGeometry() : QRect());
    // With no main window and no screen the area is invalid, and the window keeps its position.
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

QWidget* TFormPhotoManagerhelp::wizardsPage() const
{
    return ui->TabSheetBasicWizards;
}

bool TFormPhotoManagerhelp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Label8 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit writeToMakerRequested();
        // Returning true consumes the release.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace telvaris
