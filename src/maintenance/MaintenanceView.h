#pragma once
// What the maintenance operations show. The main window implements it for its buttons;
// the command line and the start-up recovery bring their own. Called on the thread that
// runs the operation, the user-interface thread in the program.

#include <QString>

namespace telvaris {

class ProgressDisplay;

// The control that started an operation; it is disabled while the operation runs.
enum class MaintenanceSender { None, BitBtnBackup, BitBtnRestore, BitBtnCopyExeFilesToDirectory };

class MaintenanceView {
public:
    virtual ~MaintenanceView() = default;

    // The progress window for the copies; null shows no progress.
    virtual ProgressDisplay* progress() { return nullptr; }
    // The main window's title.
    virtual QString title() const { return {}; }
    virtual void setTitle(const QString& title) { (void)title; }
    virtual void setWaitCursor(bool busy) { (void)busy; }
    // Disables (and repaints) or enables the control; never called for None.
    virtual void setSenderEnabled(MaintenanceSender sender, bool enabled) { (void)sender, (void)enabled; }
    // A confirmation box with one OK button; `text` is translated already.
    virtual void showMessage(const QString& text) = 0;
    // A confirmation box with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
};

// Disables the sender for as long as it lives.
class SenderDisabled {
public:
    SenderDisabled(MaintenanceView& view, MaintenanceSender sender) : m_view(view), m_sender(sender)
    {
        if (m_sender != MaintenanceSender::None)
            m_view.setSenderEnabled(m_sender, false);
    }
    ~SenderDisabled()
    {
        if (m_sender != MaintenanceSender::None)
            m_view.setSenderEnabled(m_sender, true);
    }
    SenderDisabled(const SenderDisabled&) = delete;
    SenderDisabled& operator=(const SenderDisabled&) = delete;

private:
    MaintenanceView& m_view;
    MaintenanceSender m_sender;
};

// Shows nothing and answers No: the start-up recovery runs this way.
class SilentMaintenanceView : public MaintenanceView {
public:
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&) override { return false; }
};

} // namespace telvaris
