#pragma once
// The list replies of the service: two arrays of quoted lines, the first carrying the
// fixed-width records, the second their display names. Pure; any thread.

#include "CommonRoutines.h"

#include <QList>
#include <QString>

namespace telvaris {

struct ServiceListEntry {
    QString text;             // the display name, "&#60;" and "&#62;" decoded
    TmeuStringTobject object; // its text is the record
};

// Never fails: a garbled reply gives fewer entries or none. A reply without any "Array("
// gives an empty list; a second array shorter than the first leaves the rest of the
// entries with an empty display text; of one longer than the first, one more name lands
// on an entry without a record and the rest is dropped.
QList<ServiceListEntry> ParseServiceArrays(const QString& reply);

// The fields of a record by position: characters 1 to 8 (trimmed), 9 to 44, 45 to 80.
QString ServiceRecordCode(const QString& record);
QString ServiceRecordObjectId(const QString& record);
QString ServiceRecordContentId(const QString& record);

} // namespace telvaris
