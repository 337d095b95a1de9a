/*
 * Runs the progress window for one operation at a time. show() stores the caller's caption,
 * progress callback and CANCEL visibility. The show event, or show() itself when the window is
 * already visible, then resets the bar and the cancel flag, starts the 250 ms polling timer only
 * when there is a callback, and centres the window. The timer and refresh() both read the callback
 * and clamp it to 0–100, and refresh() also lets queued events run. Closing, by the operation or
 * by CANCEL, stops the timer, sweeps a still-visible bar to 100, and restores the default title,
 * no callback and a visible CANCEL for the next operation.
 */
#include "TformProgression.h"
#include "ui_TformProgression.h"

#include "CommonRoutines.h"
#include "Translator.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QTimer>

namespace telvaris {

TformProgression::TformProgression(QWidget* parent)
    // No close box: only CANCEL or the operation itself may end the window, so a
    // running operation never loses its window without being told.
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TformProgression>()),
      Timer1(new QTimer(this))
{
    ui->setupUi(this);
    setFixedSize(604, 116);
    setWindowTitle(TranslateText(windowTitle(), true, objectName()));
    ui->buttonCANCEL->setText(TranslateText(ui->buttonCANCEL->text(), true, ui->buttonCANCEL->objectName()));
    connect(ui->buttonCANCEL, &QPushButton::clicked, this, &TformProgression::buttonCANCELClick);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The bar follows the callback four times a second, even between the operation's own refresh()
    // calls.
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TformProgression::Timer1Timer);
}

TformProgression::~TformProgression() = default;

void TformProgression::show(const QString& caption, std::function<int()> progressCallback, bool cancelVisible)
{
    setWindowTitle(caption);
    m_progressCallback = std::move(progressCallback);
    ui->buttonCANCEL->setVisible(cancelVisible);
    if (isVisible()) {
        // Already showing: no show event will come, so start the operation here.
        QShowEvent event;
        showEvent(&event);
    }
    QWidget::show();
    repaint();
}

void TformProgression::refresh()
{
    if (m_progressCallback)
        ui->ProgressBar1->setValue(std::clamp(m_progressCallback(), 0, 100));
    ui->ProgressBar1->repaint();
    // This lets a CANCEL click and repaints be handled inside a long operation on this thread, so
    // the operation can then see cancelRequested() turn true.
    QCoreApplication::processEvents();
}

void TformProgression::close()
{
    QWidget::close();
}

int TformProgression::position() const
{
    return ui->ProgressBar1->value();
}

void TformProgression::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, not from show(), so they must not reset
    // a running operation's bar or cancel flag.
    if (event->spontaneous())
        return;
    ui->ProgressBar1->setValue(0);
    m_cancelRequested = false;
    if (m_progressCallback)
        Timer1->start();
    else
        Timer1->stop();
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

void TformProgression::Timer1Timer()
{
    if (m_progressCallback)
        ui->ProgressBar1->setValue(std::clamp(m_progressCallback(), 0, 100));
}

void TformProgression::buttonCANCELClick()
{
    QPushButton* button = ui->buttonCANCEL;
    const QString caption = button->text();
    button->setText(TranslateText(QStringLiteral("Canceling...")));
    button->setEnabled(false);
    button->repaint();
    m_cancelRequested = true;
    // close() runs closeEvent, which sweeps the bar. The caption and the enabled state are
    // restored only afterwards, so the next operation's button reads normally.
    close();
    button->setText(caption);
    button->setEnabled(true);
}

void TformProgression::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    Timer1->stop();
    // A window that is closed while already hidden skips the sweep, which would otherwise pause
    // 100 ms a step with nothing on screen.
    if (isVisible())
        sweepToEnd();
    setWindowTitle(TranslateText(QStringLiteral("Please, wait...")));
    m_progressCallback = nullptr;
    ui->buttonCANCEL->setVisible(true);
}

// The bar finishes its way to the end before the window goes, so a fast operation
// still shows that it completed.
void TformProgression::sweepToEnd()
{
    QProgressBar* bar = ui->ProgressBar1;
    // The bar moves in steps of 10 with a 100 ms pause: from 40 it takes six steps, about 0.6 s,
    // and a bar already at 100 returns at once.
    while (bar->value() < 100) {
        bar->setValue(std::min(bar->value() + 10, 100));
        bar->repaint();
        Pause(100);
    }
}

} // namespace telvaris
