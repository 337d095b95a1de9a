/*
 * A modal login window that does no login of its own. Each button copies what is typed into the
 * InternetPage and runs the page's own handler. The account's LoggedInToService then decides
 * whether the window closes. Every show refills the user name from the account and empties the
 * password, so a stale password is never shown twice.
 */
#include "TFormLoginTelvaris.h"

#include "InternetPage.h"
#include "ServiceAccount.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace telvaris {

TFormLoginTelvaris::TFormLoginTelvaris(InternetPage& page, QWidget* parent) : QDialog(parent), m_page(page)
{
    setObjectName(QStringLiteral("TFormLoginTelvaris"));
    setWindowTitle(QStringLiteral("Telvaris Login"));
    setModal(true);
    auto* userLabel = new QLabel(QStringLiteral("User"), this);
    userLabel->setObjectName(QStringLiteral("LabelUser"));
    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    passwordLabel->setObjectName(QStringLiteral("LabelPassword"));
    auto* secure = new QLabel(QStringLiteral("Secure connection"), this);
    secure->setObjectName(QStringLiteral("LabelSecure"));
    m_EditUserTelvaris = new QLineEdit(this);
    m_EditUserTelvaris->setObjectName(QStringLiteral("EditUserTelvaris"));
    m_EditPasswordTelvaris = new QLineEdit(this);
    m_EditPasswordTelvaris->setObjectName(QStringLiteral("EditPasswordTelvaris"));
    m_EditPasswordTelvaris->setEchoMode(QLineEdit::Password);
    // No button is autoDefault, so Enter in the user edit presses nothing. Enter in the password
    // edit is wired to the login handler below.
    auto button = [this](const char* name, const char* text) {
        auto* made = new QPushButton(QString::fromLatin1(text), this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        return made;
    };
    QPushButton* login = button("Button8", "Login to Telvaris");
    QPushButton* newUser = button("Button42", "New User");
    QPushButton* forgot = button("Button51", "Forgot Password");
    QPushButton* exit = button("BitBtn1", "EXIT");

    auto* grid = new QGridLayout(this);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_EditUserTelvaris, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_EditPasswordTelvaris, 1, 1);
    grid->addWidget(secure, 2, 1);
    grid->addWidget(login, 3, 1);
    auto* others = new QHBoxLayout;
    others->addWidget(newUser);
    others->addWidget(forgot);
    others->addStretch();
    others->addWidget(exit);
    grid->addLayout(others, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 220);

    connect(login, &QPushButton::clicked, this, &TFormLoginTelvaris::Button8Click);
    connect(m_EditPasswordTelvaris, &QLineEdit::returnPressed, this, &TFormLoginTelvaris::Button8Click);
    connect(newUser, &QPushButton::clicked, this, &TFormLoginTelvaris::Button42Click);
    connect(forgot, &QPushButton::clicked, this, &TFormLoginTelvaris::Button51Click);
    // EXIT only rejects the dialog and makes no call on the page.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormLoginTelvaris::showEvent(QShowEvent* event)
{
    // showEvent runs on every show, not only the first, so FormShow resets the fields each time
    // the window opens.
    QDialog::showEvent(event);
    FormShow();
}

void TFormLoginTelvaris::FormShow()
{
    m_EditUserTelvaris->setText(m_page.account().user());
    m_EditPasswordTelvaris->clear();
    // With a remembered user name, the cursor goes straight to the password.
    if (m_EditUserTelvaris->text().isEmpty())
        m_EditUserTelvaris->setFocus();
    else
        m_EditPasswordTelvaris->setFocus();
}

void TFormLoginTelvaris::Button8Click()
{
    // The page's login reads the credentials set here, so they must be set before
    // ButtonLoginToTelvarisClick.
    m_page.setCredentials(m_EditUserTelvaris->text(), m_EditPasswordTelvaris->text());
    m_page.ButtonLoginToTelvarisClick();
    // The password is cleared after both success and failure. On failure the window stays open
    // with focus on the empty password.
    m_EditPasswordTelvaris->clear();
    if (m_page.account().LoggedInToService())
        accept();
    else
        m_EditPasswordTelvaris->setFocus();
}

void TFormLoginTelvaris::Button42Click()
{
    // Registering a new user can leave the account logged in, and in that case this window has
    // nothing left to do.
    m_page.ButtonNewUserClick();
    if (m_page.account().LoggedInToService())
        accept();
}

void TFormLoginTelvaris::Button51Click()
{
    // The name typed here is the one whose password is asked for.
    m_page.setUser(m_EditUserTelvaris->text());
    m_page.Button51Click();
}

} // namespace telvaris
