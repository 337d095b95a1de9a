#pragma once
// "Import photos from e-mail attachments" on the "Import" page, File > Import > "From
// received e-mails", and the choice of the mail source on the "Setup" page. The walk is
// MailImport's and the counters are the import panel's; this class asks the question,
// keeps the main window's caption and shows the messages. User-interface thread only.

#include "MailImport.h"
#include "MailSettings.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace telvaris {

class MailImportPage : public QObject, public MailImportView {
    Q_OBJECT
public:
    // `lastScannedMailId` is the settings' line, owned by the program and written at close.
    MailImportPage(QWidget* mainWindow, QWidget* importSheet, QWidget* setupSheet, QAction* menuEntry,
                   Importer& importer, QString extraSettingsFile, QString& lastScannedMailId);
    ~MailImportPage() override;

    void BitBtnImportFromEmailsClick();
    void Fromreceivedemails1Click() { BitBtnImportFromEmailsClick(); }
    // The file of an e-mailed photo, fetched again from its message into `path`.
    bool fetchAttachment(const QString& sourceName, const QString& path);

    QPushButton* BitBtnImportFromEmails = nullptr;
    QComboBox* ComboBoxMailSource = nullptr;
    QLineEdit* EditMailLocation = nullptr; // the Maildir folder, the mbox file or the IMAP server
    QLineEdit* EditMailUser = nullptr;

    void showCaption(const QString& caption) override;
    void restoreCaption() override;
    void waitCursor(bool busy) override;
    void showMessage(const QString& message) override;
    void processEvents() override;

private:
    void buildSetupControls(QWidget* setupSheet);
    void showSource();
    void sourceEdited();
    MailStore& store();

    QPointer<QWidget> m_mainWindow;
    Importer& m_importer;
    QString m_extraSettingsFile;
    QString& m_lastScannedMailId;
    MailSourceSettings m_source;
    std::unique_ptr<MailStore> m_store; // opened on first use, kept for the run
    QString m_captionBefore;
    bool m_captionShown = false;
};

} // namespace telvaris
