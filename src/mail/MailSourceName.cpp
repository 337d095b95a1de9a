/*
 * Builds the source name of a mailed picture and parses it back. The builder rewrites the sender
 * and subject so that, after "\(", a backslash appears only as the separator before the position.
 * The parser takes the message id from "\(" to the next ")" and the position from after the first
 * backslash past "\(".
 */
#include "MailSourceName.h"

namespace telvaris {

namespace {

// Only characters in the Cc category are removed; format and other invisible characters stay.
QString withoutControls(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    return cleaned;
}

} // namespace

QString MailSourceName(const QString& senderAddress, const QString& messageId, const QString& subject,
                       int attachmentPosition, int attachmentCount)
{
    QString sender = withoutControls(senderAddress);
    // Only A to Z: other letters keep their case, as the catalogue's other names do.
    for (QChar& c : sender)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    // A backslash or colon in a quoted local part would split the group a second time.
    sender.replace(u'\\', u'|');
    sender.replace(u':', u';');
    // The earlier replacement of backslash with '|' is what makes this backslash the only one in
    // the sender. Reversing the two lines would turn the '@' into '|'.
    sender.replace(u'@', u'\\');
    QString title = withoutControls(subject);
    title.replace(u':', u';');
    // With this, the parser's search for a backslash after "\(" can only find the position
    // separator.
    title.replace(u'\\', u'|');
    QString name = QStringLiteral("EMAIL:\\") + sender + QStringLiteral("\\(") + SafeMailMessageId(messageId)
                   + QStringLiteral(") ") + title;
    // A message with one attachment gets no suffix, and parsing then leaves the position at 0.
    if (attachmentCount != 1)
        name += u'\\' + QString::number(attachmentPosition);
    return name;
}

bool IsMailSourceName(const QString& sourceName)
{
    return sourceName.startsWith(QLatin1String("EMAIL:"));
}

std::optional<MailAttachmentRef> ParseMailSourceName(const QString& sourceName)
{
    if (!IsMailSourceName(sourceName))
        return std::nullopt;
    const qsizetype open = sourceName.indexOf(QLatin1String("\\("));
    if (open < 0)
        return std::nullopt;
    const qsizetype close = sourceName.indexOf(u')', open + 2);
    if (close < 0)
        return std::nullopt;
    MailAttachmentRef ref;
    ref.messageId = sourceName.mid(open + 2, close - open - 2);
    // Example: "EMAIL:\ab\cd.ef\(x1) Hi\2" gives messageId "x1" and position 2. A suffix that is
    // not a non-negative number gives 0.
    const qsizetype slash = sourceName.indexOf(u'\\', open + 2);
    if (slash >= 0) {
        const qsizetype next = sourceName.indexOf(u'\\', slash + 1);
        bool ok = false;
        const int position = sourceName.mid(slash + 1, next < 0 ? -1 : next - slash - 1).toInt(&ok);
        ref.position = ok && position >= 0 ? position : 0;
    }
    return ref;
}

} // namespace telvaris
