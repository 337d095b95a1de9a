#pragma once
// The e-mail log after a successful sending: who got which photo. User-interface thread,
// like the catalogue.

#include "OutgoingMail.h"

#include <QList>

namespace telvaris {

template<typename Row>
class Table;
struct PhotoSentRow;

// Appends one row per recipient and photo, recipients in order and for each the photos in
// order (duplicates kept); names are cut to 30 characters, addresses to 80. Returns the
// number of rows posted.
int AppendEmailLog(Table<PhotoSentRow>& log, const QList<MailRecipient>& recipients,
                   const QList<qint32>& photoNumbers);

} // namespace telvaris
