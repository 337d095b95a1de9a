#pragma once
// The "Slide show" tab of the main window's top-left page control: "seconds per slide",
// the classic or animated choice and "Start", and the slide show window they open. Made
// once at start-up with the main window; user-interface thread only.

#include "SlideShow.h"

#include <QObject>

#include <memory>

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace telvaris {

class Catalogue;
class TFormSlideShow;

class SlideShowPage : public QObject {
    Q_OBJECT
public:
    // Fills `TabSheetSlideShow` with the controls; `mainWindow` owns the page and parents
    // the messages.
    SlideShowPage(QWidget* TabSheetSlideShow, QWidget* mainWindow, Catalogue& catalogue);
    ~SlideShowPage() override;

    // "Start" and the pop-up "Slide Show".
    void SlideShow1Click();
    TFormSlideShow& window() { return *m_window; }
    QLineEdit* EditSeconds() const { return m_seconds; }
    SlideMode chosenMode() const;

private:
    void RadioGroupClassicOrAnimationClick(int item);

    QWidget* m_mainWindow;
    std::unique_ptr<TFormSlideShow> m_window;
    QLineEdit* m_seconds = nullptr;
    QButtonGroup* m_modes = nullptr;
    QPushButton* m_start = nullptr;
};

} // namespace telvaris
