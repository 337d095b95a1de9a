#pragma once
// "Send photos by e-mail": the photos to send with their thumbnails, the recipients, the
// subject and text, the size and time estimate, and the two ways of sending. A thin
// window over EmailComposer, which holds the state. Created once; user-interface thread.

#include "EmailComposer.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace telvaris {

class Catalogue;
class ExtraSettings;
class HomeFolder;
class ProgressDisplay;

class TFormPhotosEmail : public QWidget {
    Q_OBJECT
public:
    // What the window needs from the rest of the program; empty hooks leave their button
    // doing the plain thing (no address book, the service user from the settings file).
    struct Hooks {
        std::function<bool()> ensureLoggedIn;               // true once logged in to the service
        std::function<QString()> serviceUser;               // the Internet page's user name
        std::function<QString()> serviceDomain;             // the service's mail domain
        std::function<QStringList()> webPages;              // the user's service web pages
        // Where a web page is served when that is not the user's own host name (a home
        // server without wildcard names); empty for the usual address.
        std::function<QString(const QString& plainPage)> webPageAddress;
        std::function<QList<MailRecipient>()> addressBook;  // contacts the user picked, or none
        std::function<void(const QString& name, const QString& address)> addressEdited; // register update
        std::function<void(const QString& address)> recipientLogged; // ListBoxPhotosSentTo
        std::function<void(const QString& action)> completedAction;
    };

    TFormPhotosEmail(Catalogue& catalogue, const HomeFolder& home, ProgressDisplay* progress, Hooks hooks,
                     QWidget* parent = nullptr);
    ~TFormPhotosEmail() override;

    EmailComposer& composer() { return m_composer; }

    // ShowEmailWindow: fills the window and shows it; with `sendAtOnce` it sends through the
    // service straight away and closes again. Returns whether a send at once succeeded.
    bool ShowEmailWindow(const QList<MailRecipient>& recipients, const QString& subject, bool sendFromDatabase,
                         bool sendAtOnce, const QList<qint32>& placements, const QString& firstLine);

    // The send step for both buttons; true on success.
    bool send(bool throughService);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void refreshPhotos();
    void refreshRecipients();
    void showCurrentPicture();
    void ShowSendEstimate();
    void readRecipients();
    void Button7Click();
    void Button3Click();
    void Button4Click();
    void Button6Click();
    void Button5Click();
    void BitBtn1Click();
    void recipientChanged(QTreeWidgetItem* item, int column);
    QString senderAddress() const;

    Catalogue& m_catalogue;
    const HomeFolder& m_home;
    ProgressDisplay* m_progress;
    Hooks m_hooks;
    EmailComposer m_composer;
    bool m_EmailWindowLoading = false;
    bool m_sendingAtOnce = false;

    QTreeWidget* m_ListViewToSendTo = nullptr;
    QLineEdit* m_EditSubject = nullptr;
    QPlainTextEdit* m_MemoBodyEmail = nullptr;
    QTableWidget* m_ListOfPhotosToSend = nullptr;
    QLabel* m_Image1 = nullptr;
    QCheckBox* m_CheckBoxSendFromDatabase = nullptr;
    QList<QRadioButton*> m_uploadSpeeds;
    QLabel* m_LabelBytes = nullptr;
    QLabel* m_LabelUploadTime = nullptr;
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_BitBtnExitEmail = nullptr;
};

} // namespace telvaris
