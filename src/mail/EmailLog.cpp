/*
 * Fills the photo-sent table from a finished sending, counting only the rows the table accepted.
 */
#include "EmailLog.h"

#include "CatalogueRows.h"
#include "table/Table.h"

namespace telvaris {

int AppendEmailLog(Table<PhotoSentRow>& log, const QList<MailRecipient>& recipients,
                   const QList<qint32>& photoNumbers)
{
    int posted = 0;
    for (const MailRecipient& recipient : recipients) {
        for (const qint32 photo : photoNumbers) {
            PhotoSentRow row;
            row.OrdemPhoto = photo;
            row.Nome = recipient.name.left(30);
            row.Email = recipient.address.left(80);
            // A refused row is skipped, not retried: 2 recipients and 3 photos give at most 6,
            // fewer if any append fails.
            if (log.append(row))
                ++posted;
        }
    }
    return posted;
}

} // namespace telvaris
