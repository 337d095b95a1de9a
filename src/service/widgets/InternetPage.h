#pragma once
// The "Internet" page of the main window: the login panel, the logged-in page control with
// its "Change Password" page, the logout button and mailbox address, the service's web
// pages opened in the browser; and the login and registration windows it opens. The
// account's state is the ServiceAccount's; this class shows it and forwards the handlers.
// Owned by the main window; user-interface thread only.

#include <QObject>
#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace telvaris {

class ServiceAccount;
class TFormLoginTelvaris;
class TFormNewUser;

// The controls of the main window's design that the page fills and uses.
struct InternetControls {
    QWidget* window = nullptr;           // the main window: parent of the page's windows
    QTabWidget* PageControl1 = nullptr;  // the main tabs, for TabSheetTelvarisShow
    QWidget* TabSheetTelvaris = nullptr;
    QFrame* PanelLogin = nullptr;
    QLabel* LabelUserTelvaris = nullptr;
    QLineEdit* EditUserTelvaris = nullptr;
    QTabWidget* PageControlLoggedIn = nullptr;
    QWidget* TabSheetChangePassword = nullptr;
    QPushButton* Button4 = nullptr; // the Help sub-page's clubs button
};

class InternetPage : public QObject {
    Q_OBJECT
public:
    InternetPage(const InternetControls& controls, ServiceAccount& account);
    ~InternetPage() override;

    ServiceAccount& account() { return m_account; }
    TFormLoginTelvaris& loginWindow() { return *m_loginWindow; }
    TFormNewUser& newUserWindow() { return *m_newUserWindow; }

    // Writes a user name and password into the page's edits, as the login window does.
    void setCredentials(const QString& user, const QString& password);
    void setUser(const QString& user);

    // The handlers of the page.
    void ButtonLoginToTelvarisClick();
    void ButtonLogoutClick();
    void ButtonNewUserClick();
    void Button51Click();
    void BitBtn12Click();
    void TabSheetTelvarisShow();
    void TabSheet6Show();

    // The addresses of the page's pictures, buttons and label, as the browser gets them.
    QString homeAddress() const;
    QString exampleAddress(int number) const;
    QString clubsAddress() const;

    QLineEdit* EditPasswordTelvaris() const { return m_EditPasswordTelvaris; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLoginPanel();
    void buildPage();
    void buildChangePassword();
    // The account's logged-in and logged-out forms of the page.
    void showLoggedInForm();
    void showLoggedOutForm();
    void openInBrowser(const QString& address);

    InternetControls m_controls;
    ServiceAccount& m_account;
    QLineEdit* m_EditPasswordTelvaris = nullptr;
    QPushButton* m_ButtonLoginToTelvaris = nullptr;
    QPushButton* m_ButtonNewUser = nullptr;
    QPushButton* m_Button51 = nullptr;
    QPushButton* m_ButtonLogout = nullptr;
    QLabel* m_LabelTelvarisEmailAddress = nullptr;
    QLabel* m_ImageTelvarisLogo = nullptr;
    QLabel* m_Label33 = nullptr;
    QLineEdit* m_EditOldPassword = nullptr;
    QLineEdit* m_EditNewPassword = nullptr;
    QLineEdit* m_EditConfirmPassword = nullptr;
    TFormLoginTelvaris* m_loginWindow = nullptr; // both owned by the main window
    TFormNewUser* m_newUserWindow = nullptr;
};

// A message of the account in a box of the confirmation kind with one OK button.
void ShowServiceMessage(QWidget* parent, const QString& text);

} // namespace telvaris
