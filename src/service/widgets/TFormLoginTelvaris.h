#pragma once
// "Telvaris Login": the small modal window EnsureLoggedIn shows. It works through the
// Internet page's own handlers, so a login here is the same login as on the page.
// Created once, owned by the main window; user-interface thread only.

#include <QDialog>

class QLineEdit;

namespace telvaris {

class InternetPage;

class TFormLoginTelvaris : public QDialog {
    Q_OBJECT
public:
    TFormLoginTelvaris(InternetPage& page, QWidget* parent);

    void Button8Click();
    void Button42Click();
    void Button51Click();

    QLineEdit* EditUserTelvaris() const { return m_EditUserTelvaris; }
    QLineEdit* EditPasswordTelvaris() const { return m_EditPasswordTelvaris; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    InternetPage& m_page;
    QLineEdit* m_EditUserTelvaris = nullptr;
    QLineEdit* m_EditPasswordTelvaris = nullptr;
};

} // namespace telvaris
