/*
 * Adds the e-mail import button and menu entry, plus the mail-source controls of the setup page,
 * and serves as the view MailImport reports to. The source settings are read from the extra
 * settings file at construction and shown in the controls. They are written back whenever the user
 * changes them, which also drops the opened mail store. The store is created lazily on the first
 * import or attachment fetch and asks for a password through a dialog. Each import or fetch wraps
 * the importer and the store in a short-lived MailImport, then puts the window caption back.
 */
#include "MailImportPage.h"

#include "ExtraSettings.h"
#include "Translator.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace telvaris {

namespace {

QString translated(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

} // namespace

// The main window owns this object as its QObject parent. m_source reads m_extraSettingsFile,
// which works only because that member is declared, and so initialised, before m_source.
MailImportPage::MailImportPage(QWidget* mainWindow, QWidget* importSheet, QWidget* setupSheet, QAction* menuEntry,
                               Importer& importer, QString extraSettingsFile, QString& lastScannedMailId)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
    , m_importer(importer)
    , m_extraSettingsFile(std::move(extraSettingsFile))
    , m_lastScannedMailId(lastScannedMailId)
    , m_source(MailSourceSettings::read(ExtraSettings::read(m_extraSettingsFile)))
{
    BitBtnImportFromEmails = new QPushButton(translated("Import photos from e-mail attachments"), importSheet);
    BitBtnImportFromEmails->setObjectName(QStringLiteral("BitBtnImportFromEmails"));
    BitBtnImportFromEmails->setGeometry(10, 146, 270, 34);
    connect(BitBtnImportFromEmails, &QPushButton::clicked, this, &MailImportPage::BitBtnImportFromEmailsClick);
    // The menu entry is optional; when given, it is enabled and runs the same import as the
    // button.
    if (menuEntry) {
        menuEntry->setEnabled(true);
        connect(menuEntry, &QAction::triggered, this, &MailImportPage::Fromreceivedemails1Click);
    }
    buildSetupControls(setupSheet);
}

MailImportPage::~MailImportPage() = default;

void MailImportPage::buildSetupControls(QWidget* setupSheet)
{
    auto* group = new QGroupBox(translated("Received e-mails"), setupSheet);
    group->setObjectName(QStringLiteral("GroupBoxMailSource"));
    group->setGeometry(10, 490, 460, 124);
    ComboBoxMailSource = new QComboBox(group);
    ComboBoxMailSource->setObjectName(QStringLiteral("ComboBoxMailSource"));
    ComboBoxMailSource->setProperty("Tag", 1); // kinds of mail store, in the user's language
    ComboBoxMailSource->setGeometry(10, 24, 440, 26);
    // Kind(index) in the activated handler relies on these items following the order of
    // MailSourceSettings::Kind.
    ComboBoxMailSource->addItems({translated("Maildir folder"), translated("mbox file"), translated("IMAP account (server:port)")});
    EditMailLocation = new QLineEdit(group);
    EditMailLocation->setObjectName(QStringLiteral("EditMailLocation"));
    EditMailLocation->setGeometry(10, 56, 440, 24);
    auto* userLabel = new QLabel(translated("User"), group);
    userLabel->setGeometry(10, 88, 90, 24);
    EditMailUser = new QLineEdit(group);
    EditMailUser->setObjectName(QStringLiteral("EditMailUser"));
    EditMailUser->setGeometry(110, 88, 340, 24);
    // Filled before the signals are connected; setCurrentIndex and setText emit neither activated
    // nor editingFinished anyway.
    showSource();
    // activated fires only on the user's choice: the location field then shows what is stored for
    // the new kind, and sourceEdited saves the change.
    connect(ComboBoxMailSource, &QComboBox::activated, this, [this](int index) {
        m_source.kind = MailSourceSettings::Kind(index);
        showSource();
        sourceEdited();
    });
    connect(EditMailLocation, &QLineEdit::editingFinished, this, &MailImportPage::sourceEdited);
    connect(EditMailUser, &QLineEdit::editingFinished, this, &MailImportPage::sourceEdited);
}

void MailImportPage::showSource()
{
    ComboBoxMailSource->setCurrentIndex(int(m_source.kind));
    switch (m_source.kind) {
    case MailSourceSettings::Kind::Maildir: EditMailLocation->setText(m_source.maildir); break;
    case MailSourceSettings::Kind::Mbox: EditMailLocation->setText(m_source.mbox); break;
    case MailSourceSettings::Kind::Imap:
        EditMailLocation->setText(m_source.imapHost.isEmpty() ? QString()
                                                              : m_source.imapHost + u':' + QString::number(m_source.imapPort));
        break;
    }
    // The user field keeps its text for every kind but is editable only for IMAP.
    EditMailUser->setText(m_source.imapUser);
    EditMailUser->setEnabled(m_source.kind == MailSourceSettings::Kind::Imap);
}

void MailImportPage::sourceEdited()
{
    const QString location = EditMailLocation->text().trimmed();
    switch (m_source.kind) {
    case MailSourceSettings::Kind::Maildir: m_source.maildir = location; break;
    case MailSourceSettings::Kind::Mbox: m_source.mbox = location; break;
    // Example: "host:143" gives host "host" and port 143. "host" or "host:abc" keeps the whole
    // text as the host, with port 993. "host:0" gives host "host" and port 993.
    case MailSourceSettings::Kind::Imap: {
        const qsizetype colon = location.lastIndexOf(u':');
        bool ok = false;
        const int port = colon > 0 ? location.mid(colon + 1).toInt(&ok) : 0;
        m_source.imapHost = ok ? location.left(colon) : location;
        m_source.imapPort = ok && port > 0 && port < 65536 ? port : 993;
        break;
    }
    }
    m_source.imapUser = EditMailUser->text().trimmed();
    QString error;
    ExtraSettings extra = ExtraSettings::read(m_extraSettingsFile, &error);
    // Compared with what the file holds, so an edit that changes nothing neither rewrites the file
    // nor drops the opened store.
    const MailSourceSettings before = MailSourceSettings::read(extra);
    if (before == m_source)
        return;
    m_source.write(extra);
    // After a failed write the new choice still stays in m_source, and the store is still dropped.
    if (!extra.write(m_extraSettingsFile, &error))
        showMessage(error);
    // The next walk opens the source chosen now.
    m_store.reset();
}

MailStore& MailImportPage::store()
{
    if (!m_store) {
        // The store keeps the answer for the run and asks again only after a refusal.
        m_store = createMailStore(m_source, [this](const QString& user, const QString& host) {
            return QInputDialog::getText(m_mainWindow, translated("Telvaris Photo Manager"), translated("Password of") + u' ' + user + u'@' + host,
                                         QLineEdit::Password);
        });
    }
    return *m_store;
}

void MailImportPage::BitBtnImportFromEmailsClick()
{
    if (m_importer.importDepth() > 0)
        return; // a run is going on
    if (!m_lastScannedMailId.isEmpty()) {
        QMessageBox box(QMessageBox::Question, translated("Telvaris Photo Manager"), translated("Read only from unscanned e-mails?"),
                        QMessageBox::Yes | QMessageBox::No, m_mainWindow);
        box.setObjectName(QStringLiteral("ReadOnlyUnscanned"));
        // Answering No clears the shared id, so the walk reads every message; Yes keeps it, so
        // only messages after it are read.
        if (box.exec() == QMessageBox::No)
            m_lastScannedMailId.clear();
    }
    MailImport mail(m_importer, store(), this);
    mail.ReadMailPictures(m_lastScannedMailId);
    // The walk may have set a caption; the title saved before it is put back.
    restoreCaption();
}

bool MailImportPage::fetchAttachment(const QString& sourceName, const QString& path)
{
    MailImport mail(m_importer, store(), this);
    const bool fetched = mail.fetchAttachment(sourceName, path);
    restoreCaption();
    return fetched;
}

void MailImportPage::showCaption(const QString& caption)
{
    if (!m_mainWindow)
        return;
    // Only the first caption of a run saves the title, so a series of captions still restores the
    // title from before the run.
    if (!m_captionShown)
        m_captionBefore = m_mainWindow->windowTitle();
    m_captionShown = true;
    m_mainWindow->setWindowTitle(caption);
}

void MailImportPage::restoreCaption()
{
    if (m_mainWindow && m_captionShown)
        m_mainWindow->setWindowTitle(m_captionBefore);
    // The flag is reset even when the main window no longer exists.
    m_captionShown = false;
}

void MailImportPage::waitCursor(bool busy)
{
    // Override cursors stack, so each call with true needs a matching call with false.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MailImportPage::showMessage(const QString& message)
{
    QMessageBox box(QMessageBox::Question, translated("Telvaris Photo Manager"), message, QMessageBox::Ok, m_mainWindow);
    box.setObjectName(QStringLiteral("MailMessage"));
    box.exec();
}

void MailImportPage::processEvents()
{
    // Lets the window paint and react while a walk runs on this thread.
    QCoreApplication::processEvents();
}

} // namespace telvaris
