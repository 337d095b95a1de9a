#pragma once
// The guided assistant's window: a small white window on top of the main window that shows
// the current step's sentence, makes the step's control blink and moves on when the user
// has done what the step asks. The steps' controls are found by their object names in the
// main window. Created once at start-up, hidden until a walkthrough starts; user-interface
// thread only.

#include "TFormMentorixBlink.h"
#include "Walkthrough.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace telvaris {

class TFormMentorix : public QWidget, private WalkthroughHost {
    Q_OBJECT
public:
    // `mainWindow` holds the controls the steps name; the window is centred on it.
    explicit TFormMentorix(QWidget* mainWindow);
    ~TFormMentorix() override;

    Walkthroughs& walkthroughs() { return m_engine; }

    // Builds the walkthroughs and lists them in the combo of the "Help" tab `tabSheet`,
    // beside the assistant's picture; both start the chosen walkthrough. `wizardsPage`, the
    // help window's "Wizards" page, gets one button per walkthrough that hides the help
    // window and starts it.
    void BuildWalkthroughs(QWidget* tabSheet, QWidget* wizardsPage = nullptr);
    void StartWalkthrough(int walkthrough, int step) { m_engine.StartWalkthrough(walkthrough, step); }
    // `button` or the menu `item` starts `walkthrough` at its first step.
    void connectStarter(QAbstractButton* button, WalkthroughRef walkthrough);
    void connectStarter(QAction* item, WalkthroughRef walkthrough);

    // Run before a walkthrough starts: the views' enlarged layout goes back to normal.
    void setRestoreNormalLayout(std::function<void()> restore) { m_restoreNormalLayout = std::move(restore); }
    // Shows a condition's warning; a warning box with OK unless a test answers it.
    void setWarn(std::function<void(const QString&)> warn) { m_warn = std::move(warn); }

    // The controls that the steps name and the main window lacks.
    QStringList missingControls() const;

    QLabel* LabelMentorix = nullptr;
    QPushButton* BitBtnBotaoAccao = nullptr;
    QPushButton* BitBtnPrevious = nullptr;
    QPushButton* BitBtnForward = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTimer* TimerMentorix = nullptr;
    QTimer* TimerVerificaSeAccaoFoiCumprida = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* control(const QString& name) const;
    void buildWizardButtons(QWidget* page);
    void placeWizardButtons();

    // WalkthroughHost
    void setCaption(const QString& title) override;
    void setLabel(const QString& text) override;
    void setActionButton(const QString& caption, bool visible) override;
    void setNextCaption(const QString& caption) override;
    void setPreviousVisible(bool visible) override;
    void setBlinkTimer(bool enabled) override;
    void setConditionTimer(bool enabled) override;
    void showWindow() override;
    void hideWindow() override;
    void closeWindow() override;
    void warn(const QString& message) override;
    void restoreNormalLayout() override;
    std::optional<bool> isActivePage(const QString& pageControl, const QString& page) const override;
    std::optional<bool> isChecked(const QString& checkBox) const override;
    std::optional<QString> text(const QString& control) const override;
    void showPage(const QString& pageControl, const QString& page) override;
    void giveFocus(const QString& control) override;
    void blink(const QString& target, bool on) override;

    QPointer<QWidget> m_mainWindow;
    Walkthroughs m_engine{*this};
    TFormMentorixBlink m_blink;
    QPointer<QComboBox> m_combo;
    QPointer<QWidget> m_wizardsPage;
    QList<QPointer<QPushButton>> m_wizardButtons;
    std::function<void()> m_restoreNormalLayout;
    std::function<void(const QString&)> m_warn;
};

} // namespace telvaris
