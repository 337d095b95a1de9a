#include "ServerSnapshot.h"

#include "codecs/JpegEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <numeric>

namespace telvaris {

namespace {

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
    std::vector<size_t> order(contents.placements.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return contents.placements[a].Order < contents.placements[b].Order; });
    m_placements.reserve(order.size());
    for (size_t source : order) {
        const auto index = qint32(m_placements.size());
        m_placements.push_back(std::move(contents.placements[source]));
        if (source < contents.placementGroups.size())
            m_groupMembers[contents.placementGroups[source]].push_back(index);
    }
}

const ServerPlacement* ServerSnapshot::placement(qint32 order) const
{
    const auto it = std::lower_bound(m_placements.begin(), m_placements.end(), order,
                                     [](const ServerPlacement& p, qint32 value) { return p.Order < value; });
    return it != m_placements.end() && it->Order == order ? &*it : nullptr;
}

std::vector<const ServerPlacement*> ServerSnapshot::placementsIn(const QString& group) const
{
    std::vector<const ServerPlacement*> found;
    const auto it = m_groupMembers.constFind(group);
    if (it == m_groupMembers.cend())
        return found;
    found.reserve(it->size());
    for (qint32 index : *it)
        found.push_back(&m_placements[size_t(index)]);
    return found;
}

QString ServerSnapshot::uidOf(qint32 photoNumber) const
{
    return m_photoUids.value(photoNumber);
}

QByteArray ServerSnapshot::remembered(Kind kind, qint32 photoNumber, const std::function<QByteArray()>& make) const
{
    const qint64 key = (qint64(kind) << 32) | quint32(photoNumber);
    {
        std::lock_guard lock(m_memoMutex);
        const auto it = m_memo.constFind(key);
        if (it != m_memo.cend())
            return *it;
    }
    const QByteArray bytes = make();
    if (bytes.isEmpty())
        return {};
    std::lock_guard lock(m_memoMutex);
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
        if (uid.isEmpty() || uid == QLatin1String(".") || uid == QLatin1String("..") || uid.contains(u'/')
            || uid.contains(u'\\') || m_pictureStore.isEmpty())
            return {};
        QFile file(m_pictureStore + u'/' + uid);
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
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ThumbnailSideLimit || size.height() > ThumbnailSideLimit)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return encodeBaselineJpeg(image, ThumbnailJpegQuality);
}

} // namespace telvaris
