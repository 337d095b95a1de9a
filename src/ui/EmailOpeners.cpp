/*
 * Builds the e-mail window once, in the constructor, with hooks that tie it to the people
 * register, the contacts dialog and the online account. It then places and wires the buttons and
 * pop-up entries that open that window. Each opener calls OpenEmailComposer with an Asker. That
 * method collects the placement orders to send, gathers recipients from the options and, for
 * SelectedPeople, from the search's people list, picks a subject, and fills the same reused
 * window.
 */
#include "EmailOpeners.h"

#include "Catalogue.h"
#include "CompletedAction.h"
#include "ContactsDialog.h"
#include "EmailComposer.h"
#include "LanguageSwitch.h"
#include "ServiceAccount.h"
#include "ServiceAlbums.h"
#include "TFormPhotoManager.h"
#include "TFormPhotosEmail.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace telvaris {

EmailOpeners::EmailOpeners(TFormPhotoManager& window, Catalogue& catalogue, const HomeFolder& home,
                           ProgressDisplay* progress, ServiceAccount& account)
    : QObject(&window)
    , m_window(window)
    , m_catalogue(catalogue)
{
    TFormPhotosEmail::Hooks hooks;
    // Only the first register row with exactly that name takes the new address. An empty name
    // never matches, so an address typed without a name changes nothing in the register.
    hooks.addressEdited = [this](const QString& name, const QString& address) {
        // An address typed for a person of the register is kept there.
        for (const auto& entry : m_catalogue.people().rows()) {
            if (entry.row.Name == name && !name.isEmpty()) {
                PersonRow changed = entry.row;
                changed.Email = address;
                m_catalogue.people().update(entry.key, changed);
                return;
            }
        }
    };
    // Contacts without an e-mail address are dropped, so every recipient returned has an address.
    // The dialog is parented on the e-mail window.
    hooks.addressBook = [this] {
        // The contacts of a vCard file, as the people register imports them.
        QList<MailRecipient> chosen;
        for (const VCardContact& contact : ContactsDialog::ChooseFromAddressBook(m_emailWindow.get(), m_addressBookFolder))
            if (!contact.email.isEmpty())
                chosen.append({contact.email, contact.displayName});
        return chosen;
    };
    hooks.completedAction = [](const QString& action) { setCompletedAction(action); };
    // These hooks capture the account by reference, so it must outlive this object and the e-mail
    // window that calls them.
    hooks.ensureLoggedIn = [&account] { return account.EnsureLoggedIn(); };
    hooks.serviceUser = [&account] { return account.user(); };
    hooks.serviceDomain = [&account] { return account.settings().domain; };
    // Until setWebPages is called the offer is an empty list, and the empty function is never
    // called.
    hooks.webPages = [this] { return m_webPages ? m_webPages() : QStringList(); };
    hooks.webPageAddress = [&account](const QString& plainPage) {
        // The link must reach the page where the Internet page itself opens it.
        const ServiceSettings& settings = account.settings();
        // With no web address in the account settings no link is built, and the hook returns an
        // empty string.
        return settings.webAddress.isEmpty() ? QString() : WebPageAddress(settings, account.user(), plainPage);
    };
    // The window is created before any opener is wired, so every button and pop-up entry below
    // already has a window to fill.
    m_emailWindow = std::make_unique<TFormPhotosEmail>(catalogue, home, progress, std::move(hooks));

    Ui::TFormPhotoManager& ui = window.ui();
    auto* allPhotos = new QPushButton(QStringLiteral("e-mail photos"), ui.TabSheetAll);
    allPhotos->setObjectName(QStringLiteral("BitBtn13"));
    allPhotos->setGeometry(4, 8, 160, 30);
    connect(allPhotos, &QPushButton::clicked, this, [this] { OpenEmailComposer(Asker::AllShown, {}); });
    auto* onePhoto = new QPushButton(QStringLiteral("e-mail"), ui.TabSheetPhotoData);
    onePhoto->setObjectName(QStringLiteral("ButtonEmailOnePhoto"));
    onePhoto->setGeometry(4, 540, 120, 30);
    connect(onePhoto, &QPushButton::clicked, this, [this] { OpenEmailComposer(Asker::OnePhoto, {}); });
    // The people button is used only if the form contains it. It is enabled here together with its
    // connection.
    if (auto* toPeople = ui.TabSheetSearchLinks->findChild<QPushButton*>(QStringLiteral("ButtonSendToSelectedPeople"))) {
        toPeople->setEnabled(true);
        connect(toPeople, &QPushButton::clicked, this, [this] { OpenEmailComposer(Asker::SelectedPeople, {}); });
    }
    window.connectPopupItem(QStringLiteral("ThisPhoto1"), [this] { OpenEmailComposer(Asker::OnePhoto, {}); });
    window.connectPopupItem(QStringLiteral("AllPhotos1"), [this] { OpenEmailComposer(Asker::AllShown, {}); });
}

EmailOpeners::~EmailOpeners() = default;

// Each selected item carries its person key in Qt::UserRole. A key not found in the register still
// yields a recipient with the item's text as name and an empty address. A missing list gives no
// recipients.
QList<MailRecipient> EmailOpeners::selectedPeople() const
{
    QList<MailRecipient> people;
    const auto* list = m_window.ui().TabSheetSearchLinks->findChild<QListWidget*>(QStringLiteral("ListBoxSearchPeople"));
    if (!list)
        return people;
    for (const QListWidgetItem* item : list->selectedItems()) {
        const PersonRow* person = m_catalogue.people().find(item->data(Qt::UserRole).toLongLong());
        people.append({person ? person->Email : QString(), item->text()});
    }
    return people;
}

bool EmailOpeners::OpenEmailComposer(Asker asker, const Options& options)
{
    // With sendAtOnce, a window left open from an earlier call is closed before it is filled
    // again.
    if (options.sendAtOnce)
        m_emailWindow->close();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<qint32> placements;
    // OnePhoto sends only the current placement's order, or nothing when there is no current
    // placement.
    if (asker == Asker::OnePhoto) {
        if (const PlacementRow* current = m_catalogue.placements().current())
            placements.append(current->Order);
    } else {
        // The other askers take the orders of the current search result. The question lifts the
        // wait cursor and sets it again afterwards, so the override set above and the restore
        // below stay paired.
        placements = CollectPlacementsToSend(m_catalogue.search().result().orders(), [this](int taken) {
            QApplication::restoreOverrideCursor();
            const bool goOn = QMessageBox::question(&m_window, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                                                    TranslateText(QStringLiteral("Already ")) + QString::number(taken)
                                                        + TranslateText(QStringLiteral(" photos. Continue?")))
                              == QMessageBox::Yes;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return goOn;
        });
    }
    QList<MailRecipient> recipients;
    // The explicit recipient comes first and the selected people are appended after it; duplicates
    // are not removed.
    if (!options.recipientAddress.isEmpty())
        recipients.append({options.recipientAddress, options.recipientName});
    if (asker == Asker::SelectedPeople)
        recipients += selectedPeople();
    // An empty subject falls back to one built from the photo count; for example, OnePhoto with no
    // current placement passes 0.
    const QString subject = options.subject.isEmpty() ? DefaultEmailSubject(int(placements.size())) : options.subject;
    QApplication::restoreOverrideCursor();
    // The window follows the language of the moment it opens.
    TranslateComponentTree(m_emailWindow.get());
    m_emailWindow->ShowEmailWindow(recipients, subject, options.sendFromDatabase, options.sendAtOnce, placements,
                                   TranslateText(QStringLiteral("About Telvaris Photo Manager...")));
    // Every path through this body returns true.
    return true;
}

} // namespace telvaris
