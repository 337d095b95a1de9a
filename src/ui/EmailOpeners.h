#pragma once
// The main window's ways into the e-mail window: "e-mail photos" on the "All" page, "e-mail"
// on the "Photo" page, "Send photos by e-mail to selected people" on the search's "Links"
// page and the pop-up menu's "E-mail" entries, all through OpenEmailComposer.
// User-interface thread only.

#include "OutgoingMail.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace telvaris {

class Catalogue;
class HomeFolder;
class ProgressDisplay;
class ServiceAccount;
class TFormPhotoManager;
class TFormPhotosEmail;

class EmailOpeners : public QObject {
    Q_OBJECT
public:
    // `account`: the online account whose login, user name and domain the window uses.
    EmailOpeners(TFormPhotoManager& window, Catalogue& catalogue, const HomeFolder& home, ProgressDisplay* progress,
                 ServiceAccount& account);
    ~EmailOpeners() override;

    // Which control asked: it decides the photos and the recipients.
    enum class Asker { AllShown, SelectedPeople, OnePhoto };
    struct Options {
        QString recipientName;
        QString recipientAddress;
        QString subject;
        bool sendFromDatabase = true;
        bool sendAtOnce = false;
    };
    // Fills the e-mail window and shows it; false when nothing was filled (an error inside
    // leaves the window as it was).
    bool OpenEmailComposer(Asker asker, const Options& options);

    TFormPhotosEmail* emailWindow() const { return m_emailWindow.get(); }
    // The user's web pages at the service, offered by "Add a link".
    void setWebPages(std::function<QStringList()> webPages) { m_webPages = std::move(webPages); }

private:
    QList<MailRecipient> selectedPeople() const;

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    std::unique_ptr<TFormPhotosEmail> m_emailWindow;
    QString m_addressBookFolder; // where the last vCard file was chosen
    std::function<QStringList()> m_webPages;
};

} // namespace telvaris
