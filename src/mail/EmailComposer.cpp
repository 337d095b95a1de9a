/*
 * Keeps the set of placement numbers to send, with the recipients and texts, and works out
 * everything else from it. placementsShown keeps the numbers the catalogue still has; the size
 * estimate, the time estimate and the attachment list all start from that list. A sending is
 * collectFiles, then either sendThroughMailProgram or sendThroughService, then logSent for the
 * photos attached.
 */
#include "EmailComposer.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "HomeFolder.h"
#include "MailProgram.h"
#include "PictureStore.h"
#include "Translator.h"
#include "WorkFiles.h"

#include <QFile>
#include <QFileInfo>

namespace telvaris {

QList<qint32> CollectPlacementsToSend(const QList<qint32>& shown, const std::function<bool(int taken)>& goOn)
{
    QList<qint32> orders;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // With 250 placements shown, goOn is asked with 100 and then 200; false at 200 keeps the
        // first 200. A null goOn never stops the walk.
        if (i > 0 && i % 100 == 0 && goOn && !goOn(int(i)))
            break;
        orders.append(shown[i]);
    }
    return orders;
}

QString DefaultEmailSubject(int photoCount)
{
    // One photo, or none, gives "Hope you like it!".
    return TranslateText(photoCount > 1 ? QStringLiteral("Here are some photos!") : QStringLiteral("Hope you like it!"));
}

qint64 EstimatedSendSeconds(qint64 totalBytes, int uploadSpeed)
{
    // An out-of-range speed takes the nearest of the three rates. Example: 1,048,576 bytes at
    // index 1 gives 1048576 * 11 / 131072 = 88, plus 2, so 90 seconds; the division rounds down.
    const qint64 rate = UploadRates[std::clamp(uploadSpeed, 0, 2)];
    return totalBytes * 11 / rate + 2;
}

EmailComposer::EmailComposer(Catalogue& catalogue, const HomeFolder& home)
    : m_catalogue(catalogue)
    , m_attachmentsFolder(home.emailAttachmentsFolder())
{
}

void EmailComposer::clear()
{
    m_photosToSend.clear();
    recipients.clear();
}

void EmailComposer::addPlacements(const QList<qint32>& orders)
{
    // The set ignores placements already in it.
    m_photosToSend.insert(orders.begin(), orders.end());
}

void EmailComposer::removePlacement(qint32 order)
{
    m_photosToSend.erase(order);
}

QList<qint32> EmailComposer::placementsShown() const
{
    // Placement numbers grow with the table's order, so the set's order is the table's.
    QList<qint32> shown;
    // Numbers the catalogue no longer has are skipped but stay in the set.
    for (const qint32 order : m_photosToSend) {
        if (m_catalogue.placements().find(order))
            shown.append(order);
    }
    return shown;
}

qint64 EmailComposer::totalBytes() const
{
    const PictureStore store(m_catalogue.pictureStore());
    qint64 total = 0;
    for (const qint32 order : placementsShown()) {
        // The find cannot fail here, because placementsShown kept only numbers that it finds; a
        // placement with no photo adds nothing.
        const PhotoRow* photo = m_catalogue.photoOf(*m_catalogue.placements().find(order));
        if (!photo)
            continue;
        if (!sendFromDatabase)
            total += photo->Sizeinbytes;
        else if (photo->SizeThumbInBytes > 1)
            total += photo->SizeThumbInBytes;
        else // the "F" marker: the stored copy is the picture store's file
            total += QFileInfo(store.filePath(photo->UID)).size();
    }
    return total;
}

QString EmailComposer::bytesText() const
{
    return ByteSizeText(totalBytes(), TranslateText(QStringLiteral("bytes")));
}

QString EmailComposer::timeText() const
{
    return TranslateText(QStringLiteral("Time = ")) + ElapsedTimeText(EstimatedSendSeconds(totalBytes(), uploadSpeed));
}

int EmailComposer::firstRecipientWithoutAt() const
{
    for (int i = 0; i < recipients.size(); ++i) {
        // Only the presence of "@" is checked.
        if (!recipients[i].address.contains(QLatin1Char('@')))
            return i;
    }
    return -1;
}

AttachmentFiles EmailComposer::collectFiles() const
{
    const PictureStore store(m_catalogue.pictureStore());
    const WorkFiles workFiles(m_attachmentsFolder, store);
    return CollectAttachmentFiles(m_catalogue, workFiles, placementsShown(), sendFromDatabase);
}

int EmailComposer::sendThroughMailProgram(const AttachmentFiles& files, QString* error) const
{
    QStringList addresses;
    for (const MailRecipient& recipient : recipients)
        addresses.append(recipient.address);
    return HandToMailProgram(subject, body, files.paths, addresses, error);
}

QString EmailComposer::sendThroughService(const AttachmentFiles& files, const QString& senderAddress,
                                          bool copyAttachments, const DeliverySettings& settings,
                                          const DeliveryProgress& progress) const
{
    OutgoingMail mail;
    mail.senderAddress = senderAddress;
    mail.recipients = recipients;
    mail.subject = subject;
    mail.body = body;
    for (qsizetype i = 0; i < files.paths.size(); ++i) {
        QString path = files.paths[i];
        if (copyAttachments) {
            // Sending at once for the service backup: a copy named by the photo's UID, so
            // the service can tell the photos apart; an existing copy is kept.
            const QString copy = m_attachmentsFolder + QLatin1Char('/') + files.UIDs[i] + QFileInfo(path).fileName();
            // If the copy fails, the original path is attached; either way the attachment is named
            // by the file name of the path used.
            if (QFile::exists(copy) || QFile::copy(path, copy))
                path = copy;
        }
        mail.attachments.append({path, QFileInfo(path).fileName()});
    }
    return SendThroughService(mail, settings, progress);
}

bool EmailComposer::logSent(const AttachmentFiles& files) const
{
    // With no recipients nothing is logged and the answer is success.
    if (recipients.isEmpty())
        return true;
    return LogSentPhotos(m_catalogue, recipients, files.photoNumbers);
}

} // namespace telvaris
