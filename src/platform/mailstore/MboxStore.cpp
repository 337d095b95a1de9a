#include "MboxStore.h"

#include <QTemporaryFile>

#include <algorithm>
#include <initializer_list>

#include <sys/stat.h>

namespace telvaris {

namespace {

const QString ResumePrefix = QStringLiteral("mbox:");
// Only the start of a line is ever looked at; the rest is skipped, however long.
constexpr qint64 LineHead = 1024;
// A Message-ID header longer than this is not a usable identifier.
constexpr qsizetype LongestMessageId = 998;

bool isBlank(const QByteArray& line)
{
    return line == "\n" || line == "\r\n";
}

bool isFromLine(const QByteArray& line)
{
    return line.startsWith("From ");
}

bool isOneOf(QByteArrayView word, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isNumber(QByteArrayView word, qsizetype shortest, qsizetype longest)
{
    if (word.size() < shortest || word.size() > longest)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// hh:mm or hh:mm:ss
bool isTime(QByteArrayView word)
{
    if (word.size() != 5 && word.size() != 8)
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if ((i % 3 == 2) != (word[i] == ':') || (i % 3 != 2 && (word[i] < '0' || word[i] > '9')))
            return false;
    return true;
}

// A time zone as written after the time: "+0100", "-0500", "UTC", "PST"...
bool isZone(QByteArrayView word)
{
    if (word.size() == 5 && (word[0] == '+' || word[0] == '-'))
        return isNumber(word.sliced(1), 4, 4);
    if (word.size() < 1 || word.size() > 5)
        return false;
    for (char c : word)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// The line that begins a message: "From ", the sender (which some writers leave out) and
// the date as asctime writes it, "Sat Dec 12 10:15:00 2026", a time zone possibly before or
// after the year. A line of a message's text that merely begins with "From " is none, even
// when a writer forgot to quote it.
bool isSeparator(const QByteArray& line)
{
    if (!isFromLine(line))
        return false;
    QList<QByteArrayView> words;
    const QByteArrayView rest = QByteArrayView(line).sliced(5);
    for (qsizetype i = 0; i < rest.size() && words.size() < 16;) {
        while (i < rest.size() && QChar::isSpace(uchar(rest[i])))
            ++i;
        const qsizetype start = i;
        while (i < rest.size() && !QChar::isSpace(uchar(rest[i])))
            ++i;
        if (i > start)
            words.append(rest.sliced(start, i - start));
    }
    // The sender is the words before the date: a quoted local part may hold blanks.
    for (qsizetype day = 0; day + 4 < words.size(); ++day) {
        if (!isOneOf(words[day], {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
            || !isOneOf(words[day + 1], {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
            || !isNumber(words[day + 2], 1, 2) || !isTime(words[day + 3]))
            continue;
        qsizetype year = day + 4;
        if (isZone(words[year]) && year + 1 < words.size())
            ++year;
        if (isNumber(words[year], 2, 4))
            return true;
    }
    return false;
}

// mboxrd quoting: a line of the text that reads like a separator is stored with one more
// ">" before its "From ".
bool isQuotedFrom(QByteArrayView line)
{
    qsizetype quotes = 0;
    while (quotes < line.size() && line[quotes] == '>')
        ++quotes;
    return quotes > 0 && line.sliced(quotes).startsWith("From ");
}

bool startsWithNoCase(const QByteArray& line, const char* prefix)
{
    const qsizetype n = qsizetype(qstrlen(prefix));
    return line.size() >= n && qstrnicmp(line.constData(), prefix, n) == 0;
}

QString messageIdFrom(QByteArray header)
{
    header = header.trimmed();
    if (header.startsWith('<')) {
        const qsizetype close = header.indexOf('>');
        header = close > 0 ? header.mid(1, close - 1) : header.mid(1);
    }
    header = header.simplified();
    header.replace(' ', "");
    return SafeMailMessageId(QString::fromUtf8(header));
}

} // namespace

Status MboxStore::open()
{
    if (m_file.isOpen())
        return Status::ok();
    struct stat status {};
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0)
        return Status::error(Status::Code::NotFound, QStringLiteral("There is no mbox file %1.").arg(m_path));
    if (!S_ISREG(status.st_mode))
        return Status::error(Status::Code::Failed, QStringLiteral("%1 is not a file.").arg(m_path));
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::IoError,
                             QStringLiteral("The mbox file %1 cannot be read: %2").arg(m_path, m_file.errorString()));
    QByteArray first(5, '\0');
    const qint64 got = m_file.read(first.data(), 5);
    if (got != 0 && (got < 5 || first != "From ")) {
        m_file.close();
        return Status::error(Status::Code::Failed, QStringLiteral("%1 is not an mbox file.").arg(m_path));
    }
    m_file.seek(0);
    return Status::ok();
}

bool MboxStore::readLine(QByteArray* head, qint64* start)
{
    if (m_pendingAt >= 0) {
        *head = m_pending;
        *start = m_pendingAt;
        m_pendingAt = -1;
        return true;
    }
    *start = m_file.pos();
    *head = m_file.readLine(LineHead);
    if (head->isEmpty())
        return false;
    if (!head->endsWith('\n')) {
        char skipped[4096];
        for (;;) {
            const qint64 got = m_file.readLine(skipped, sizeof skipped);
            if (got <= 0 || skipped[got - 1] == '\n')
                break;
        }
    }
    return true;
}

std::optional<MboxStore::Entry> MboxStore::readEntry()
{
    QByteArray line;
    qint64 at = 0;
    // Anything before the first separator is not a message; the file's first line begins
    // one however its date is written.
    do {
        if (!readLine(&line, &at))
            return std::nullopt;
    } while (!(at == 0 ? isFromLine(line) : isSeparator(line)));

    Entry entry;
    entry.from = at;
    entry.content = m_file.pos();
    bool inHeader = true;
    bool inMessageId = false;
    QByteArray messageId;
    bool previousBlank = false;
    qint64 blankAt = -1;
    qint64 end = -1;
    while (readLine(&line, &at)) {
        if (previousBlank && isSeparator(line)) {
            m_pending = line;
            m_pendingAt = at;
            end = blankAt;
            break;
        }
        if (inHeader) {
            if (isBlank(line)) {
                inHeader = false;
            } else if (inMessageId && (line.startsWith(' ') || line.startsWith('\t'))) {
                if (messageId.size() < LongestMessageId)
                    messageId += line;
            } else {
                inMessageId = startsWithNoCase(line, "message-id:");
                if (inMessageId && messageId.isEmpty())
                    messageId = line.mid(11);
                else
                    inMessageId = false;
            }
        }
        previousBlank = isBlank(line);
        if (previousBlank)
            blankAt = at;
        else if (!entry.quoted && line.startsWith('>'))
            entry.quoted = isQuotedFrom(line);
    }
    if (end < 0)
        end = previousBlank ? blankAt : m_file.pos();
    entry.length = std::max<qint64>(0, end - entry.content);
    entry.messageId = messageId.size() < LongestMessageId ? messageIdFrom(messageId) : QString();
    if (entry.messageId.isEmpty())
        entry.messageId = u'@' + QString::number(entry.from);
    return entry;
}

Result<StoredMessage> MboxStore::messageOf(const Entry& entry) const
{
    StoredMessage message;
    message.messageId = entry.messageId;
    message.resumeId = ResumePrefix + QString::number(entry.from) + u':' + entry.messageId;
    message.path = m_path;
    message.offset = entry.content;
    message.length = entry.length;
    if (!entry.quoted)
        return message;
    // A message whose text has quoted "From " lines is read from a private copy without
    // the quotes; the others stay where they are.
    auto copy = std::make_shared<QTemporaryFile>(PrivateWorkPrefix() + QStringLiteral("XXXXXX.eml"));
    const auto noCopy = [](const QString& reason) -> Status {
        return Status::error(Status::Code::IoError, QStringLiteral("No private copy of the message can be made: %1").arg(reason));
    };
    QFile source(m_path);
    if (!copy->open() || !source.open(QIODevice::ReadOnly) || !source.seek(entry.content))
        return noCopy(copy->isOpen() ? source.errorString() : copy->errorString());
    QByteArray piece;
    bool lineStart = true;
    for (qint64 left = entry.length; left > 0;) {
        // Pieces of whole lines, or of one long line: only a line's start is ever unquoted.
        // (readLine keeps one byte of the size it is given for a terminating zero.)
        piece = source.readLine(std::min<qint64>(left, 1 << 16) + 1);
        if (piece.isEmpty())
            return Status::error(Status::Code::IoError, QStringLiteral("The mbox file cannot be read: %1").arg(source.errorString()));
        left -= piece.size();
        if (lineStart && isQuotedFrom(piece))
            piece.remove(0, 1);
        lineStart = piece.endsWith('\n');
        if (copy->write(piece) < 0)
            return noCopy(copy->errorString());
    }
    if (!copy->flush())
        return noCopy(copy->errorString());
    message.path = copy->fileName();
    message.offset = 0;
    message.length = -1;
    message.privateCopy = std::move(copy);
    return message;
}

std::optional<MboxStore::Entry> MboxStore::find(const QString& messageId)
{
    m_pendingAt = -1;
    // Where it was seen last, while it is still there; else the whole file.
    if (const auto known = m_known.constFind(messageId); known != m_known.cend() && m_file.seek(*known)) {
        if (std::optional<Entry> entry = readEntry(); entry && entry->from == *known && entry->messageId == messageId)
            return entry;
        m_pendingAt = -1;
    }
    if (messageId.startsWith(u'@')) {
        bool ok = false;
        const qint64 from = messageId.mid(1).toLongLong(&ok);
        if (ok && m_file.seek(from)) {
            if (std::optional<Entry> entry = readEntry(); entry && entry->from == from && entry->messageId == messageId)
                return entry;
        }
        m_pendingAt = -1;
        return std::nullopt;
    }
    m_known.clear();
    m_file.seek(0);
    while (std::optional<Entry> entry = readEntry()) {
        // One position per identifier, however many messages the file holds.
        if (m_known.size() < 100000)
            m_known.insert(entry->messageId, entry->from);
        if (entry->messageId == messageId) {
            m_pendingAt = -1;
            return entry;
        }
    }
    return std::nullopt;
}

Status MboxStore::startWalk(const QString& resumeId)
{
    if (Status opened = open(); !opened)
        return opened;
    m_pendingAt = -1;
    if (resumeId.startsWith(ResumePrefix)) {
        const QString rest = resumeId.mid(ResumePrefix.size());
        const qsizetype colon = rest.indexOf(u':');
        bool ok = false;
        const qint64 from = rest.left(colon).toLongLong(&ok);
        const QString messageId = colon < 0 ? QString() : rest.mid(colon + 1);
        if (ok && !messageId.isEmpty()) {
            if (m_file.seek(from)) {
                if (std::optional<Entry> entry = readEntry(); entry && entry->from == from && entry->messageId == messageId)
                    return Status::ok(); // the file stands after it
            }
            // Compacted since: the message may have moved, beyond the positions kept too.
            if (!messageId.startsWith(u'@')) {
                if (const std::optional<Entry> moved = find(messageId); moved && m_file.seek(moved->from)) {
                    m_pendingAt = -1;
                    if (readEntry())
                        return Status::ok();
                }
            }
        }
    }
    m_pendingAt = -1;
    m_file.seek(0);
    return Status::ok();
}

WalkStep MboxStore::next()
{
    if (!m_file.isOpen())
        return {WalkStep::Kind::Failed, {}, QStringLiteral("The mbox file is not open.")};
    if (std::optional<Entry> entry = readEntry()) {
        // A copy that cannot be made now is made by the next walk, which starts with it.
        Result<StoredMessage> message = messageOf(*entry);
        if (!message)
            return {WalkStep::Kind::Failed, {}, message.status().message()};
        return {WalkStep::Kind::Message, std::move(*message), {}};
    }
    if (m_file.error() != QFileDevice::NoError)
        return {WalkStep::Kind::Failed, {}, m_file.errorString()};
    return {};
}

Result<StoredMessage> MboxStore::fetch(const QString& messageId)
{
    if (Status opened = open(); !opened)
        return opened;
    if (std::optional<Entry> entry = find(messageId))
        return messageOf(*entry);
    return Status::error(Status::Code::NotFound, QStringLiteral("The message is no longer in the mbox file."));
}

} // namespace telvaris
