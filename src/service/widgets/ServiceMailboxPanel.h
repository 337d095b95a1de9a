#pragma once
// The "E-mail" page of the Internet page's logged-in area: the mailbox folder choice, the
// message list with its live count, a message and the mail program instructions opened in
// the browser. The messages and the count are the ServiceMailboxes' state; the page shows
// it. Owned by the main window; user-interface thread only.

#include "ServiceMailboxes.h"

#include <QObject>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QTextEdit;
class QWidget;

namespace telvaris {

class ServiceAccount;

class ServiceMailboxPanel : public QObject {
    Q_OBJECT
public:
    ServiceMailboxPanel(QWidget* page, ServiceAccount& account);
    ~ServiceMailboxPanel() override;

    ServiceMailboxes& mailboxes() { return *m_mailboxes; }

    void ComboBoxMailBoxesChange();
    void ListBoxEmailsFromTelvarisClick();
    void BitBtnInstrucoesOutlookClick();
    void RichEdit4MouseDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount(const QString& count);
    void showMessages();

    ServiceAccount& m_account;
    std::unique_ptr<ServiceMailboxes> m_mailboxes;
    QComboBox* m_ComboBoxMailBoxes = nullptr;
    QListWidget* m_ListBoxEmailsFromTelvaris = nullptr;
    QLabel* m_LabelNumberOfEmails = nullptr;
    QTextEdit* m_RichEdit4 = nullptr;
};

} // namespace telvaris
