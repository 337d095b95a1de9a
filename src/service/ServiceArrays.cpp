#include "ServiceArrays.h"

namespace telvaris {

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QString ArrayStart = QStringLiteral("Array(");

// One pass over the array the text now begins at; `take` receives each item in order and
// returns false to end the pass. Leaves `text` just behind the last line read.
template <typename Take>
void readArray(QString& text, Take take)
{
    if (const qsizetype start = text.indexOf(ArrayStart); start >= 0)
        text.remove(0, start);
    for (int counter = 0;; ++counter) {
        const qsizetype end = text.indexOf(LineEnd);
        if (end <= 0)
            return;
        // The next line may carry one character (a blank, a comma) before its opening quote.
        const qsizetype next = end + 2;
        const qsizetype itemStart = next < text.size() && text[next] == u'"' ? next + 1 : next + 2;
        text.remove(0, std::min(itemStart, text.size()));
        const qsizetype itemEnd = text.indexOf(LineEnd);
        // Without a line end behind it, or on a line holding only its opening quote, the
        // item is empty; otherwise the closing quote is dropped.
        const QString item = itemEnd > 0 ? text.left(itemEnd - 1).trimmed() : QString();
        if (!take(counter, item))
            return;
    }
}

} // namespace

QList<ServiceListEntry> ParseServiceArrays(const QString& reply)
{
    QList<ServiceListEntry> entries;
    if (!reply.contains(ArrayStart))
        return entries;
    QString text = reply;
    readArray(text, [&](int, const QString& item) {
        entries.append({QString(), TmeuStringTobject{item, 0, QString()}});
        return true;
    });
    readArray(text, [&](int counter, const QString& item) {
        if (counter >= entries.size())
            return false;
        entries[counter].text = item;
        return true;
    });
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        ServiceListEntry& entry = entries[i];
        if (entry.text.isEmpty() && entry.object.text.isEmpty()) {
            entries.removeAt(i);
            continue;
        }
        entry.text.replace(QLatin1String("&#60;"), QLatin1String("<"));
        entry.text.replace(QLatin1String("&#62;"), QLatin1String(">"));
    }
    return entries;
}

QString ServiceRecordCode(const QString& record)
{
    return record.mid(0, 8).trimmed();
}

QString ServiceRecordObjectId(const QString& record)
{
    return record.mid(8, 36);
}

QString ServiceRecordContentId(const QString& record)
{
    return record.mid(44, 36);
}

} // namespace telvaris
