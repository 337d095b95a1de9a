#pragma once
// The address book: the contacts of a vCard file in a list where several can be chosen,
// under "Place people in the recipients list and press OK". The people register imports the
// chosen ones; the e-mail window adds them as recipients. User-interface thread only.

#include "VCardReader.h"

#include <QDialog>

class QListView;

namespace telvaris {

class ContactsDialog : public QDialog {
    Q_OBJECT
public:
    ContactsDialog(const QList<VCardContact>& contacts, QWidget* parent);

    QList<VCardContact> chosenContacts() const;
    QListView* list() const { return m_list; }

    // Asks for a vCard file (starting in `folder`, which then remembers the file's folder)
    // and chooses from it as ChooseFromFile does.
    static QList<VCardContact> ChooseFromAddressBook(QWidget* parent, QString& folder);
    // Reads the vCard file at `path` on a worker thread while the windows keep painting,
    // tells the user why a file cannot be used and which cards were passed by, and shows
    // the dialog. The contacts chosen; none when the user cancelled or the file could not
    // be read.
    static QList<VCardContact> ChooseFromFile(QWidget* parent, const QString& path);

private:
    QList<VCardContact> m_contacts;
    QListView* m_list;
};

} // namespace telvaris
