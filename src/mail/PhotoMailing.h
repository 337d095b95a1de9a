#pragma once
// Sending photos of the catalogue by e-mail through the service: the steps the composer
// window and `telvaris-cli email` share. User-interface thread, like the catalogue.

#include "OutgoingMail.h"
#include "SmtpDelivery.h"

#include <QList>
#include <QString>

namespace telvaris {

class Catalogue;
class ExtraSettings;
class WorkFiles;

// The files to attach for the placements, in order: the reduced copies or the originals.
// A photo whose file cannot be obtained is left out.
struct AttachmentFiles {
    QStringList paths;
    QList<qint32> photoNumbers; // parallel to paths
    QStringList UIDs;           // parallel to paths
};
AttachmentFiles CollectAttachmentFiles(Catalogue& catalogue, const WorkFiles& workFiles,
                                       const QList<qint32>& placementOrders, bool fromDatabase);

// The service user's address: the user name as it is when it has an "@", else the user's
// mailbox, the name as a plain name + "@" + the domain.
QString ServiceSenderAddress(const QString& user, const QString& domain);

// Where the delivery looks up and reaches the exchangers: keys "mail.dnsServer"
// ("ADDRESS[:PORT]", empty for the system's resolver) and "mail.smtpPort" (25).
DeliverySettings DeliverySettingsFrom(const ExtraSettings& extra);

// Builds the message and delivers it. Empty on success, else why not (the delivery's
// failure text, or why the message could not be built).
QString SendThroughService(const OutgoingMail& mail, const DeliverySettings& settings,
                           const DeliveryProgress& progress = {});

// After a successful sending: the log rows for every recipient and attached photo, saved.
// False when the log could not be written.
bool LogSentPhotos(Catalogue& catalogue, const QList<MailRecipient>& recipients, const QList<qint32>& photoNumbers);

} // namespace telvaris
