/*
 * Builds the online page, meaning the login panel, the password-change tab and the web links, and
 * ties it to a ServiceAccount. The constructor first builds the widgets. It then gives the account
 * getters that read the user and password edits, the wait-cursor and failure feedback, and a login
 * prompt, so the account can ask for credentials and report failures without knowing these
 * widgets. The account's loggedIn and loggedOut signals switch between the logged-in controls and
 * the login panel, and the page starts logged out. The button handlers call the account and show
 * its English answers, translated, in a modal message box.
 */
#include "InternetPage.h"

#include "NamedControls.h"
#include "ServiceAccount.h"
#include "TFormLoginTelvaris.h"
#include "TFormNewUser.h"
#include "Translator.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace telvaris {

// The box is modal and returns only after Ok. The text is shown as given, and only the title goes
// through the translation lookup.
void ShowServiceMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("ServiceMessage"));
    box.exec();
}

InternetPage::InternetPage(const InternetControls& controls, ServiceAccount& account)
    : QObject(controls.window), m_controls(controls), m_account(account)
{
    buildLoginPanel();
    buildChangePassword();
    buildPage();
    // The getters hold QPointers. If the account calls them after an edit is gone, they return an
    // empty text instead of touching a deleted widget.
    m_account.setCredentials([edit = QPointer<QLineEdit>(m_controls.EditUserTelvaris)] { return edit ? edit->text() : QString(); },
                             [edit = QPointer<QLineEdit>(m_EditPasswordTelvaris)] { return edit ? edit->text() : QString(); });

    ServiceClient::Feedback feedback;
    // Override cursors stack, so the client must pair each busy=true with a busy=false or the wait
    // cursor stays.
    feedback.waitCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // Shown as the service client words it, without the translation lookup.
    feedback.showFailure = [window = QPointer<QWidget>(m_controls.window)](const QString& message) {
        // An open modal dialog, such as the login window, becomes the parent, so the failure box
        // appears above it and not behind it.
        QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window.data();
        ShowServiceMessage(parent, message);
    };
    m_account.client().setFeedback(std::move(feedback));

    // Both windows are children of the main window, so Qt deletes them with it.
    m_loginWindow = new TFormLoginTelvaris(*this, m_controls.window);
    m_newUserWindow = new TFormNewUser(m_account, m_controls.window);
    // When the account needs a login, it runs the login window modally. Once that window is
    // deleted, the prompt does nothing.
    m_account.setLoginPrompt([window = QPointer<TFormLoginTelvaris>(m_loginWindow)] {
        if (window)
            window->exec();
    });
    connect(&m_account, &ServiceAccount::loggedIn, this, &InternetPage::showLoggedInForm);
    connect(&m_account, &ServiceAccount::loggedOut, this, &InternetPage::showLoggedOutForm);
    // Only switching to the service tab triggers the focus handling.
    connect(m_controls.PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_controls.PageControl1->widget(index) == m_controls.TabSheetTelvaris)
            TabSheetTelvarisShow();
    });
    connect(m_controls.PageControlLoggedIn, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_controls.PageControlLoggedIn->widget(index) == m_controls.TabSheetChangePassword)
            TabSheet6Show();
    });
    // Button4 may be absent from the controls, so it is connected only when present.
    if (m_controls.Button4)
        connect(m_controls.Button4, &QPushButton::clicked, this, [this] { openInBrowser(clubsAddress()); });
    // Starting in the logged-out form hides the logged-in controls and empties the password edit.
    showLoggedOutForm();
}

InternetPage::~InternetPage() = default;

void InternetPage::buildLoginPanel()
{
    QFrame* panel = m_controls.PanelLogin;
    m_EditPasswordTelvaris = namedEdit(panel, "EditPasswordTelvaris", true);
    m_ButtonLoginToTelvaris = namedButton(panel, "ButtonLoginToTelvaris", "Login to Telvaris");
    m_ButtonNewUser = namedButton(panel, "ButtonNewUser", "New User");
    m_Button51 = namedButton(panel, "Button51", "Forgot Password");

    auto* grid = new QGridLayout(panel);
    grid->addWidget(m_controls.LabelUserTelvaris, 0, 0);
    grid->addWidget(m_controls.EditUserTelvaris, 0, 1);
    grid->addWidget(namedLabel(panel, "LabelPasswordTelvaris", "Password"), 1, 0);
    grid->addWidget(m_EditPasswordTelvaris, 1, 1);
    grid->addWidget(m_ButtonLoginToTelvaris, 2, 1);
    auto* others = new QHBoxLayout;
    others->addWidget(m_ButtonNewUser);
    others->addWidget(m_Button51);
    others->addStretch();
    grid->addLayout(others, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(m_ButtonLoginToTelvaris, &QPushButton::clicked, this, &InternetPage::ButtonLoginToTelvarisClick);
    // Pressing Return in the password edit logs in exactly as the button does.
    connect(m_EditPasswordTelvaris, &QLineEdit::returnPressed, this, &InternetPage::ButtonLoginToTelvarisClick);
    connect(m_ButtonNewUser, &QPushButton::clicked, this, &InternetPage::ButtonNewUserClick);
    connect(m_Button51, &QPushButton::clicked, this, &InternetPage::Button51Click);
}

void InternetPage::buildChangePassword()
{
    QWidget* page = m_controls.TabSheetChangePassword;
    m_EditOldPassword = namedEdit(page, "EditOldPassword", true);
    m_EditNewPassword = namedEdit(page, "EditNewPassword", true);
    m_EditConfirmPassword = namedEdit(page, "EditConfirmPassword", true);
    QPushButton* replace = namedButton(page, "BitBtn12", "Replace old password");
    auto* grid = new QGridLayout(page);
    grid->addWidget(namedLabel(page, "LabelOldPassword", "Old password"), 0, 0);
    grid->addWidget(m_EditOldPassword, 0, 1);
    grid->addWidget(namedLabel(page, "LabelNewPassword", "New password"), 1, 0);
    grid->addWidget(m_EditNewPassword, 1, 1);
    grid->addWidget(namedLabel(page, "LabelConfirmPassword", "Confirm new password"), 2, 0);
    grid->addWidget(m_EditConfirmPassword, 2, 1);
    grid->addWidget(replace, 3, 1, Qt::AlignLeft);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    connect(replace, &QPushButton::clicked, this, &InternetPage::BitBtn12Click);
    // Pressing Return in the confirmation edit submits the change, like the button.
    connect(m_EditConfirmPassword, &QLineEdit::returnPressed, this, &InternetPage::BitBtn12Click);
}

void InternetPage::buildPage()
{
    QWidget* page = m_controls.TabSheetTelvaris;
    m_ImageTelvarisLogo = namedLabel(page, "ImageTelvarisLogo", "Telvaris");
    QFont logo = m_ImageTelvarisLogo->font();
    logo.setPointSizeF(logo.pointSizeF() * 2);
    logo.setBold(true);
    m_ImageTelvarisLogo->setFont(logo);
    m_ImageTelvarisLogo->setCursor(Qt::PointingHandCursor);
    m_Label33 = namedLabel(page, "Label33", "See your photos from anywhere on the Telvaris web site.");
    m_Label33->setWordWrap(true);
    m_Label33->setCursor(Qt::PointingHandCursor);
    QPushButton* launch = namedButton(page, "BitBtn3", "Launch Telvaris");
    QPushButton* example1 = namedButton(page, "Button35", "Telvaris example 1 : Images and Dates");
    QPushButton* example2 = namedButton(page, "Button36", "Telvaris example 2 : Images and e-mail");
    m_ButtonLogout = namedButton(page, "ButtonLogout", "Logout from Telvaris");
    m_LabelTelvarisEmailAddress = namedLabel(page, "LabelTelvarisEmailAddress", "");
    m_LabelTelvarisEmailAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* column = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(m_ImageTelvarisLogo);
    top->addWidget(m_Label33, 1);
    top->addWidget(launch);
    column->addLayout(top);
    column->addWidget(m_controls.PanelLogin);
    auto* account = new QHBoxLayout;
    account->addWidget(m_ButtonLogout);
    account->addWidget(m_LabelTelvarisEmailAddress, 1);
    column->addLayout(account);
    column->addWidget(m_controls.PageControlLoggedIn, 1);
    column->addWidget(example1);
    column->addWidget(example2);
    column->addStretch();
    // A fixed vertical size keeps the example buttons from growing when the page is resized.
    for (QWidget* wide : {static_cast<QWidget*>(example1), static_cast<QWidget*>(example2)})
        wide->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The logo and the text below it act as links to the home page through eventFilter.
    for (QLabel* opener : {m_ImageTelvarisLogo, m_Label33})
        opener->installEventFilter(this);
    connect(launch, &QPushButton::clicked, this, [this] { openInBrowser(homeAddress()); });
    connect(example1, &QPushButton::clicked, this, [this] { openInBrowser(exampleAddress(1)); });
    connect(example2, &QPushButton::clicked, this, [this] { openInBrowser(exampleAddress(2)); });
    connect(m_ButtonLogout, &QPushButton::clicked, this, &InternetPage::ButtonLogoutClick);
}

bool InternetPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on one of the two labels opens the home page, and that event is
    // consumed. Every other event goes on to the default handling.
    if ((watched == m_ImageTelvarisLogo || watched == m_Label33) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openInBrowser(homeAddress());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString InternetPage::homeAddress() const
{
    return m_account.settings().wwwPage();
}

QString InternetPage::exampleAddress(int number) const
{
    // Any number other than 1 gives the second example page.
    return m_account.settings().wwwPage(number == 1 ? QStringLiteral("/exampleAllImages.html")
                                                    : QStringLiteral("/exampleReceivingEmailWithPictures.html"));
}

QString InternetPage::clubsAddress() const
{
    return m_account.settings().wwwPage(QStringLiteral("/clubs.html"));
}

void InternetPage::openInBrowser(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

void InternetPage::setCredentials(const QString& user, const QString& password)
{
    m_controls.EditUserTelvaris->setText(user);
    m_EditPasswordTelvaris->setText(password);
}

void InternetPage::setUser(const QString& user)
{
    m_controls.EditUserTelvaris->setText(user);
}

void InternetPage::ButtonLoginToTelvarisClick()
{
    const ServiceAccount::LoginResult result = m_account.login();
    if (result != ServiceAccount::LoginResult::Refused)
        return; // a login has shown the logged-in form; a failed exchange its message
    // Only a refusal reaches this point. The password edit is emptied and focused so the user can
    // type the password again at once.
    ShowServiceMessage(m_controls.window, TranslateText(LoginRefusedMessage().english));
    m_EditPasswordTelvaris->clear();
    m_EditPasswordTelvaris->setFocus();
}

void InternetPage::ButtonLogoutClick()
{
    m_account.logout();
}

void InternetPage::ButtonNewUserClick()
{
    // exec blocks until the new-user window closes, and only then is its registration read.
    m_newUserWindow->exec();
    const NewUserRegistration& registration = m_newUserWindow->registration();
    if (!registration.created())
        return;
    // Filling the edits matters because the account reads the credentials through the getters
    // given in the constructor. ShowLoggedIn then sees the new account.
    m_controls.EditUserTelvaris->setText(registration.chosenName());
    m_EditPasswordTelvaris->setText(registration.chosenPassword());
    m_account.ShowLoggedIn();
}

void InternetPage::Button51Click()
{
    // A user name made only of blanks counts as empty, and the service is not asked.
    if (m_controls.EditUserTelvaris->text().trimmed().isEmpty()) {
        ShowServiceMessage(m_controls.window, TranslateText(QStringLiteral("Input the user name")));
        m_controls.EditUserTelvaris->setFocus();
        return;
    }
    // When the account returns no message, nothing is shown.
    if (const std::optional<AccountMessage> message = m_account.sendPasswordByMail())
        ShowServiceMessage(m_controls.window, TranslateText(message->english));
}

void InternetPage::BitBtn12Click()
{
    const std::optional<PasswordChangeAnswer> answer =
            m_account.changePassword(m_EditOldPassword->text(), m_EditNewPassword->text(), m_EditConfirmPassword->text());
    // With no answer nothing is shown, but the three edits below are still emptied.
    if (answer) {
        if (answer->changed)
            m_EditPasswordTelvaris->setText(m_EditNewPassword->text());
        ShowServiceMessage(m_controls.window, TranslateText(answer->message));
    }
    // All three edits are emptied in every case, whether the change worked or not, and focus goes
    // back to the first one.
    m_EditOldPassword->clear();
    m_EditNewPassword->clear();
    m_EditConfirmPassword->clear();
    m_EditOldPassword->setFocus();
}

void InternetPage::TabSheetTelvarisShow()
{
    // When logged in, the focus is left where it is.
    if (m_account.LoggedInToService())
        return;
    if (m_controls.EditUserTelvaris->text().trimmed().isEmpty())
        m_controls.EditUserTelvaris->setFocus();
    else
        m_EditPasswordTelvaris->setFocus();
}

void InternetPage::TabSheet6Show()
{
    m_EditOldPassword->setFocus();
}

void InternetPage::showLoggedInForm()
{
    m_controls.PanelLogin->hide();
    m_controls.PageControlLoggedIn->show();
    // repaint draws the logged-in controls at once, without waiting for the event loop.
    m_controls.PageControlLoggedIn->repaint();
    m_ButtonLogout->show();
    // The label shows the account's mailbox address, which can be selected with the mouse so it
    // can be copied.
    m_LabelTelvarisEmailAddress->setText(m_account.mailboxAddress());
    m_LabelTelvarisEmailAddress->show();
}

void InternetPage::showLoggedOutForm()
{
    m_controls.PageControlLoggedIn->hide();
    m_ButtonLogout->hide();
    m_LabelTelvarisEmailAddress->hide();
    m_controls.PanelLogin->show();
    // Emptying the password makes the password getter return an empty text until the user types it
    // again.
    m_EditPasswordTelvaris->clear();
}

} // namespace telvaris
