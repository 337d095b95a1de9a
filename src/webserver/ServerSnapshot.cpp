/*
 * Builds the lookups a served snapshot answers from, and serves photo bytes through a bounded
 * memo. The constructor orders placements by Order and UIDs by photo number so that placement()
 * and uidOf() can binary-search. It also lays placements out by group in one flat counting-sort
 * layout that placementsIn() slices. thumbnailJpeg() and storedCopy() both go through
 * remembered(), which keeps bytes by kind and photo number under m_memoMutex. Nothing else changes
 * after construction.
 */
#include "ServerSnapshot.h"

#include "codecs/JpegEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <numeric>

namespace telvaris {

namespace {

// Once the memo holds this many bytes, new results are still returned but no longer kept.
constexpr qsizetype MemoLimitBytes = 64 * 1024 * 1024;
constexpr qint64 StoredCopyLimitBytes = 64 * 1024 * 1024;
// A thumbnail is 50 x 50; anything far larger in the blob is not one of ours.
constexpr int ThumbnailSideLimit = 1024;

} // namespace

ServerSnapshot::ServerSnapshot(Contents contents)
    : m_folders(std::move(contents.folders)),
      m_photoUids(std::move(contents.photoUids)),
      m_pictureStore(std::move(contents.pictureStore)),
      m_thumbnails(std::move(contents.thumbnails)),
      m_texts(std::move(contents.texts))
{
    // The catalogue hands its rows over in number order already; only other callers pay for a sort.
    const auto byOrder = [&](size_t a, size_t b) { return contents.placements[a].Order < contents.placements[b].Order; };
    // The code sorts indexes rather than placements, so each placement still finds its Group entry
    // at its original index. stable_sort keeps equal Orders in the order given.
    std::vector<size_t> order(contents.placements.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (!std::is_sorted(order.begin(), order.end(), byOrder))
        std::stable_sort(order.begin(), order.end(), byOrder);
    // std::sort on pairs orders by number and then by UID, so uidOf() finds the lowest UID among
    // duplicate numbers.
    if (!std::is_sorted(m_photoUids.begin(), m_photoUids.end()))
        std::sort(m_photoUids.begin(), m_photoUids.end());

    // Counting sort by group: each distinct Group gets an id in order of first appearance and a
    // member count. groupOf records each placement's id by its new position.
    std::vector<qint32> groupOf;
    groupOf.reserve(order.size());
    m_placements.reserve(order.size());
    std::vector<qint32> counts;
    for (size_t source : order) {
        m_placements.push_back(std::move(contents.placements[source]));
        // A placement without a Group entry joins the group of the empty string.
        const QString group = source < contents.placementGroups.size() ? contents.placementGroups[source] : QString();
        auto it = m_groupIds.constFind(group);
        if (it == m_groupIds.cend()) {
            it = m_groupIds.insert(group, qint32(counts.size()));
            counts.push_back(0);
        }
        ++counts[size_t(*it)];
        groupOf.push_back(*it);
    }
    // Prefix sums of the counts: counts {2,1} give {0,2,3}. Group 0 is then m_members[0..2) and
    // group 1 is [2..3).
    m_groupStart.assign(counts.size() + 1, 0);
    for (size_t id = 0; id < counts.size(); ++id)
        m_groupStart[id + 1] = m_groupStart[id] + counts[id];
    m_members.resize(groupOf.size());
    // next[id] is the next free slot of group id. Filling in ascending index order keeps each
    // group's members ascending, so groupOf {0,1,0} gives m_members {0,2,1}.
    std::vector<qint32> next(m_groupStart.begin(), m_groupStart.end() - 1);
    for (size_t index = 0; index < groupOf.size(); ++index)
        m_members[size_t(next[size_t(groupOf[index])]++)] = qint32(index);
}

// Binary search over placements sorted by Order. With duplicate Orders it returns the first.
const ServerPlacement* ServerSnapshot::placement(qint32 order) const
{
    const auto it = std::lower_bound(m_placements.begin(), m_placements.end(), order,
                                     [](const ServerPlacement& p, qint32 value) { return p.Order < value; });
    return it != m_placements.end() && it->Order == order ? &*it : nullptr;
}

std::vector<const ServerPlacement*> ServerSnapshot::placementsIn(const QString& group) const
{
    std::vector<const ServerPlacement*> found;
    const auto it = m_groupIds.constFind(group);
    if (it == m_groupIds.cend())
        return found;
    // Only an exact Group key matches. An unknown group returns an empty list.
    const qint32 begin = m_groupStart[size_t(*it)];
    const qint32 end = m_groupStart[size_t(*it) + 1];
    found.reserve(size_t(end - begin));
    for (qint32 i = begin; i < end; ++i)
        found.push_back(&m_placements[size_t(m_members[size_t(i)])]);
    return found;
}

QString ServerSnapshot::uidOf(qint32 photoNumber) const
{
    const auto it = std::lower_bound(m_photoUids.begin(), m_photoUids.end(), photoNumber,
                                     [](const std::pair<qint32, QString>& entry, qint32 value) { return entry.first < value; });
    return it != m_photoUids.end() && it->first == photoNumber ? it->second : QString();
}

QByteArray ServerSnapshot::remembered(Kind kind, qint32 photoNumber, const std::function<QByteArray()>& make) const
{
    // Kind fills the high 32 bits and the number's bit pattern the low 32, so a thumbnail and a
    // stored copy of photo 7 never share a key. The quint32 cast stops a negative number from
    // sign-extending over the kind bits.
    const qint64 key = (qint64(kind) << 32) | quint32(photoNumber);
    {
        std::lock_guard lock(m_memoMutex);
        const auto it = m_memo.constFind(key);
        if (it != m_memo.cend())
            return *it;
    }
    // make() runs without the lock, so two threads may build the same bytes at once. The
    // contains() check below keeps only the first.
    const QByteArray bytes = make();
    // Empty results are not remembered, so a missing picture is looked for again on each request.
    if (bytes.isEmpty())
        return {};
    std::lock_guard lock(m_memoMutex);
    // Entries are only ever added, never removed, so the limit caps the memo's total size.
    if (m_memoBytes + bytes.size() <= MemoLimitBytes && !m_memo.contains(key)) {
        m_memo.insert(key, bytes);
        m_memoBytes += bytes.size();
    }
    return bytes;
}

QByteArray ServerSnapshot::thumbnailJpeg(qint32 photoNumber) const
{
    return remembered(Kind::Thumbnail, photoNumber, [&] {
        return m_thumbnails ? thumbnailBmpToJpeg(m_thumbnails->thumbnailBmp(photoNumber)) : QByteArray();
    });
}

QByteArray ServerSnapshot::storedCopy(qint32 photoNumber) const
{
    return remembered(Kind::StoredCopy, photoNumber, [&]() -> QByteArray {
        // The UID names a file in the store; anything that could lead out of it is refused.
        const QString uid = uidOf(photoNumber);
        // The UID becomes one file name inside the store. ".", "..", and any slash or backslash
        // are refused, as is an unset store.
        if (uid.isEmpty() || uid == QLatin1String(".") || uid == QLatin1String("..") || uid.contains(u'/')
            || uid.contains(u'\\') || m_pictureStore.isEmpty())
            return {};
        QFile file(m_pictureStore + u'/' + uid);
        // A file that cannot be opened, or is over 64 MiB, gives empty bytes, and empty bytes are
        // not remembered.
        if (!file.open(QIODevice::ReadOnly) || file.size() > StoredCopyLimitBytes)
            return {};
        return file.readAll();
    });
}

QByteArray thumbnailBmpToJpeg(const QByteArray& bmp)
{
    if (bmp.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bmp);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    // The size is checked before read() decodes any pixels, so an oversized or unreadable bitmap
    // is refused early.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ThumbnailSideLimit || size.height() > ThumbnailSideLimit)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return encodeBaselineJpeg(image, ThumbnailJpegQuality);
}

} // namespace telvaris
