#include "MailImport.h"

#include "MailSourceName.h"
#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <deque>

#include <fcntl.h>
#include <unistd.h>

namespace telvaris {

namespace {

// A rename must not put in place a file whose bytes are only in the disk cache.
bool syncToDisk(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
}

} // namespace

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
    // The private copies of fetched messages that a killed walk left behind.
    RemoveLeftoverWorkFiles();
    // Messages are read and their attachments decoded while the pictures of the ones
    // before are made on the import's worker threads.
    std::deque<ImportStep> steps; // those of the message read last, not handed on yet
    bool ended = false;
    m_importer.ImportAhead([&]() -> std::optional<ImportStep> {
        while (steps.empty() && !ended && !mustStop())
            ended = !readNextMessage(lastScannedMailId, steps);
        if (steps.empty() || mustStop())
            return std::nullopt;
        ImportStep step = std::move(steps.front());
        steps.pop_front();
        return step;
    });
}

bool MailImport::readNextMessage(QString& lastScannedMailId, std::deque<ImportStep>& steps)
{
    const WalkStep step = m_store.next();
    if (step.kind == WalkStep::Kind::End)
        return false;
    if (step.kind == WalkStep::Kind::Failed) {
        // The message under way is not read; the next walk starts with it again.
        m_storeOpen = false;
        steps.push_back({std::nullopt, [this, error = step.error] {
                             ++m_unreadable;
                             m_failure = TranslateText(QStringLiteral("Reading the e-mails stopped:")) + u' ' + error;
                             m_view->showMessage(m_failure);
                         }});
        return false;
    }
    if (step.kind == WalkStep::Kind::Unreadable) {
        steps.push_back({std::nullopt, [this] { messageUnreadable(); }});
        return true;
    }
    const StoredMessage& stored = step.message;
    const std::unique_ptr<MailMessage> message = MailMessage::fromFile(stored.path, stored.offset, stored.length, m_limits);
    if (!message) {
        steps.push_back({std::nullopt, [this] { messageUnreadable(); }});
        return true;
    }
    const QDateTime received = stored.received.isValid() ? stored.received : message->date();
    steps.push_back({std::nullopt, [this, caption = QLocale().toString(received, QLocale::ShortFormat) + u' '
                                                    + message->subject()] {
                         m_complained = false;
                         m_view->showCaption(caption);
                     }});
    queueAttachments(*message, stored.messageId, steps);
    // A message left half-way by STOP is read again next time: what it gave so far
    // counts as existing then, and the rest is not lost.
    steps.push_back({std::nullopt, [this, &lastScannedMailId, resumeId = stored.resumeId] {
                         lastScannedMailId = resumeId;
                         m_view->processEvents();
                     }});
    return true;
}

void MailImport::queueAttachments(const MailMessage& message, const QString& messageId, std::deque<ImportStep>& steps)
{
    const QList<ReceivedAttachment>& attachments = message.attachments();
    const QDateTime now = QDateTime::currentDateTime();
    for (const ReceivedAttachment& attachment : attachments) {
        // Other attachments would be passed by uncounted; they are not even decoded.
        if (!Importer::isAcceptedExtension(attachment.extension))
            continue;
        const QString sourceName = MailSourceName(message.senderAddress(), messageId, message.subject(),
                                                  attachment.position, int(attachments.size()));
        QByteArray bytes;
        const MailMessage::Written decoded = message.attachmentBytes(attachment.position, &bytes);
        if (decoded != MailMessage::Written::Ok) {
            const Importer::SkipReason reason = decoded == MailMessage::Written::TooLarge
                                                    ? Importer::SkipReason::TooLarge
                                                    : Importer::SkipReason::UnreadableFile;
            steps.push_back({std::nullopt, [this, sourceName, reason] { m_importer.passBy(sourceName, reason); }});
            continue;
        }
        ImportRequest request;
        request.fileName = attachment.fileName.isEmpty()
                               ? QStringLiteral("attachment") + QString::number(attachment.position + 1) + attachment.extension
                               : attachment.fileName;
        request.date = now;
        request.extension = attachment.extension;
        request.sourceBytes = std::move(bytes);
        request.sourceName = sourceName;
        steps.push_back({std::move(request), {}});
    }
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
    if (message->writeAttachment(ref->position, partial) != MailMessage::Written::Ok || !syncToDisk(partial)) {
        QFile::remove(partial);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace telvaris
