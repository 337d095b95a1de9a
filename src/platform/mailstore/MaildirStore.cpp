/*
 * Serves a Maildir folder from a sorted snapshot of its new and cur files, ordered by unique name
 * with digit runs compared by value. startWalk takes that snapshot into m_walk and sets m_next
 * just past the resumed entry. next then stats each entry in turn and lists the folder again only
 * when a file has vanished. fetch lists the folder afresh each time and matches either the raw or
 * the safe form of the name. open only checks the folder and holds nothing open.
 */
#include "MaildirStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace telvaris {

namespace {

// A resume id is this prefix plus the unique name, so ids from other stores never match and the
// walk starts at the first message.
const QString ResumePrefix = QStringLiteral("maildir:");

// Runs of digits compare by value, so that "M99" comes before "M100" within a second.
bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView digitsA = QStringView(a).mid(i, endA - i);
            QStringView digitsB = QStringView(b).mid(j, endB - j);
            // Leading zeros are dropped, so "007" and "7" compare equal and the scan moves on past
            // both runs.
            while (digitsA.size() > 1 && digitsA[0] == u'0')
                digitsA = digitsA.mid(1);
            while (digitsB.size() > 1 && digitsB[0] == u'0')
                digitsB = digitsB.mid(1);
            // A longer run of significant digits is the larger number: "99" has 2 digits and "100"
            // has 3, so "M99" comes first.
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size();
            if (const int order = digitsA.compare(digitsB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one name runs out, the one with less left comes first, so "a" sorts before "a1". Equal
    // leftovers give false both ways.
    return a.size() - i < b.size() - j;
}

} // namespace

QString MaildirStore::uniqueName(const QString& fileName)
{
    // "1700000000.M5P10.host:2,S" gives "1700000000.M5P10.host". A name with no ":" is kept whole.
    const qsizetype colon = fileName.indexOf(u':');
    return colon < 0 ? fileName : fileName.left(colon);
}

Status MaildirStore::open()
{
    const QFileInfo folder(m_folder);
    if (!folder.isDir())
        return Status::error(Status::Code::NotFound, QStringLiteral("There is no Maildir folder %1.").arg(m_folder));
    // Either subfolder is enough, because list skips one that cannot be opened.
    if (!QFileInfo(m_folder + QStringLiteral("/cur")).isDir() && !QFileInfo(m_folder + QStringLiteral("/new")).isDir())
        return Status::error(Status::Code::NotFound,
                             QStringLiteral("%1 is not a Maildir folder: it has neither cur nor new.").arg(m_folder));
    return Status::ok();
}

std::vector<MaildirStore::Entry> MaildirStore::list() const
{
    std::vector<Entry> entries;
    for (const char* sub : {"new", "cur"}) {
        const QString folder = m_folder + u'/' + QLatin1String(sub);
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            // Skips ".", ".." and hidden files.
            if (entry->d_name[0] == '.')
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            const QString unique = uniqueName(name);
            entries.push_back({unique, folder + u'/' + name});
        }
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // The delivery time leads the unique name.
        if (naturalLess(a.unique, b.unique))
            return true;
        // Names that naturalLess treats as equal, such as "x07" and "x7", or one name found in
        // both new and cur, fall back to path order. This keeps the order fixed.
        return !naturalLess(b.unique, a.unique) && a.path < b.path;
    });
    return entries;
}

Status MaildirStore::startWalk(const QString& resumeId)
{
    if (Status opened = open(); !opened)
        return opened;
    m_walk = list();
    m_next = 0;
    if (resumeId.startsWith(ResumePrefix)) {
        const QString unique = resumeId.mid(ResumePrefix.size());
        const auto found = std::find_if(m_walk.begin(), m_walk.end(), [&](const Entry& e) { return e.unique == unique; });
        // When no entry matches, m_next stays 0 and the walk starts from the first message.
        if (found != m_walk.end())
            m_next = size_t(found - m_walk.begin()) + 1;
    }
    return Status::ok();
}

std::optional<StoredMessage> MaildirStore::messageOf(const Entry& entry) const
{
    struct stat status {};
    if (::stat(QFile::encodeName(entry.path).constData(), &status) != 0)
        return std::nullopt;
    StoredMessage message;
    message.messageId = entry.unique;
    message.resumeId = ResumePrefix + entry.unique;
    // Received is the file's modification time in whole seconds. Offset and length keep their
    // defaults, which mean the whole file.
    message.received = QDateTime::fromSecsSinceEpoch(qint64(status.st_mtim.tv_sec));
    message.path = entry.path;
    return message;
}

WalkStep MaildirStore::next()
{
    while (m_next < m_walk.size()) {
        // m_next moves on before the file is checked, so an entry that is gone for good is passed
        // over, not retried.
        const Entry& entry = m_walk[m_next++];
        std::optional<StoredMessage> message = messageOf(entry);
        // Moved from new to cur, or its flags changed, since the folder was listed.
        for (const Entry& now : message ? std::vector<Entry>() : list()) {
            if (now.unique == entry.unique && (message = messageOf(now)))
                break;
        }
        // Deleted meanwhile: nothing to read.
        if (message)
            return {WalkStep::Kind::Message, *message, {}};
    }
    return {};
}

Result<StoredMessage> MaildirStore::fetch(const QString& messageId)
{
    if (Status opened = open(); !opened)
        return opened;
    for (const Entry& entry : list()) {
        // A unique name holding "\\" matches its safe form with "|" in its place.
        if (entry.unique == messageId || SafeMailMessageId(entry.unique) == messageId) {
            if (std::optional<StoredMessage> message = messageOf(entry))
                return *message;
        }
    }
    return Status::error(Status::Code::NotFound, QStringLiteral("The message is no longer in the Maildir folder."));
}

} // namespace telvaris
