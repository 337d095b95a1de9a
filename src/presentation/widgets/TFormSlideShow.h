#pragma once
// The slide show window, which is also the program's full-screen viewer: the photos found
// by the search one by one, in the classic mode (Image1) or the animated mode (OpenGL1, the
// turning prism), with the timer, keys and mouse buttons of the show. Moving in the show
// moves the main window's current row. Made once at start-up and kept; user-interface
// thread only.

#include "SlideShow.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPrinter;

namespace telvaris {

class Catalogue;
class SlideImage;
class SlideShowSurface;

// The program's viewer: the current photo of the search result full screen in the classic
// mode with the timer stopped; the arrow keys move through the result and Esc closes.
// Returns when the window closes, the main window standing on the photo last shown. Does
// nothing before the slide show window exists or when the search found nothing.
void ShowPhotoFullScreen();

// Prints `shot`, a window as it shows on a screen of `screenDpi`, at the printer's resolution,
// scaled down with its proportions kept when it is larger than the page. False when nothing
// could be printed.
bool PrintWindowProportionally(const QPixmap& shot, int screenDpi, QPrinter& printer);

class TFormSlideShow : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the parent of the messages and the printer dialog.
    TFormSlideShow(Catalogue& catalogue, QWidget* mainWindow);
    ~TFormSlideShow() override;

    // Where the window reads the "seconds per slide" text and the classic or animated choice.
    void setSettingsSource(std::function<QString()> secondsText, std::function<SlideMode()> mode);

    // "Start" and "Slide Show": the show of the photos found, until the window closes.
    void SlideShow1Click();
    // The viewer: one photo in the classic mode, the timer stopped, until the window closes.
    void ShowCurrentPhoto();
    // The first steps of either without waiting for the window to close: false (after the
    // message) when nothing was found. The viewer is always in the classic mode.
    enum class Purpose { Show, Viewer };
    bool begin(Purpose purpose);

    // Shows the current row; `animate` turns the prism in the animated mode.
    void ShowSlide(bool animate, bool forward);
    // A key, a mouse button or a timer tick, as the show's table of controls says.
    void handle(SlideInput input);

    // How the printer is chosen; by default the printer dialog. False: nothing is printed.
    void setPrinterSetup(std::function<bool(QPrinter&)> setup) { m_printerSetup = std::move(setup); }
    // What the window shows, the animated mode's frame included: what P prints.
    QPixmap shownPicture();
    // Whether this machine gives OpenGL; by default asked of the system once.
    void setOpenGLProbe(std::function<bool()> probe) { m_openGLProbe = std::move(probe); }

    // ---- State, for the program's other parts and tests ----

    SlideShow& slideShow() { return m_show; }
    SlideMode mode() const { return m_mode; }
    bool timerEnabled() const { return m_timerEnabled; }
    // Enabled with an interval that fires: 0 never does.
    bool timerRunning() const { return m_timer.isActive(); }
    int timerInterval() const { return m_intervalMs; }
    bool transitionRunning() const { return !m_transitions.empty(); }
    SlideImage* image() const { return m_image; }
    SlideShowSurface* surface() const { return m_surface; }
    QLabel* titleLabel() const { return m_title; }
    SlideReadAhead& readAhead() { return m_readAhead; }

signals:
    // A slide's picture is on the screen (after its transition, in the animated mode).
    void slideShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    struct Transition {
        int stepsLeft = TransitionSteps;
        bool forward = true;
        std::function<void()> finish;
    };

    void showSlide(bool animate, bool forward, SlideResponse::Timer timerAfter);
    SlideMode chosenMode();
    void openGLFailed(const QString& error);
    void showMode();
    void loadPicture();
    void readAhead(bool forward);
    QSize pictureBound() const;
    void finishSlide(bool timerWasEnabled, SlideResponse::Timer timerAfter);
    void stepTransition();
    void setTimerEnabled(bool enabled);
    void Timer1Timer();
    void print();
    void placeTitle();
    void raiseTitle();
    void stopAll();
    void tell(const QString& message);

    SlideShow m_show;
    QWidget* m_mainWindow;
    SlideImage* m_image = nullptr;             // Image1
    SlideShowSurface* m_surface = nullptr;     // OpenGL1, made when first needed
    QLabel* m_title = nullptr;                 // LabelTituloEmAnimated
    QTimer m_timer;                            // Timer1
    bool m_timerEnabled = false;
    int m_intervalMs = 10000000;
    QTimer m_stepTimer;
    std::vector<Transition> m_transitions;     // the innermost, running one last
    SlideReadAhead m_readAhead;
    SlideMode m_mode = SlideMode::Classic;
    bool m_viewer = false;
    bool m_showing = false; // between the start and the close
    bool m_forward = true;  // the direction of the last step
    bool m_openGLFailed = false;
    std::function<QString()> m_secondsText;
    std::function<SlideMode()> m_chosenMode;
    std::function<bool(QPrinter&)> m_printerSetup;
    std::function<bool()> m_openGLProbe;
};

} // namespace telvaris
