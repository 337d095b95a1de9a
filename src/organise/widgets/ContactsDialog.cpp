/*
 * Reads a vCard file without freezing the windows, reports why it cannot be used or which cards
 * were passed by, and lets the user pick contacts from a list. ChooseFromAddressBook asks for the
 * file and hands it to ChooseFromFile, which reads it through readOffTheWindowThread and then runs
 * the dialog modally. The dialog keeps its own copy of the contacts, and the list's model reads
 * that copy by reference, so the model must not outlive the dialog.
 */
#include "ContactsDialog.h"

#include "Translator.h"
#include "WaitCursor.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractListModel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace telvaris {

namespace {

// A 50 MB address book takes a while: the windows keep painting meanwhile, and take no
// clicks that could start a second read.
VCardRead readOffTheWindowThread(const QString& path)
{
    const WaitCursor busy;
    VCardRead read;
    QEventLoop loop;
    // The lambda writes into read on the worker thread; read is looked at again only after wait(),
    // once the worker has ended.
    const std::unique_ptr<QThread> worker(QThread::create([&read, path] { read = ReadVCardFile(path); }));
    // Queued, so the quit is posted to this thread's loop: if the worker finishes before exec()
    // starts, the posted quit still waits in the queue and ends the loop at once instead of being
    // lost.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    // Painting and timers go on, but clicks and keys are held back, so no second read can be
    // started meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished can arrive a moment before the thread has fully stopped; waiting means the
    // unique_ptr deletes the QThread only once it has stopped.
    worker->wait();
    return read;
}

// Lines are made when shown: a book of 400 000 contacts opens at once.
class ContactsModel : public QAbstractListModel {
public:
    ContactsModel(const QList<VCardContact>& contacts, QObject* parent) : QAbstractListModel(parent), m_contacts(contacts) {}

    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_contacts.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_contacts.size())
            return {};
        const VCardContact& contact = m_contacts[index.row()];
        // One line each: a name may hold a line break.
        QString text = contact.displayName.simplified();
        // The address is added only when it says more than the name, so a card whose name is its
        // address shows it once.
        if (!contact.email.isEmpty() && contact.email != contact.displayName)
            text += QStringLiteral("  <") + contact.email.simplified() + u'>';
        return text;
    }

private:
    const QList<VCardContact>& m_contacts;
};

} // namespace

ContactsDialog::ContactsDialog(const QList<VCardContact>& contacts, QWidget* parent)
    : QDialog(parent), m_contacts(contacts), m_list(new QListView(this))
{
    setObjectName(QStringLiteral("ContactsDialog"));
    setWindowTitle(TranslateText(QStringLiteral("Place people in the recipients list and press OK")));
    m_list->setObjectName(QStringLiteral("ListContacts"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // All rows are one line of the same height, so the view need not measure every row of a large
    // book to lay them out.
    m_list->setUniformItemSizes(true);
    m_list->setModel(new ContactsModel(m_contacts, m_list));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click accepts the dialog with whatever is selected at that moment.
    connect(m_list, &QListView::doubleClicked, this, &QDialog::accept);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list);
    column->addWidget(buttons);
    resize(480, 420);
}

QList<VCardContact> ContactsDialog::chosenContacts() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // selectedRows may come in the order the rows were picked; sorting returns the contacts in the
    // file's order.
    std::sort(rows.begin(), rows.end());
    QList<VCardContact> chosen;
    chosen.reserve(rows.size());
    for (const QModelIndex& row : rows)
        chosen.append(m_contacts[row.row()]);
    return chosen;
}

QList<VCardContact> ContactsDialog::ChooseFromAddressBook(QWidget* parent, QString& folder)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, TranslateText(QStringLiteral("Place people in the recipients list and press OK")), folder,
        TranslateText(QStringLiteral("Address books")) + QStringLiteral(" (*.vcf *.VCF *.vcard);;* (*)"));
    // Cancelling the file dialog leaves folder as it was.
    if (path.isEmpty())
        return {};
    folder = QFileInfo(path).absolutePath();
    return ChooseFromFile(parent, path);
}

QList<VCardContact> ContactsDialog::ChooseFromFile(QWidget* parent, const QString& path)
{
    const VCardRead read = readOffTheWindowThread(path);
    QStringList problems;
    // A read error and an empty book exclude each other; skipped cards are reported in either
    // case.
    if (read.error != VCardError::None)
        problems.append(VCardErrorText(read.error, path));
    else if (read.contacts.isEmpty())
        problems.append(TranslateText(QStringLiteral("The address book holds no contact:")) + u' ' + path);
    if (!read.skippedCards.isEmpty())
        problems.append(VCardSkippedText(read.skippedCards, path));
    // One box lists every problem, one per line; it has only an OK button, so its answer is not
    // used.
    if (!problems.isEmpty())
        QMessageBox::question(parent, TranslateText(QStringLiteral("Telvaris Photo Manager")), problems.join(u'\n'),
                              QMessageBox::StandardButtons(QMessageBox::Ok));
    // A file with some skipped cards but other contacts still opens the list after the message.
    if (read.contacts.isEmpty())
        return {};
    ContactsDialog dialog(read.contacts, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenContacts();
}

} // namespace telvaris
