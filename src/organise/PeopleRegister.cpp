/*
 * Applies the rules of the people table and the photo-to-people link table by hanging lambdas on
 * both tables' hooks, and keeps at most one pending edit of an entry, which most moves, inserts
 * and links post first. Name and per-photo link look-ups live in mutable hashes that are rebuilt
 * lazily whenever a hook or tablesReplaced clears their flag. A post refused for a duplicate name
 * or link is remembered in beforePost so that postError can move to the row that already holds it.
 * Change signals are coalesced into one queued emission per event-loop turn.
 */
#include "PeopleRegister.h"

#include "Catalogue.h"
#include "PictureStore.h"
#include "SearchIndex.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <utility>
#include <vector>

namespace telvaris {

// Example: "  Ana Silva\nWork" with size 4 keeps "Ana Silva", cuts it to "Ana " and trims again to
// "Ana"; text with no break is kept whole before the cut.
QString OneLineOfSize(const QString& text, int size)
{
    qsizetype end = 0;
    while (end < text.size()) {
        const char16_t c = text[end].unicode();
        // Besides CR and LF, vertical tab, form feed, NEL and the Unicode line and paragraph
        // separators also end the line.
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029)
            break;
        ++end;
    }
    QString line = text.left(end).trimmed();
    if (line.size() > size) {
        qsizetype cut = size;
        // Dropping a lone high surrogate left at the cut shortens the line by one more unit, so a
        // pair is never split.
        if (cut > 0 && line[cut - 1].isHighSurrogate())
            --cut;
        line.truncate(cut);
        line = line.trimmed();
    }
    return line;
}

QString PeopleSearchText(const PersonRow& entry)
{
    return UpperCaseAsciiLetters(entry.Tipo) + QStringLiteral(" - ") + entry.Name;
}

namespace {

// Every rule refusal uses Code::Failed; postError tells these refusals apart only through
// m_refusedName or m_refusedLink.
Status refused(const QString& why)
{
    return Status::error(Status::Code::Failed, why);
}

} // namespace

// The hooks are installed at once, so every post on either table follows the register's rules from
// construction on.
PeopleRegister::PeopleRegister(Catalogue& catalogue, QObject* parent)
    : QObject(parent), m_catalogue(catalogue), m_newRecordType(QStringLiteral("People"))
{
    installHooks();
}

// removeHooks assigns empty hook sets, which clears every hook of both tables, not only this
// register's.
PeopleRegister::~PeopleRegister()
{
    removeHooks();
}

Status PeopleRegister::open()
{
    const QString folder = QFileInfo(m_catalogue.photos().filePath()).absolutePath();
    m_catalogue.people().setFolder(folder);
    m_catalogue.photosPeople().setFolder(folder);
    // tablesReplaced runs even when opening fails, so the caches and the pending edit never
    // outlive the old rows.
    const Status status = m_catalogue.OpenPeopleTables();
    tablesReplaced();
    return status;
}

void PeopleRegister::installHooks()
{
    auto& people = m_catalogue.people().hooks();
    // The pending edit is dropped because its key may not exist in the rows about to be read.
    people.beforeOpen = [this] {
        m_namesIndexed = false;
        m_pending.reset();
    };
    // The columns are normalised before the duplicate check, so "Ana\nx" and "Ana" compete for the
    // same name.
    people.beforePost = [this](PersonRow& row, PostKind kind) {
        row.Name = OneLineOfSize(row.Name, PeopleNameSize);
        row.Tipo = OneLineOfSize(row.Tipo, PeopleTypeSize);
        row.Email = OneLineOfSize(row.Email, PeopleEmailSize);
        const std::optional<qint64> holder = findByName(row.Name);
        // An insert is refused whenever the name has a holder; an update only when the holder's
        // key differs from row.Order. Example: renaming entry 7 to a name held by 3 is refused,
        // while posting 7 under its own name passes.
        if (holder && (kind == PostKind::Insert || *holder != row.Order)) {
            m_refusedName = row.Name;
            return refused(QStringLiteral("An entry named %1 exists").arg(row.Name));
        }
        return Status::ok();
    };
    // After an insert the name had no holder, so it can be added to the index; an edit may have
    // dropped an old name, so the whole index is rebuilt later.
    people.afterPost = [this](qint64 key, const PersonRow& row, PostKind kind) {
        if (kind == PostKind::Insert && m_namesIndexed)
            m_entryByName.insert(row.Name, key);
        else
            m_namesIndexed = false; // the old name of an edited entry is not known here
        emit entryPosted(row);
        notifyEntries();
    };
    people.postError = [this](const Status&) {
        // The refused row is dropped; the register stands on the entry that has its name.
        if (m_refusedName.isNull())
            return;
        // Taking the name out first means a later, unrelated post error moves nowhere.
        const QString name = std::exchange(m_refusedName, QString());
        if (const auto holder = findByName(name))
            m_catalogue.people().goToKey(*holder);
    };
    people.afterDelete = [this](qint64, const PersonRow&) {
        m_namesIndexed = false;
        notifyEntries();
        notifyLinks(); // links to the entry show no name now
    };
    people.afterScroll = [this] { notifyEntries(); };

    auto& links = m_catalogue.photosPeople().hooks();
    links.beforeOpen = [this] {
        m_linksIndexed = false;
        m_currentLink.reset();
    };
    links.beforePost = [this](PhotoPersonRow& row, PostKind kind) {
        row.Comments = OneLineOfSize(row.Comments, LinkCommentsSize);
        if (kind == PostKind::Insert) {
            if (findLink(row.OrderPhotos, row.OrderPeople)) {
                m_refusedLink = {row.OrderPhotos, row.OrderPeople};
                return refused(QStringLiteral("The photo is linked to that entry"));
            }
        }
        return Status::ok();
    };
    // operator[] may create an empty list for the photo; that is harmless because a missing photo
    // and an empty list answer alike.
    links.afterPost = [this](qint64 key, const PhotoPersonRow& row, PostKind kind) {
        if (m_linksIndexed) {
            QList<qint64>& keys = m_linksByPhoto[row.OrderPhotos];
            if (kind == PostKind::Insert)
                keys.append(key);
            else if (!keys.contains(key))
                m_linksIndexed = false; // the photo of an edited link changed
        }
        if (row.OrderPhotos == m_shownPhoto)
            notifyLinks();
    };
    links.postError = [this](const Status&) {
        if (!m_refusedLink)
            return;
        // The current link moves to the existing link only when the refused pair belongs to the
        // photo being shown.
        const auto [photo, entry] = *std::exchange(m_refusedLink, std::nullopt);
        if (photo == m_shownPhoto)
            if (const auto existing = findLink(photo, entry))
                m_currentLink = existing;
    };
    // With the index built, only the deleted key leaves its photo's list; with it unbuilt, the
    // next look-up rebuilds from the rows.
    links.afterDelete = [this](qint64 key, const PhotoPersonRow& row) {
        if (m_linksIndexed)
            m_linksByPhoto[row.OrderPhotos].removeOne(key);
        if (m_currentLink == key)
            m_currentLink.reset();
        if (row.OrderPhotos == m_shownPhoto)
            notifyLinks();
    };
}

void PeopleRegister::removeHooks()
{
    m_catalogue.people().hooks() = {};
    m_catalogue.photosPeople().hooks() = {};
}

void PeopleRegister::tablesReplaced()
{
    m_namesIndexed = false;
    m_linksIndexed = false;
    m_pending.reset();
    m_currentLink.reset();
    notifyEntries();
    notifyLinks();
}

// The flag stays set until the queued call runs, so a hundred deletions give one entriesChanged.
// It is cleared before the emit, so changes made by slots queue a new signal. With `this` as
// context, Qt drops the queued call if the register is destroyed first.
void PeopleRegister::notifyEntries()
{
    // Emptying a table deletes row by row; the windows read it again once.
    if (std::exchange(m_notifyEntriesQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_notifyEntriesQueued = false;
        emit entriesChanged();
    }, Qt::QueuedConnection);
}

void PeopleRegister::notifyLinks()
{
    if (std::exchange(m_notifyLinksQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_notifyLinksQueued = false;
        emit linksChanged();
    }, Qt::QueuedConnection);
}

// ---- Entries ----

void PeopleRegister::indexNames() const
{
    if (m_namesIndexed)
        return;
    m_entryByName.clear();
    for (const auto& entry : m_catalogue.people().rows())
        m_entryByName.insert(entry.row.Name, entry.key); // rows come in key order: the first keeps its name
    m_namesIndexed = true;
}

std::optional<qint64> PeopleRegister::findByName(const QString& name) const
{
    indexNames();
    // A file written elsewhere may hold one name twice; the lower number answers.
    const auto it = m_entryByName.constFind(name);
    if (it == m_entryByName.cend())
        return std::nullopt;
    // A key whose row is gone means the index is stale; it is rebuilt from the rows and the name
    // is asked once more.
    if (!m_catalogue.people().find(*it)) {
        m_namesIndexed = false;
        return findByName(name);
    }
    return *it;
}

std::optional<qint64> PeopleRegister::currentEntry() const
{
    return m_catalogue.people().currentKey();
}

bool PeopleRegister::goToEntry(qint64 number)
{
    // A refused post moves the register to the name's holder, but goToKey then moves on to
    // `number` all the same.
    postEntry();
    return m_catalogue.people().goToKey(number);
}

const PersonRow* PeopleRegister::shownEntry() const
{
    // The pointer into the pending edit stays valid only until the edit is posted, cancelled or
    // replaced.
    if (m_pending)
        return &m_pending->row;
    return m_catalogue.people().current();
}

void PeopleRegister::insertEntry()
{
    postEntry();
    PersonRow row;
    row.Tipo = m_newRecordType;
    // The new row lives only in m_pending; the table sees it when postEntry appends it.
    m_pending = Pending{std::nullopt, row};
    notifyEntries();
}

void PeopleRegister::editEntry(const std::function<void(PersonRow&)>& change)
{
    // The first change copies the current row with its key; with no current entry the change is
    // discarded.
    if (!m_pending) {
        const std::optional<qint64> key = currentEntry();
        const PersonRow* row = m_catalogue.people().current();
        if (!key || !row)
            return;
        m_pending = Pending{key, *row};
    }
    change(m_pending->row);
    notifyEntries();
}

bool PeopleRegister::postEntry()
{
    if (!m_pending)
        return true;
    // The edit leaves m_pending before the post, so the hooks and scrolls it causes see no pending
    // edit, and a refused post drops it rather than keeping it.
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    if (!pending.key) {
        bool added = false;
        appendEntry(pending.row, &added);
        notifyEntries();
        return added;
    }
    const bool posted = bool(m_catalogue.people().update(*pending.key, pending.row));
    notifyEntries();
    return posted;
}

void PeopleRegister::cancelEntry()
{
    if (m_pending) {
        m_pending.reset();
        notifyEntries();
    }
}

// On success the register moves to the new row; on a refusal, postError has already moved it to
// the holder.
std::optional<qint64> PeopleRegister::appendEntry(const PersonRow& entry, bool* added)
{
    if (added)
        *added = false;
    const Result<qint64> key = m_catalogue.people().append(entry);
    if (key) {
        if (added)
            *added = true;
        m_catalogue.people().goToKey(*key);
        return *key;
    }
    // The post-error rule moved the register to the entry that has the name, if any.
    if (const auto holder = findByName(OneLineOfSize(entry.Name, PeopleNameSize)))
        return holder;
    return std::nullopt;
}

ContactImport PeopleRegister::importContact(const QString& name, const QString& email, const QString& type)
{
    postEntry();
    // An address longer than the column becomes empty instead of being cut.
    const QString address = email.size() <= PeopleEmailSize ? OneLineOfSize(email, PeopleEmailSize) : QString();
    const QString kept = OneLineOfSize(name, PeopleNameSize);
    if (const std::optional<qint64> holder = findByName(kept)) {
        auto& people = m_catalogue.people();
        people.goToKey(*holder);
        const PersonRow* row = people.find(*holder);
        // Example: a contact named "Ana Silva\nWork" keeps "Ana Silva", which differs from the
        // trimmed original, so an "Ana Silva" entry gets no address from it.
        if (!row || !row->Email.isEmpty() || address.isEmpty() || name.trimmed() != kept)
            return ContactImport::Present;
        PersonRow filled = *row;
        filled.Email = address;
        return people.update(*holder, filled) ? ContactImport::AddressFilled : ContactImport::Present;
    }
    PersonRow row;
    // The raw name is stored here; beforePost trims and cuts it.
    row.Name = name;
    row.Tipo = type;
    row.Email = address;
    bool added = false;
    appendEntry(row, &added);
    return added ? ContactImport::Added : ContactImport::Present;
}

Status PeopleRegister::deleteCurrentEntry()
{
    // A new entry being typed is only dropped; an edit of an existing entry is dropped before that
    // entry is deleted.
    if (m_pending && !m_pending->key) {
        cancelEntry();
        return Status::ok();
    }
    m_pending.reset();
    const std::optional<qint64> key = currentEntry();
    if (!key)
        return Status::ok();
    if (Status status = m_catalogue.people().remove(*key); !status)
        return status;
    // Link keys are collected first so that no removal changes the rows being walked. The entry is
    // removed before its links, and the first failed link removal stops the loop with earlier
    // removals done.
    std::vector<qint64> links;
    for (const auto& entry : m_catalogue.photosPeople().rows())
        if (entry.row.OrderPeople == *key)
            links.push_back(entry.key);
    for (const qint64 link : links)
        if (Status status = m_catalogue.photosPeople().remove(link); !status)
            return status;
    return Status::ok();
}

qsizetype PeopleRegister::linkCountOfEntry(qint64 number) const
{
    qsizetype count = 0;
    // A full walk of the link rows, since the links are indexed by photo, not by entry.
    for (const auto& entry : m_catalogue.photosPeople().rows())
        count += entry.row.OrderPeople == number;
    return count;
}

QByteArray PeopleRegister::picture(qint64 number) const
{
    const Result<QByteArray> bytes = m_catalogue.people().blob(number, personPictureColumn);
    return bytes ? *bytes : QByteArray();
}

void PeopleRegister::storePicture(const QByteArray& source, const QString& extension)
{
    // The entry needs its number before its picture can be kept.
    if (!postEntry())
        return;
    const std::optional<qint64> key = currentEntry();
    if (!key)
        return;
    const PreparedPicture prepared = PreparePicture(source, extension.toUpper(), PlaceholderPicture());
    // A source that cannot be read, or that gives no bytes, leaves the blob unchanged.
    if (prepared.sourceRead && !prepared.storeBytes.isEmpty())
        (void)m_catalogue.people().setBlob(*key, personPictureColumn, prepared.storeBytes);
    if (const PersonRow* row = m_catalogue.people().current())
        (void)m_catalogue.people().update(*key, *row);
    notifyEntries();
}

bool PeopleRegister::storePictureFile(const QString& path)
{
    // The 512 MiB limit is checked against the size on disk and again against the bytes read.
    constexpr qint64 LargestPicture = qint64(512) * 1024 * 1024;
    const QFileInfo info(path);
    QFile file(path);
    QByteArray bytes;
    const bool read = info.isFile() && info.size() <= LargestPicture && file.open(QIODevice::ReadOnly)
        && (bytes = file.read(LargestPicture + 1)).size() <= LargestPicture && file.error() == QFileDevice::NoError;
    if (!read) {
        // The pending edit is posted even when the file cannot be read.
        postEntry();
        return false;
    }
    storePicture(bytes, info.suffix().isEmpty() ? QString() : u'.' + info.suffix());
    return true;
}

// ---- Links ----

void PeopleRegister::indexLinks() const
{
    if (m_linksIndexed)
        return;
    m_linksByPhoto.clear();
    // Each photo's list follows the order of the link rows, which shownLinks passes on to the
    // links list.
    for (const auto& entry : m_catalogue.photosPeople().rows())
        m_linksByPhoto[entry.row.OrderPhotos].append(entry.key);
    m_linksIndexed = true;
}

QList<qint64> PeopleRegister::linksOfPhoto(qint32 photo) const
{
    indexLinks();
    return m_linksByPhoto.value(photo);
}

QList<qint64> PeopleRegister::shownLinks() const
{
    return linksOfPhoto(m_shownPhoto);
}

std::optional<qint64> PeopleRegister::findLink(qint32 photo, qint32 entry) const
{
    // Only the links of `photo` are walked, not the whole link table.
    for (qint64 key : linksOfPhoto(photo))
        if (const PhotoPersonRow* row = m_catalogue.photosPeople().find(key); row && row->OrderPeople == entry)
            return key;
    return std::nullopt;
}

const PhotoPersonRow* PeopleRegister::link(qint64 key) const
{
    return m_catalogue.photosPeople().find(key);
}

QString PeopleRegister::linkedName(const PhotoPersonRow& link) const
{
    const PersonRow* entry = m_catalogue.people().find(link.OrderPeople);
    return entry ? entry->Name : QString();
}

void PeopleRegister::followCurrentPhoto()
{
    const PhotoRow* photo = m_catalogue.currentPhoto();
    // 0 stands for no current photo; linkEntryToPhoto refuses photo numbers at or below 0.
    const qint32 number = photo ? photo->Ordem : 0;
    // An unchanged photo keeps the link the list stands on instead of resetting it to the first.
    if (number == m_shownPhoto)
        return;
    m_shownPhoto = number;
    m_currentLink.reset();
    const QList<qint64> keys = shownLinks();
    if (!keys.isEmpty())
        m_currentLink = keys.first();
    notifyLinks();
}

std::optional<qint64> PeopleRegister::LinkEntryToPhoto(const QString& name, const QString& type, LinkEntry mode)
{
    const PhotoRow* photo = m_catalogue.currentPhoto();
    std::optional<qint64> key = linkEntryToPhoto(photo ? photo->Ordem : 0, name, type, mode);
    // The current link follows only when the linked photo is the one whose links are shown.
    if (key && photo && photo->Ordem == m_shownPhoto)
        m_currentLink = key;
    return key;
}

std::optional<qint64> PeopleRegister::linkEntryToPhoto(qint32 photo, const QString& name, const QString& type,
                                                        LinkEntry mode, bool* created)
{
    if (created)
        *created = false;
    std::optional<qint64> entry;
    if (mode == LinkEntry::FindOrCreateByName) {
        postEntry();
        const QString entryName = OneLineOfSize(name, PeopleNameSize);
        entry = findByName(entryName);
        if (entry) {
            m_catalogue.people().goToKey(*entry);
        } else {
            PersonRow row;
            row.Name = entryName;
            row.Tipo = type;
            // appendEntry answers the holder's key when the name is refused, so a race with a
            // duplicate still links an existing entry.
            entry = appendEntry(row);
        }
    } else {
        // CurrentEntry mode does not post the pending edit; JoinSelectedToPhoto posts it before
        // calling.
        entry = currentEntry();
    }
    // Without the entry or the photo there is nothing to link: the register's current entry
    // must not stand in for an entry that could not be made.
    if (!entry || photo <= 0 || *entry > std::numeric_limits<qint32>::max())
        return std::nullopt;
    // An existing pair gives back its link, and `created` stays false.
    if (const auto existing = findLink(photo, qint32(*entry)))
        return existing;
    PhotoPersonRow row;
    row.OrderPhotos = photo;
    row.OrderPeople = qint32(*entry);
    row.Order = *entry;
    const Result<qint64> key = m_catalogue.photosPeople().append(row);
    if (!key)
        return std::nullopt;
    if (created)
        *created = true;
    return *key;
}

std::optional<qint64> PeopleRegister::JoinSelectedToPhoto()
{
    postEntry();
    return LinkEntryToPhoto(QString(), QString(), LinkEntry::CurrentEntry);
}

Status PeopleRegister::setLinkComments(qint64 key, const QString& comments)
{
    const PhotoPersonRow* row = link(key);
    if (!row)
        return Status::error(Status::Code::NotFound, QStringLiteral("No link %1").arg(key));
    PhotoPersonRow changed = *row;
    // The beforePost hook trims the comments to one line of at most LinkCommentsSize characters.
    changed.Comments = comments;
    return m_catalogue.photosPeople().update(key, changed);
}

Status PeopleRegister::removeLink(qint64 key)
{
    // The afterDelete hook updates the photo index, clears a current link equal to `key` and
    // notifies when the link belongs to the shown photo.
    return m_catalogue.photosPeople().remove(key);
}

} // namespace telvaris
