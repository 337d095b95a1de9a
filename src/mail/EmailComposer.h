#pragma once
// What the "Send photos by e-mail" window holds and works out: the placements to send,
// the recipients, subject and text, the "Send from Database" and bandwidth choices, the
// size and time estimate, and the two ways of sending. The window shows this state and
// changes it only through these members. User-interface thread, like the catalogue.

#include "OutgoingMail.h"
#include "PhotoMailing.h"

#include <QList>
#include <QString>
#include <functional>
#include <set>

namespace telvaris {

class Catalogue;
class HomeFolder;

// Bytes per second of the three "Bandwidht" choices (11 line bits per byte of data).
inline constexpr qint64 UploadRates[] = {57344, 131072, 524288};

// OpenEmailComposer's walk over the photos shown: before taking the 101st, 201st, ...
// placement `goOn(taken)` is asked; false ends the walk there.
QList<qint32> CollectPlacementsToSend(const QList<qint32>& shown, const std::function<bool(int taken)>& goOn);

// "Here are some photos!" for more than one photo, else "Hope you like it!" (translated).
QString DefaultEmailSubject(int photoCount);

// The send-time estimate: seconds = bytes * 11 / rate, shown with two seconds added.
qint64 EstimatedSendSeconds(qint64 totalBytes, int uploadSpeed);

class EmailComposer {
public:
    EmailComposer(Catalogue& catalogue, const HomeFolder& home);

    // ---- What is to be sent ----
    void clear(); // closing the window: no photos, no recipients
    void addPlacements(const QList<qint32>& orders);
    void removePlacement(qint32 order);
    // The placements in the set that still exist, in the placements' order.
    QList<qint32> placementsShown() const;

    QList<MailRecipient> recipients;
    QString subject;
    QString body;
    bool sendFromDatabase = true;
    int uploadSpeed = 0; // index into UploadRates

    // ---- Estimate ----
    // The stored copies or the originals, over the rows shown. A stored copy counts with its
    // file's size: the photo's own field only says that the copy is in the store.
    qint64 totalBytes() const;
    QString bytesText() const; // LabelBytes
    QString timeText() const;  // LabelUploadTime

    // ---- Sending ----
    // The first recipient whose address has no "@", or -1 when all have one.
    int firstRecipientWithoutAt() const;
    AttachmentFiles collectFiles() const;
    // The mail program's compose window with everything filled in. 0 when it was handed
    // over, else the hand-off's error code; `error` explains a code for the user.
    int sendThroughMailProgram(const AttachmentFiles& files, QString* error) const;
    // Delivered through the service's exchanger: empty on success, else the failure.
    QString sendThroughService(const AttachmentFiles& files, const QString& senderAddress, bool copyAttachments,
                               const DeliverySettings& settings, const DeliveryProgress& progress) const;
    // After a successful sending: the log rows (photos attached, for every recipient).
    bool logSent(const AttachmentFiles& files) const;

private:
    Catalogue& m_catalogue;
    QString m_attachmentsFolder;
    std::set<qint32> m_photosToSend; // PhotosToSendSet
};

} // namespace telvaris
