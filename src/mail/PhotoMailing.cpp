/*
 * Turns placement orders into attachment files, derives the sender's address and the delivery
 * settings, builds and hands over the message, and writes the log of sent photos. The functions
 * share no state. A caller collects the files, sends, and logs only after the sending succeeded.
 */
#include "PhotoMailing.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "EmailLog.h"
#include "ExtraSettings.h"
#include "WorkFiles.h"

namespace telvaris {

AttachmentFiles CollectAttachmentFiles(Catalogue& catalogue, const WorkFiles& workFiles,
                                       const QList<qint32>& placementOrders, bool fromDatabase)
{
    AttachmentFiles files;
    // Unknown placement orders and photos whose file cannot be obtained are skipped, so the three
    // lists stay parallel but may be shorter than placementOrders.
    for (const qint32 order : placementOrders) {
        const PlacementRow* placement = catalogue.placements().find(order);
        if (!placement)
            continue;
        const PhotoRow* photo = catalogue.photoOf(*placement);
        const QString path = workFiles.ObtainPictureFile(WorkRow::of(*placement, photo), fromDatabase);
        if (path.isEmpty())
            continue;
        files.paths.append(path);
        files.photoNumbers.append(placement->OrderPhotos);
        // A placement without a photo row still contributes its file, with an empty UID.
        files.UIDs.append(photo ? photo->UID : QString());
    }
    return files;
}

QString ServiceSenderAddress(const QString& user, const QString& domain)
{
    // The user's mailbox at the service: a name with blanks or capitals is not an address.
    return user.contains(QLatin1Char('@')) ? user : PlainNameFromTitle(user) + QLatin1Char('@') + domain;
}

DeliverySettings DeliverySettingsFrom(const ExtraSettings& extra)
{
    DeliverySettings settings;
    settings.dns.server = extra.value(QStringLiteral("mail.dnsServer"));
    bool ok = false;
    const int port = extra.value(QStringLiteral("mail.smtpPort")).toInt(&ok);
    // A port that does not parse, or lies outside 1 to 65535, keeps the default from
    // DeliverySettings.
    if (ok && port > 0 && port < 65536)
        settings.smtpPort = port;
    return settings;
}

QString SendThroughService(const OutgoingMail& mail, const DeliverySettings& settings, const DeliveryProgress& progress)
{
    QString error;
    const QByteArray message = BuildMimeMessage(mail, &error);
    // BuildMimeMessage signals failure with an empty result, so its error text comes back before
    // any server is contacted.
    if (message.isEmpty())
        return error;
    QStringList recipients;
    // Only bare addresses go into the envelope; display names are part of the built message.
    for (const MailRecipient& recipient : mail.recipients)
        recipients.append(recipient.address);
    return DeliverToMailExchanger(mail.senderAddress, recipients, message, settings, progress);
}

bool LogSentPhotos(Catalogue& catalogue, const QList<MailRecipient>& recipients, const QList<qint32>& photoNumbers)
{
    // Nothing is appended when the table cannot be opened.
    if (!catalogue.OpenPhotosSentTable())
        return false;
    AppendEmailLog(catalogue.photosSent(), recipients, photoNumbers);
    return bool(catalogue.SaveChangedTables());
}

} // namespace telvaris
