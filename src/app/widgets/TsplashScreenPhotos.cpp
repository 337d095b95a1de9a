/*
 * Shows the start-up splash: a white picture drawn from the bundled SVG and a bar that creeps one
 * step every 250 ms while it is visible. SplashShowChoices then offers either the welcome button
 * or the two language buttons, depending on whether the settings file exists. The three buttons
 * share one handler, which emits portugueseChosen for the Portuguese button and then closes the
 * window. Every close event emits closed(). Clicks on the picture are caught by an event filter on
 * the image label: a left release closes the splash, subject to the optional rule, and a double
 * click hides it when the translator is allowed.
 */
#include "TsplashScreenPhotos.h"
#include "ui_TsplashScreenPhotos.h"

#include "Translator.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

namespace telvaris {

namespace {

QPixmap renderSplashPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    // Rendering without a target rectangle fills the painter's whole pixmap, so the SVG is
    // stretched to the window's fixed 598 x 493 size.
    QSvgRenderer(QStringLiteral(":/telvaris/splash.svg")).render(&painter);
    return pixmap;
}

// The first line of the settings file, without its line end; empty when unreadable.
QString firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // trimmed() removes the line end and any surrounding spaces, so "Portuguese\r\n" compares
    // equal to "Portuguese".
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

} // namespace

TsplashScreenPhotos::TsplashScreenPhotos(const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TsplashScreenPhotos>()),
      Timer1(new QTimer(this)),
      m_settingsFile(settingsFile)
{
    ui->setupUi(this);
    setFixedSize(598, 493);

    m_picture = renderSplashPicture(size());
    ui->Image1->setPixmap(m_picture);
    ui->Image1->installEventFilter(this);

    for (QPushButton* button : {ui->BitBtn3, ui->BitBtnEnglish, ui->BitBtnPortuguese}) {
        button->setText(TranslateText(button->text(), true, button->objectName()));
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, button] { choiceClicked(button); });
    }

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TsplashScreenPhotos::Timer1Timer);
    Timer1->start();
}

TsplashScreenPhotos::~TsplashScreenPhotos() = default;

void TsplashScreenPhotos::SplashShowChoices(bool aboutMode)
{
    ui->ProgressBarSplash->hide();
    // About mode never offers the language buttons; otherwise, an existing settings file marks a
    // later start.
    const bool welcome = aboutMode || QFileInfo(m_settingsFile).isFile();
    ui->BitBtn3->setVisible(welcome);
    ui->BitBtnEnglish->setVisible(!welcome);
    ui->BitBtnPortuguese->setVisible(!welcome);
    // The welcome text is replaced only on a later start whose first line is exactly "Portuguese".
    // In about mode, the text set by ShowAbout stays.
    if (welcome && !aboutMode && firstLineOf(m_settingsFile) == QLatin1String("Portuguese"))
        ui->BitBtn3->setText(QStringLiteral("Benvindo ao Telvaris Photo Manager"));
    repaint();
    if (welcome && !aboutMode)
        ui->BitBtn3->setFocus();
}

void TsplashScreenPhotos::ShowAbout()
{
    ui->BitBtn3->setText(TranslateText(QStringLiteral("Better manage and share your pictures!")));
    SplashShowChoices(true);
    show();
}

int TsplashScreenPhotos::progress() const
{
    return ui->ProgressBarSplash->value();
}

void TsplashScreenPhotos::setProgress(int position)
{
    ui->ProgressBarSplash->setValue(std::clamp(position, 0, 100));
}

void TsplashScreenPhotos::choiceClicked(QObject* sender)
{
    if (sender == ui->BitBtnPortuguese)
        emit portugueseChosen();
    close();
}

// The bar creeps while long start-up steps let queued events run, so the user sees
// that something happens between the fixed positions.
void TsplashScreenPhotos::Timer1Timer()
{
    // While the progress window is on screen, it owns the progress display, so the splash bar
    // holds still.
    if (m_progressWindow && m_progressWindow->isVisible())
        return;
    // Once SplashShowChoices hides the bar, the timer stops; it is started only in the
    // constructor. setProgress clamps the value, so the creep halts at 100.
    if (ui->ProgressBarSplash->isVisible())
        setProgress(progress() + 1);
    else
        Timer1->stop();
}

bool TsplashScreenPhotos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Image1) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (!m_pictureClickCloses || m_pictureClickCloses())
                close();
            // The release is consumed even when the rule refuses, so the label never sees the
            // click.
            return true;
        }
        // The maintainer hides the splash to reach the windows behind it.
        if (event->type() == QEvent::MouseButtonDblClick && appTranslator().translatorAllowed()) {
            hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TsplashScreenPhotos::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TsplashScreenPhotos::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}

} // namespace telvaris
