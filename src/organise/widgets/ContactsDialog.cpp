#include "ContactsDialog.h"

#include "Translator.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace telvaris {

ContactsDialog::ContactsDialog(const QList<VCardContact>& contacts, QWidget* parent)
    : QDialog(parent), m_contacts(contacts), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("ContactsDialog"));
    setWindowTitle(TranslateText(QStringLiteral("Place people in the recipients list and press OK")));
    m_list->setObjectName(QStringLiteral("ListContacts"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const VCardContact& contact : contacts) {
        // One line each: a name may hold a line break.
        QString text = contact.displayName.simplified();
        if (!contact.email.isEmpty() && contact.email != contact.displayName)
            text += QStringLiteral("  <") + contact.email.simplified() + u'>';
        m_list->addItem(text);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list);
    column->addWidget(buttons);
    resize(480, 420);
}

QList<VCardContact> ContactsDialog::chosenContacts() const
{
    QList<VCardContact> chosen;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            chosen.append(m_contacts[i]);
    return chosen;
}

QList<VCardContact> ContactsDialog::ChooseFromAddressBook(QWidget* parent, QString& folder)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, TranslateText(QStringLiteral("Place people in the recipients list and press OK")), folder,
        TranslateText(QStringLiteral("Address books")) + QStringLiteral(" (*.vcf *.VCF *.vcard);;* (*)"));
    if (path.isEmpty())
        return {};
    folder = QFileInfo(path).absolutePath();
    const VCardRead read = ReadVCardFile(path);
    if (read.error != VCardError::None || read.contacts.isEmpty()) {
        const QString message = read.error != VCardError::None
            ? VCardErrorText(read.error, path)
            : TranslateText(QStringLiteral("The address book holds no contact:")) + u' ' + path;
        QMessageBox::question(parent, TranslateText(QStringLiteral("Telvaris Photo Manager")), message, QMessageBox::Ok);
        return {};
    }
    ContactsDialog dialog(read.contacts, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenContacts();
}

} // namespace telvaris
