#include "MailImport.h"

#include "MailSourceName.h"
#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace telvaris {

MailImport::MailImport(Importer& importer, MailStore& store, MailImportView* view, const MailLimits& limits)
    : m_importer(importer), m_store(store), m_view(view ? view : &m_silent), m_limits(limits)
{
}

bool MailImport::openStore()
{
    if (m_storeOpen)
        return true;
    m_view->showCaption(TranslateText(QStringLiteral("Starting e-mail client")));
    m_view->waitCursor(true);
    const Status opened = m_store.open();
    m_view->waitCursor(false);
    m_view->restoreCaption();
    if (!opened) {
        m_failure = TranslateText(QStringLiteral("The e-mail source cannot be opened:")) + u' ' + opened.message();
        return false;
    }
    m_storeOpen = true;
    return true;
}

bool MailImport::mustStop() const
{
    return m_importer.stopRequested() || m_importer.closingDown() || !m_importer.failure().isEmpty();
}

void MailImport::ReadMailPictures(QString& lastScannedMailId)
{
    m_failure.clear();
    m_unreadable = 0;
    m_importer.ImportAsOneRun([&] { walk(lastScannedMailId); });
}

void MailImport::walk(QString& lastScannedMailId)
{
    if (!openStore()) {
        m_view->showMessage(m_failure);
        return;
    }
    if (const Status started = m_store.startWalk(lastScannedMailId); !started) {
        // The store went away since it was opened: it is opened again next time.
        m_storeOpen = false;
        m_failure = TranslateText(QStringLiteral("The e-mail source cannot be opened:")) + u' ' + started.message();
        m_view->showMessage(m_failure);
        return;
    }
    // Owner-only, removed with everything in it when the walk ends; what a killed walk
    // left behind goes at the next one.
    RemoveLeftoverWorkFiles();
    QTemporaryDir work(PrivateWorkPrefix() + QStringLiteral("XXXXXX"));
    if (!work.isValid()) {
        m_failure = TranslateText(QStringLiteral("The e-mail attachments cannot be written:")) + u' ' + work.errorString();
        m_view->showMessage(m_failure);
        return;
    }
    while (!mustStop()) {
        const WalkStep step = m_store.next();
        if (step.kind == WalkStep::Kind::End)
            break;
        if (step.kind == WalkStep::Kind::Failed) {
            // The message under way is not read; the next walk starts with it again.
            ++m_unreadable;
            m_storeOpen = false;
            m_failure = TranslateText(QStringLiteral("Reading the e-mails stopped:")) + u' ' + step.error;
            m_view->showMessage(m_failure);
            break;
        }
        if (step.kind == WalkStep::Kind::Unreadable) {
            messageUnreadable();
            continue;
        }
        const StoredMessage& stored = step.message;
        const std::unique_ptr<MailMessage> message =
            MailMessage::fromFile(stored.path, stored.offset, stored.length, m_limits);
        if (!message) {
            messageUnreadable();
            continue;
        }
        m_complained = false;
        const QDateTime received = stored.received.isValid() ? stored.received : message->date();
        m_view->showCaption(QLocale().toString(received, QLocale::ShortFormat) + u' ' + message->subject());
        // A message left half-way by STOP is read again next time: what it gave so far
        // counts as existing then, and the rest is not lost.
        if (importAttachments(*message, stored.messageId, work.path()))
            lastScannedMailId = stored.resumeId;
        m_view->processEvents();
    }
}

bool MailImport::importAttachments(const MailMessage& message, const QString& messageId, const QString& workFolder)
{
    const QList<ReceivedAttachment>& attachments = message.attachments();
    const QDateTime now = QDateTime::currentDateTime();
    for (const ReceivedAttachment& attachment : attachments) {
        if (mustStop())
            return false;
        // Other attachments would be passed by uncounted; they are not even written.
        if (!Importer::isAcceptedExtension(attachment.extension))
            continue;
        const QString sourceName = MailSourceName(message.senderAddress(), messageId, message.subject(),
                                                  attachment.position, int(attachments.size()));
        const QString path = workFolder + QStringLiteral("/attachment") + QString::number(attachment.position)
                             + attachment.extension;
        const MailMessage::Written written = message.writeAttachment(attachment.position, path);
        if (written == MailMessage::Written::TooLarge) {
            m_importer.passBy(sourceName, Importer::SkipReason::TooLarge);
            continue;
        }
        if (written == MailMessage::Written::Failed) {
            m_importer.passBy(sourceName, Importer::SkipReason::UnreadableFile);
            continue;
        }
        ImportRequest request;
        request.fileName = path;
        request.date = now;
        request.extension = attachment.extension;
        request.sourceName = sourceName;
        m_importer.ImportOneFile(request);
        QFile::remove(path);
    }
    return true;
}

void MailImport::messageUnreadable()
{
    ++m_unreadable;
    if (m_complained)
        return;
    m_complained = true;
    m_view->showMessage(TranslateText(QStringLiteral("Your e-mail client program is not responding correctly.")));
}

bool MailImport::fetchAttachment(const QString& sourceName, const QString& path)
{
    const std::optional<MailAttachmentRef> ref = ParseMailSourceName(sourceName);
    if (!ref || !openStore())
        return false;
    const Result<StoredMessage> stored = m_store.fetch(ref->messageId);
    if (!stored)
        return false;
    const std::unique_ptr<MailMessage> message =
        MailMessage::fromFile(stored->path, stored->offset, stored->length, m_limits);
    if (!message || ref->position >= message->attachments().size())
        return false;
    // Written beside, then moved in place, so that no reader meets half a picture.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (message->writeAttachment(ref->position, partial) != MailMessage::Written::Ok)
        return false;
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace telvaris
