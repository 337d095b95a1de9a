/*
 * Runs the slide show window and the full-screen viewer on the SlideShow model. Every key, mouse
 * button and timer tick goes through handle. handle asks SlideControl what to do, then closes,
 * prints, toggles stretch or moves the show. showSlide picks the classic or animated mode, loads
 * the current picture from the read-ahead cache and refills the cache around it. It then either
 * finishes at once or queues a Transition, which the step timer advances one turn step at a time
 * until finishSlide runs. finishSlide places the title, requests a frame and restarts the slide
 * timer from the seconds text. stopAll empties timers, transitions and caches on both closeEvent
 * and done.
 */
#include "TFormSlideShow.h"

#include "Catalogue.h"
#include "SlideImage.h"
#include "SlideShowSurface.h"
#include "Translator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QWindow>

namespace telvaris {

namespace {

// The window ShowPhotoFullScreen reaches. The constructor sets it, and the destructor clears it
// only while it still points at the window being destroyed.
TFormSlideShow* theWindow = nullptr;

// Navigation keys are matched by key code first. Then any printable text is matched by its
// upper-cased first character, so p and P both print and s and S both stretch.
std::optional<SlideInput> inputOfKey(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Escape:
        return SlideInput::Escape;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
        return SlideInput::Previous;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return SlideInput::Next;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
        return SlideInput::OtherCharacter; // keys that type a character too
    default:
        break;
    }
    const QString text = key.text();
    // Keys with empty or non-printing text give no input at all, so handle is not called;
    // keyPressEvent still stops the timer.
    if (text.isEmpty() || !text.at(0).isPrint())
        return std::nullopt;
    const QChar character = text.at(0).toUpper();
    if (character == u'P')
        return SlideInput::Print;
    if (character == u'S')
        return SlideInput::Stretch;
    return SlideInput::OtherCharacter;
}

} // namespace

void ShowPhotoFullScreen()
{
    // ShowCurrentPhoto itself refuses while the window is visible, so a call during a running show
    // does nothing.
    if (theWindow)
        theWindow->ShowCurrentPhoto();
}

bool PrintWindowProportionally(const QPixmap& shot, int screenDpi, QPrinter& printer)
{
    if (shot.isNull())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // As large on paper as on the screen, unless that is larger than the page.
    const QRect page = painter.viewport();
    // Printer dots per screen pixel. E.g. a 96 dpi screen and a 1200 dpi printer give 12.5, so an
    // 800 x 600 shot becomes 10000 x 7500 before the page check. max(1, ...) keeps a zero or
    // negative dpi from dividing by zero.
    const double scale = double(printer.resolution()) / std::max(1, screenDpi);
    QSize size = (QSizeF(shot.size()) * scale).toSize();
    // Only an oversized picture is scaled, to fit both sides of the viewport with its aspect ratio
    // kept; a smaller one prints at its screen size from the top-left corner.
    if (size.width() > page.width() || size.height() > page.height())
        size = size.scaled(page.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), shot);
    return painter.end();
}

// Parentless, so it is its own top-level window; mainWindow serves only as the parent of messages
// shown while this window is hidden.
TFormSlideShow::TFormSlideShow(Catalogue& catalogue, QWidget* mainWindow)
    : QDialog(nullptr), m_show(catalogue), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("TFormSlideShow"));
    setModal(true);
    setWindowFlags(Qt::Window);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_image = new SlideImage(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabelTituloEmAnimated"));
    m_title->setProperty(DataAwareProperty, true); // the photo's name
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPixelSize(24);
    m_title->setFont(bold);
    QPalette navy = m_title->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_title->setPalette(navy);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The title belongs to the animated mode; finishSlide shows it after each slide there.
    m_title->hide();

    connect(&m_timer, &QTimer::timeout, this, &TFormSlideShow::Timer1Timer);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    m_stepTimer.setInterval(TransitionStepMs);
    connect(&m_stepTimer, &QTimer::timeout, this, &TFormSlideShow::stepTransition);
    // Registers this window for ShowPhotoFullScreen; a later window replaces an earlier one.
    theWindow = this;
}

TFormSlideShow::~TFormSlideShow()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void TFormSlideShow::setSettingsSource(std::function<QString()> secondsText, std::function<SlideMode()> mode)
{
    m_secondsText = std::move(secondsText);
    m_chosenMode = std::move(mode);
}

void TFormSlideShow::SlideShow1Click()
{
    if (!begin(Purpose::Show))
        return;
    setWindowState(windowState() | Qt::WindowMaximized);
    // exec blocks until the window closes; the timers and input run inside its loop.
    exec();
}

void TFormSlideShow::ShowCurrentPhoto()
{
    // Refusing while visible keeps a viewer request during a show from starting a second modal
    // loop.
    if (isVisible() || !begin(Purpose::Viewer))
        return;
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

bool TFormSlideShow::begin(Purpose purpose)
{
    if (m_show.count() == 0) {
        tell(TranslateText(QStringLiteral("No images available.")));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_viewer = purpose == Purpose::Viewer;
    m_showing = true;
    m_intervalMs = 10000000; // ShowSlide puts the chosen one in its place at once
    // Enabled before the first slide, because finishSlide restores the enabled state showSlide
    // found; this way the chosen interval starts running.
    setTimerEnabled(true);
    m_image->clear();
    m_show.resetAnimation();
    m_readAhead.clear();
    ShowSlide(false, true);
    // The viewer stops it again right after, so it never advances by itself.
    if (m_viewer)
        setTimerEnabled(false);
    QApplication::restoreOverrideCursor();
    return true;
}

SlideMode TFormSlideShow::chosenMode()
{
    // Classic for the viewer, with no mode source, when the source asks for classic, or after any
    // OpenGL failure; nothing here resets that failure for the window's lifetime.
    if (m_viewer || !m_chosenMode || m_chosenMode() != SlideMode::Animated || m_openGLFailed)
        return SlideMode::Classic;
    if (!m_surface) {
        // A set probe replaces the system check. A failure found here has no error text, so the
        // message gets no extra line.
        if (!(m_openGLProbe ? m_openGLProbe() : OpenGLAvailable())) {
            openGLFailed(QString());
            return SlideMode::Classic;
        }
        // Made once, on the first animated slide, and reused by later shows.
        m_surface = new SlideShowSurface(m_show.turn(), this);
        m_surface->setGeometry(rect());
        m_surface->setFailureHandler([this](const QString& error) { openGLFailed(error); });
        // Over the surface's native window only a native window shows: the title becomes
        // one, filled with the scene's background.
        m_title->setAttribute(Qt::WA_NativeWindow);
        QPalette background = m_title->palette();
        background.setColor(QPalette::Window, SlideShowSurface::Background);
        m_title->setPalette(background);
        m_title->setAutoFillBackground(true);
        raiseTitle();
    }
    return SlideMode::Animated;
}

void TFormSlideShow::openGLFailed(const QString& error)
{
    if (m_openGLFailed)
        return;
    // Set before the deferred work, so a second failure, such as one from the next paint, queues
    // no second message.
    m_openGLFailed = true;
    // Told once; the show goes on in the classic mode. Not from inside a paint of the surface.
    QTimer::singleShot(0, this, [this, error] {
        // Switches only if the window is still animated when the queued call runs.
        if (m_mode == SlideMode::Animated) {
            m_mode = SlideMode::Classic;
            showMode();
            setWindowTitle(m_show.currentTitle(m_mode));
        }
        QString message = TranslateText(QStringLiteral("The animated slide show needs OpenGL, which does not work on this computer. The classic slide show is shown instead."));
        if (!error.isEmpty())
            message += u'\n' + error;
        tell(message);
    });
}

void TFormSlideShow::showMode()
{
    // The image and the surface never show together; the title is hidden with the classic mode,
    // but only finishSlide shows it.
    const bool animated = m_mode == SlideMode::Animated;
    m_image->setVisible(!animated);
    if (m_surface)
        m_surface->setVisible(animated);
    if (!animated)
        m_title->hide();
}

void TFormSlideShow::ShowSlide(bool animate, bool forward)
{
    showSlide(animate, forward, SlideResponse::Timer::Unchanged);
}

void TFormSlideShow::showSlide(bool animate, bool forward, SlideResponse::Timer timerAfter)
{
    // The mode is chosen again for each slide, so a settings change or an OpenGL failure takes
    // effect on the next slide.
    m_mode = chosenMode();
    showMode();
    const bool animated = m_mode == SlideMode::Animated;
    // Without a turn, the textures are prepared now so the prism shows the new slide at once; with
    // a turn, finishSlide prepares them after the last step.
    if (animated && !animate)
        m_show.PrepareSlideTextures();
    // The timer pauses during loading and any transition. Its old state travels to finishSlide and
    // is restored only once the slide is on screen.
    const bool timerWasEnabled = m_timerEnabled;
    setTimerEnabled(false);
    loadPicture();
    readAhead(forward);
    setWindowTitle(m_show.currentTitle(m_mode));
    m_title->hide();
    if (animate && animated) {
        // Pushed, not replacing a running transition. stepTransition finishes the newest first,
        // and each finish restores the timer as its own slide found it.
        m_transitions.push_back({TransitionSteps, forward, [this, timerWasEnabled, timerAfter] {
                                     finishSlide(timerWasEnabled, timerAfter);
                                 }});
        // One step timer drives all queued transitions.
        if (!m_stepTimer.isActive())
            m_stepTimer.start();
        return;
    }
    finishSlide(timerWasEnabled, timerAfter);
}

void TFormSlideShow::finishSlide(bool timerWasEnabled, SlideResponse::Timer timerAfter)
{
    if (m_mode == SlideMode::Animated) {
        m_show.PrepareSlideTextures();
        const PlacementRow* placement = m_show.currentPlacement();
        m_title->setText(placement ? placement->Name : QString());
        placeTitle();
        m_title->show();
        raiseTitle();
        if (m_surface)
            m_surface->requestFrame();
    }
    // An unset source counts as 5 seconds. Text SlideIntervalMs rejects keeps the old interval and
    // leaves the timer stopped, as showSlide left it.
    if (const std::optional<int> interval = SlideIntervalMs(m_secondsText ? m_secondsText() : QStringLiteral("5"))) {
        m_intervalMs = *interval;
        setTimerEnabled(timerWasEnabled);
    }
    // An explicit Running or Stopped from the controls table overrides the restored state.
    if (timerAfter != SlideResponse::Timer::Unchanged)
        setTimerEnabled(timerAfter == SlideResponse::Timer::Running);
    emit slideShown();
}

QSize TFormSlideShow::pictureBound() const
{
    // The window's own size once it has one, else the screen it will fill.
    if ((isVisible() || testAttribute(Qt::WA_Resized)) && !size().isEmpty())
        return size() * devicePixelRatio();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a fixed 1024 x 768 bound.
    return screen ? screen->availableGeometry().size() * screen->devicePixelRatio() : QSize(1024, 768);
}

void TFormSlideShow::loadPicture()
{
    const qsizetype at = m_show.position();
    // A negative position means there is no current photo, so the classic image is emptied.
    if (at < 0) {
        m_image->clear();
        return;
    }
    m_image->setPicture(m_readAhead.take(m_show.pictureRequest(at, pictureBound())).image);
}

void TFormSlideShow::readAhead(bool forward)
{
    // The slide the user most likely wants next first, then the one on the other side.
    m_forward = forward;
    const qsizetype at = m_show.position();
    const QSize bound = pictureBound();
    QList<qint32> kept;
    // Keeps the current slide and both neighbours, so reversing finds its picture cached. E.g. at
    // 5 going forward the order is 5, 6, 4; positions where photoAt gives null are skipped.
    for (const qsizetype position : {at, forward ? at + 1 : at - 1, forward ? at - 1 : at + 1})
        if (const PhotoRow* photo = m_show.photoAt(position))
            kept.append(photo->Ordem);
    m_readAhead.keepOnly(kept);
    // Only the two neighbours are prefetched, the likelier one first; loadPicture has just taken
    // the current one.
    for (const qsizetype position : {forward ? at + 1 : at - 1, forward ? at - 1 : at + 1})
        if (m_show.photoAt(position))
            m_readAhead.prefetch(m_show.pictureRequest(position, bound));
}

void TFormSlideShow::stepTransition()
{
    // A tick arriving after the last transition ended just stops the timer.
    if (m_transitions.empty()) {
        m_stepTimer.stop();
        return;
    }
    // The innermost transition runs; one started by a key during another finishes first.
    Transition& running = m_transitions.back();
    m_show.turn().step(running.forward);
    if (m_surface)
        m_surface->requestFrame();
    // finish is moved out and the entry popped before it runs. finishSlide emits slideShown, and a
    // slot could push a transition, which would invalidate the running reference.
    if (--running.stepsLeft == 0) {
        std::function<void()> finish = std::move(running.finish);
        m_transitions.pop_back();
        finish();
    }
    if (m_transitions.empty())
        m_stepTimer.stop();
}

void TFormSlideShow::setTimerEnabled(bool enabled)
{
    m_timerEnabled = enabled;
    // An interval of 0 never fires, as a timer without an interval never did.
    if (enabled && m_intervalMs > 0)
        m_timer.start(m_intervalMs);
    else
        m_timer.stop();
}

void TFormSlideShow::Timer1Timer()
{
    handle(SlideInput::TimerTick);
}

void TFormSlideShow::handle(SlideInput input)
{
    // The timer stops before any other effect, so a close or print never leaves it firing.
    const SlideResponse response = SlideControl(input);
    if (response.stopTimer)
        setTimerEnabled(false);
    // Close, print and stretch each end the handling, checked in that order, so a response with
    // several does only the first.
    if (response.close) {
        close();
        return;
    }
    if (response.print) {
        print();
        return;
    }
    if (response.toggleStretch) {
        m_image->setStretch(!m_image->stretch());
        return;
    }
    bool moved = false;
    if (response.move == SlideResponse::Move::Next) {
        moved = m_show.moveNext();
        if (!moved)
            return; // past the last: nothing more
    } else if (response.move == SlideResponse::Move::Previous) {
        // Moving back from the first row leaves moved false, so the slide is shown again without a
        // turn and the ring is kept.
        moved = m_show.movePrevious();
    }
    if (!response.show)
        return;
    // The prism turns only with the row, and a row reached without a turn gets its faces
    // built afresh, so that the faces always show the photos around the current one.
    const bool animate = response.animate && moved;
    if (moved && !response.animate)
        m_show.ring().clear();
    showSlide(animate, response.forward, response.timerAfter);
}

void TFormSlideShow::print()
{
    // HighResolution makes printer.resolution() the device's own, which sets the scale in
    // PrintWindowProportionally.
    QPrinter printer(QPrinter::HighResolution);
    bool chosen = false;
    // When set, printerSetup replaces the print dialog.
    if (m_printerSetup) {
        chosen = m_printerSetup(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (chosen)
        PrintWindowProportionally(shownPicture(), logicalDpiX(), printer);
}

QPixmap TFormSlideShow::shownPicture()
{
    QPixmap shot = grab();
    if (m_mode != SlideMode::Animated || !m_surface || !m_surface->isVisible())
        return shot;
    // The surface's native window is no part of the widgets' painting: its frame, and the
    // title over it, are laid on.
    const QImage frame = m_surface->grabFramebuffer();
    QPainter painter(&shot);
    if (!frame.isNull())
        painter.drawImage(QRectF(m_surface->geometry()), frame);
    if (m_title->isVisible())
        m_title->render(&painter, m_title->pos());
    painter.end();
    return shot;
}

void TFormSlideShow::raiseTitle()
{
    m_title->raise();
    // The widget already on top of its siblings is not raised again, but the surface's
    // native window is no widget: the title's own window goes over it.
    if (QWindow* native = m_title->windowHandle())
        native->raise();
}

void TFormSlideShow::placeTitle()
{
    // E.g. an 840 pixel high window puts the title at y 24, 56 pixels high, across the full width.
    m_title->setGeometry(0, height() / 35, width(), height() / 15);
}

void TFormSlideShow::keyPressEvent(QKeyEvent* event)
{
    // Any key press stops the automatic advance, even one that maps to no input.
    setTimerEnabled(false);
    if (const std::optional<SlideInput> input = inputOfKey(*event))
        handle(*input);
    event->accept();
}

void TFormSlideShow::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        handle(SlideInput::LeftButton);
        break;
    case Qt::RightButton:
        handle(SlideInput::RightButton);
        break;
    case Qt::MiddleButton:
        handle(SlideInput::MiddleButton);
        break;
    // Other buttons are swallowed without effect.
    default:
        break;
    }
    event->accept();
}

void TFormSlideShow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_image->setGeometry(rect());
    if (m_surface)
        m_surface->setGeometry(rect());
    placeTitle();
    // Maximised, the window learns its size only now: the slides around are read again for it.
    if (m_showing && isVisible())
        readAhead(m_forward);
}

void TFormSlideShow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The surface's native window is made once the window shows, above the title's.
    QTimer::singleShot(0, m_title, [this] { raiseTitle(); });
}

void TFormSlideShow::closeEvent(QCloseEvent* event)
{
    stopAll();
    QDialog::closeEvent(event);
}

// QDialog's reject and accept end through done without a close event, so both paths call stopAll.
void TFormSlideShow::done(int result)
{
    stopAll();
    QDialog::done(result);
}

void TFormSlideShow::stopAll()
{
    // Cleared first, so resizeEvent no longer reads ahead after the close.
    m_showing = false;
    setTimerEnabled(false);
    m_stepTimer.stop();
    m_transitions.clear();
    // Nothing of the show stays in memory between shows.
    m_readAhead.clear();
    m_image->clear();
    m_show.ring().clear();
}

void TFormSlideShow::tell(const QString& message)
{
    // While the window is hidden, as for begin's empty-search message, the main window is the
    // parent.
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), message, QMessageBox::Ok,
                    isVisible() ? static_cast<QWidget*>(this) : m_mainWindow);
    box.setObjectName(QStringLiteral("SlideShowMessage"));
    box.exec();
}

} // namespace telvaris
