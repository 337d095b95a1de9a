#pragma once
// "Telvaris New User": one edit for the user name, the password and its confirmation in
// turn, with the price table of user names while the name is typed. The steps are
// NewUserRegistration's; this window shows them. Created once, owned by the main window;
// user-interface thread only.

#include "AccountOperations.h"

#include <QDialog>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace telvaris {

class ServiceAccount;

class TFormNewUser : public QDialog {
    Q_OBJECT
public:
    TFormNewUser(ServiceAccount& account, QWidget* parent);

    NewUserRegistration& registration() { return m_registration; }
    // Closes the guided assistant's window when this one opens.
    void setCloseAssistant(std::function<void()> closeAssistant) { m_closeAssistant = std::move(closeAssistant); }

    void ButtonEnterEmNewUserClick();
    void LabelNew3Click();
    // The address LabelNew3 opens, in the display language.
    QString priceTableAddress() const;

    QLineEdit* Edit1() const { return m_Edit1; }
    QLabel* priceLabel(int row, int column) const { return m_prices[size_t(row)][size_t(column)]; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void Edit1Change();
    void updateDisplay();

    ServiceAccount& m_account;
    NewUserRegistration m_registration;
    std::function<void()> m_closeAssistant;
    QLineEdit* m_Edit1 = nullptr;
    QFrame* m_PanelPrecos = nullptr;
    QLabel* m_LabelUserName = nullptr;
    QLabel* m_LabelPassword = nullptr;
    QLabel* m_LabelConfirmPassword = nullptr;
    QLabel* m_LabelPressEnter = nullptr;
    QLabel* m_LabelNew1 = nullptr;
    QLabel* m_LabelNew3 = nullptr;
    std::array<QLabel*, 3> m_sites{};
    std::array<std::array<QLabel*, 3>, 10> m_prices{};
};

} // namespace telvaris
