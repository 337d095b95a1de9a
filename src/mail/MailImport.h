#pragma once
// ReadMailPictures: the pictures mailed as attachments become photos. A walk reads the
// store's messages after the one it read last, hands every picture attachment to the
// import under a source name that records sender, message and attachment, and remembers
// the last message it read; a single message's attachment is fetched again for a photo
// whose original is an e-mail's. A walk hands attachments over in memory, a few messages
// ahead of the import. Nothing marks a message as read.
//
// Owned by the mail page or the command line, beside the Importer it uses; the thread
// that owns the catalogue.

#include "Importer.h"
#include "MailMessage.h"
#include "MailStore.h"

#include <QString>

#include <deque>

namespace telvaris {

// What a walk shows besides the import panel.
class MailImportView {
public:
    virtual ~MailImportView() = default;
    // The main window's caption; restoreCaption puts back the one before.
    virtual void showCaption(const QString& /*caption*/) {}
    virtual void restoreCaption() {}
    virtual void waitCursor(bool /*busy*/) {}
    // A translated message the user acknowledges.
    virtual void showMessage(const QString& /*message*/) {}
    // Lets queued window messages run (the stop button).
    virtual void processEvents() {}
};

class MailImport {
public:
    MailImport(Importer& importer, MailStore& store, MailImportView* view = nullptr, const MailLimits& limits = {});

    // Walk mode: one import run over the messages after `lastScannedMailId`, which moves
    // to each message read.
    void ReadMailPictures(QString& lastScannedMailId);
    // Single-message mode: writes the attachment that `sourceName` names into a new file
    // at `path`. False when the message or the attachment is no longer there.
    bool fetchAttachment(const QString& sourceName, const QString& path);

    // Why the last walk ended before its end, translated; empty when it did not.
    const QString& failure() const { return m_failure; }
    // Messages the last walk could not read.
    int unreadableMessages() const { return m_unreadable; }

private:
    bool openStore();
    void walk(QString& lastScannedMailId);
    // Reads the next message into the steps of the import; false at the end of the walk.
    bool readNextMessage(QString& lastScannedMailId, std::deque<ImportStep>& steps);
    // Decodes the message's picture attachments into steps of the import.
    void queueAttachments(const MailMessage& message, const QString& messageId, std::deque<ImportStep>& steps);
    void messageUnreadable();
    bool mustStop() const;

    Importer& m_importer;
    MailStore& m_store;
    MailImportView* m_view;
    MailImportView m_silent;
    MailLimits m_limits;
    bool m_storeOpen = false;
    bool m_complained = false; // MailClientComplained
    QString m_failure;
    int m_unreadable = 0;
};

} // namespace telvaris
