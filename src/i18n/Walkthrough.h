#pragma once
// The guided assistant without its window: the walkthroughs built at start-up and the
// engine that shows their steps, tests their conditions, follows Previous, Next and the
// action buttons, and returns from a walkthrough entered through an action. Controls are
// named by their object names; the window behind WalkthroughHost finds and changes them.
// One engine per process, owned by the assistant's window; user-interface thread only.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace telvaris {

// The walkthroughs an action button, the menu or a page's button opens. Their numbers come
// from the order in which the table adds them.
enum class WalkthroughRef { None, Importing, Colours, Albums, Searching, Links, OpeningAccount };

// One step (tipoOpcaoWizard). Control fields hold object names; empty means none.
struct WalkthroughStep {
    QString text;
    QString target;
    QString actionCaption;
    WalkthroughRef action = WalkthroughRef::None; // the walkthrough the action button starts
    int previousWalkthrough = -1; // filled in while the steps are shown
    int previousStep = -1;
    QString requiredTabOf;
    QString requiredResult;
    QString requiredCheck;
    QString requiredText1;
    QString requiredText2;
    QString showTabIn;
    QString focusControl;
};

// One walkthrough (tipoWizard).
struct Walkthrough {
    QString title;
    std::vector<WalkthroughStep> steps;
};

struct WalkthroughTable {
    std::vector<Walkthrough> walkthroughs;
    int importing = -1;
    int colours = -1;
    int albums = -1;
    int searching = -1;
    int links = -1;
    int openingAccount = -1;

    int number(WalkthroughRef ref) const;
    // Adds a walkthrough and returns its number.
    int add(const QString& title);
    // Adds a step to the last walkthrough. A caption without an action, or an action
    // without a caption, is a fault in the table and stops the program.
    void addStep(WalkthroughStep step, const char* file, int line);
};

// Every walkthrough of the assistant, in the order of their numbers.
WalkthroughTable BuildWalkthroughTable();

// The walkthroughs' English titles by number: the combo of the "Help" tab and the
// help window's "Wizards" page list them in this order.
QStringList WalkthroughTitles();

// What the engine needs of the windows. A query about a control that does not exist
// answers nothing: the condition is then neither met nor failed.
class WalkthroughHost {
public:
    virtual ~WalkthroughHost() = default;

    // The assistant's window.
    virtual void setCaption(const QString& title) = 0;
    virtual void setLabel(const QString& text) = 0;
    virtual void setActionButton(const QString& caption, bool visible) = 0;
    virtual void setNextCaption(const QString& caption) = 0;
    virtual void setPreviousVisible(bool visible) = 0;
    virtual void setBlinkTimer(bool enabled) = 0;
    virtual void setConditionTimer(bool enabled) = 0;
    // Showing calls Walkthroughs::FormShow, hiding FormHide; closing asks FormCloseQuery.
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void closeWindow() = 0;
    virtual void warn(const QString& message) = 0;

    // The main window.
    virtual void restoreNormalLayout() = 0;
    virtual std::optional<bool> isActivePage(const QString& pageControl, const QString& page) const = 0;
    virtual std::optional<bool> isChecked(const QString& checkBox) const = 0;
    virtual std::optional<QString> text(const QString& control) const = 0;
    // Makes `page` the active page of `pageControl` when both are what their names say.
    virtual void showPage(const QString& pageControl, const QString& page) = 0;
    virtual void giveFocus(const QString& control) = 0;
    // Gives `target` its altered look (on) or its normal look back (off).
    virtual void blink(const QString& target, bool on) = 0;
};

class Walkthroughs {
public:
    explicit Walkthroughs(WalkthroughHost& host);

    // Empties and rebuilds the table.
    void BuildWalkthroughs();
    const WalkthroughTable& table() const { return m_table; }
    int walkthroughNumber(WalkthroughRef ref) const { return m_table.number(ref); }

    void StartWalkthrough(int walkthrough, int step);
    void ShowStep(bool returning);
    bool CheckStep(bool strict);
    bool ReturnToCaller();
    void StopTimers();

    // The window's handlers.
    void BitBtnForwardClick();
    void BitBtnPreviousClick();
    void BitBtnBotaoAccaoClick();
    void BitBtn1Click();
    void FormShow();
    void FormHide() { StopTimers(); }
    // False keeps the window open: closing returned to a waiting caller instead.
    bool FormCloseQuery() { return !ReturnToCaller(); }
    void FormClose() { StopTimers(); }
    void TimerMentorixTimer();
    void TimerVerificaSeAccaoFoiCumpridaTimer();

    int CurrentWalkthrough() const { return m_currentWalkthrough; }
    int CurrentStep() const { return m_currentStep; }
    const QStringList& ReturnStack() const { return m_returnStack; }
    QString BlinkTarget() const { return m_blinkTarget; }
    bool BlinkOn() const { return m_blinkOn; }
    // The step on display; null when the current numbers name none.
    const WalkthroughStep* currentStep() const;

private:
    bool validWalkthrough(int walkthrough) const;
    WalkthroughStep* stepOnDisplay();
    bool lastStep() const;

    WalkthroughHost& m_host;
    WalkthroughTable m_table;
    int m_currentWalkthrough = 0;
    int m_currentStep = 0;
    int m_cameFromWalkthrough = -1;
    int m_cameFromStep = -1;
    int m_launcherWalkthrough = -1;
    int m_launcherStep = -1;
    QStringList m_returnStack;
    QString m_blinkTarget;
    bool m_blinkOn = false;
};

} // namespace telvaris
