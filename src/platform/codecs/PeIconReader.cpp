/*
 * Finds the icons inside a PE program and decodes them. The constructor follows the headers to the
 * section table and the resource directory. It walks the resource tree's type, name and language
 * levels, keeping icon groups in order and single icon images by id, as offsets into the program's
 * bytes. icon() reads one group's directory, ranks its images, and decodes the first suitable one,
 * from PNG or from a DIB wrapped as a one-image ICO for Qt. IconBitmapFromFile lays every
 * decodable group side by side.
 */
#include "PeIconReader.h"

#include "ByteReader.h"
#include "PictureLimits.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace telvaris {

namespace {

constexpr quint32 kRtIcon = 3;
constexpr quint32 kRtGroupIcon = 14;
// The high bit of a directory entry's name or target; the remaining bits are an id or an offset.
constexpr quint32 kSubdirectory = 0x80000000;
constexpr int kMaxSections = 96;
// Bounds the walk of a resource tree whose directories point at each other many times over.
constexpr int kMaxResourceEntries = 100000;
// Icon images are at most 256 pixels wide; anything much larger is not an icon.
constexpr int kMaxIconImageSide = 1024;
// More groups than fit side by side in one picture, and more images per group than any real
// icon has, would only cost time.
constexpr int kMaxGroups = 2048;
constexpr int kMaxImagesPerGroup = 64;

struct DirectoryEntry {
    quint32 name = 0;   // an id, or kSubdirectory set for a named entry
    quint32 target = 0; // kSubdirectory set: a directory; else a data entry; both from the tree's root
};

// Reads the directories of one resource tree, with offsets taken from its root. A single budget
// shared by every call limits the total number of entries read from this tree.
class ResourceTree {
public:
    ResourceTree(ByteReader& reader, qint64 root) : m_reader(reader), m_root(root) {}

    // A directory is a 16-byte header whose named and id entry counts sit at 12 and 14, followed
    // by 8-byte entries. A directory that does not fit in the file gives an empty list.
    QList<DirectoryEntry> directory(quint32 offset)
    {
        QList<DirectoryEntry> entries;
        const qint64 at = m_root + (offset & ~kSubdirectory);
        if (!m_reader.has(at, 16))
            return entries;
        const int count = m_reader.u16(at + 12) + m_reader.u16(at + 14);
        // Once the budget is spent, every later directory comes back empty or truncated, which
        // ends the walk of a looping tree.
        for (int i = 0; i < count && m_budget > 0; ++i, --m_budget) {
            const qint64 entry = at + 16 + 8 * qint64(i);
            if (!m_reader.has(entry, 8))
                break;
            entries.append({m_reader.u32(entry), m_reader.u32(entry + 4)});
        }
        return entries;
    }

    // The first language's data entry below a name entry: its RVA and size.
    bool firstData(quint32 nameTarget, quint32* rva, quint32* size)
    {
        // The name level must point to a language directory; a name that points straight at data
        // gives nothing.
        if (!(nameTarget & kSubdirectory))
            return false;
        for (const DirectoryEntry& language : directory(nameTarget)) {
            if (language.target & kSubdirectory)
                continue;
            // A data entry holds the RVA at 0 and the size at 4 and is 16 bytes long; the RVA
            // still has to be mapped to a file offset by rvaToFile.
            const qint64 at = m_root + language.target;
            if (!m_reader.has(at, 16))
                return false;
            *rva = m_reader.u32(at);
            *size = m_reader.u32(at + 4);
            return true;
        }
        return false;
    }

private:
    ByteReader& m_reader;
    qint64 m_root;
    int m_budget = kMaxResourceEntries;
};

// Reads the bytes only as ICO, because detection by content is turned off.
QImage readIcoImage(const QByteArray& ico)
{
    QBuffer buffer;
    buffer.setData(ico);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

// readResources leaves m_error set when the file is not a usable program. An empty error with no
// groups means the program has no icons.
PeIconReader::PeIconReader(QByteArray program) : m_program(std::move(program))
{
    readResources();
    if (m_error.isEmpty() && m_groups.isEmpty())
        m_error = QStringLiteral("The program has no icons");
}

void PeIconReader::readResources()
{
    ByteReader reader(m_program);
    if (reader.u16(0) != 0x5A4D) {
        m_error = QStringLiteral("Not a Windows program");
        return;
    }
    // Offset 0x3C holds the position of the PE signature. The 24 bytes checked cover the signature
    // and the file header that follows it.
    const qint64 pe = reader.u32(0x3C);
    if (!reader.has(pe, 24) || reader.u32(pe) != 0x00004550) {
        m_error = QStringLiteral("Not a Windows program (no PE header)");
        return;
    }
    // The section count is capped so that a corrupt count cannot make the table walk long.
    const int sectionCount = std::min<int>(reader.u16(pe + 6), kMaxSections);
    const qint64 optional = pe + 24;
    const qint64 optionalSize = reader.u16(pe + 20);
    qint64 directoryCountAt = 0;
    // The two optional header kinds keep their directory count at different offsets, 92 or 108.
    // Any other value ends the parse.
    switch (reader.u16(optional)) {
    case 0x10b: directoryCountAt = optional + 92; break;
    case 0x20b: directoryCountAt = optional + 108; break;
    default: m_error = QStringLiteral("Unknown PE optional header"); return;
    }
    const qint64 directories = directoryCountAt + 4;
    // The resource directory is the third entry, and it must lie inside the optional header.
    if (reader.u32(directoryCountAt) < 3 || directories + 24 > optional + optionalSize) {
        m_error = QStringLiteral("The program has no resources");
        return;
    }
    const quint32 resourceRva = reader.u32(directories + 16);
    for (int i = 0; i < sectionCount; ++i) {
        // Section headers are 40 bytes each and start where the optional header ends. The four
        // fields read are stored in the order Section declares them.
        const qint64 at = optional + optionalSize + 40 * qint64(i);
        if (!reader.has(at, 40))
            break;
        m_sections.append({reader.u32(at + 12), reader.u32(at + 8), reader.u32(at + 16), reader.u32(at + 20)});
    }
    Blob root;
    if (reader.failed() || resourceRva == 0 || !rvaToFile(resourceRva, 16, &root)) {
        m_error = QStringLiteral("The program has no resources");
        return;
    }

    ResourceTree tree(reader, root.offset);
    // Only the icon and icon group types are walked, and both must be directories.
    for (const DirectoryEntry& type : tree.directory(0)) {
        if (type.name != kRtIcon && type.name != kRtGroupIcon)
            continue;
        if (!(type.target & kSubdirectory))
            continue;
        for (const DirectoryEntry& name : tree.directory(type.target)) {
            quint32 rva = 0, size = 0;
            Blob blob;
            if (!tree.firstData(name.target, &rva, &size) || !rvaToFile(rva, size, &blob))
                continue;
            // Groups keep resource order up to kMaxGroups. Icon images are keyed by the low 16
            // bits of their id, the first one wins, and named images are skipped because groups
            // refer to images by id.
            if (type.name == kRtGroupIcon) {
                if (m_groups.size() < kMaxGroups)
                    m_groups.append(blob);
            } else if (!(name.name & kSubdirectory) && !m_icons.contains(int(name.name & 0xffff))) {
                m_icons.insert(int(name.name & 0xffff), blob);
            }
        }
    }
}

// Maps an RVA to a file offset through the first section that contains it. For example, a section
// at RVA 0x2000 with raw offset 0x600 maps 0x2010 to 0x610. A blob reaching past the end of the
// file gives false, and no other section is tried.
bool PeIconReader::rvaToFile(quint32 rva, quint32 size, Blob* blob) const
{
    for (const Section& section : m_sections) {
        // The larger of the two sizes is used, so a section whose virtual size is 0 still matches.
        const quint32 span = std::max(section.virtualSize, section.rawSize);
        if (rva < section.virtualAddress || rva - section.virtualAddress >= span)
            continue;
        const qint64 offset = qint64(section.rawOffset) + (rva - section.virtualAddress);
        if (offset < 0 || offset > m_program.size() || qint64(size) > m_program.size() - offset)
            return false;
        *blob = {offset, size};
        return true;
    }
    return false;
}

QImage PeIconReader::icon(int index) const
{
    if (index < 0 || index >= m_groups.size())
        return {};
    const Blob group = m_groups.at(index);
    // The reader covers only the group's bytes, so the offsets below are relative to the group.
    ByteReader reader(reinterpret_cast<const uint8_t*>(m_program.constData()) + group.offset, group.size);
    // A group starts with a 6-byte header whose image count is at 4, followed by 14-byte entries.
    const int count = std::min<int>(reader.u16(4), kMaxImagesPerGroup);
    struct Candidate {
        int id, width, height, bits;
    };
    QList<Candidate> candidates;
    for (int i = 0; i < count; ++i) {
        const qint64 at = 6 + 14 * qint64(i);
        if (!reader.has(at, 14))
            break;
        // A width or height byte of 0 means 256. The bit count is at 6 and the image id is at 12.
        const int width = reader.u8(at) ? reader.u8(at) : 256;
        const int height = reader.u8(at + 1) ? reader.u8(at + 1) : 256;
        candidates.append({reader.u16(at + 12), width, height, reader.u16(at + 6)});
    }
    // Nearest to the shell's icon size first, then the most colours, then resource order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Distance is measured over both sides. For example, 48 x 48 and 16 x 16 both score 32 and
        // then compete on bit count.
        const int distanceA = std::abs(a.width - kIconSide) + std::abs(a.height - kIconSide);
        const int distanceB = std::abs(b.width - kIconSide) + std::abs(b.height - kIconSide);
        if (distanceA != distanceB)
            return distanceA < distanceB;
        return a.bits > b.bits;
    });
    // Candidates whose id has no image, or whose image does not decode, are skipped, so the next
    // best candidate is tried.
    for (const Candidate& candidate : candidates) {
        const auto found = m_icons.constFind(candidate.id);
        if (found == m_icons.cend())
            continue;
        QImage image = decodeIconImage(*found);
        if (image.isNull())
            continue;
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.size() != QSize(kIconSide, kIconSide))
            image = image.scaled(kIconSide, kIconSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return {};
}

QImage PeIconReader::decodeIconImage(Blob data) const
{
    const QByteArray bytes = m_program.mid(data.offset, data.size);
    ByteReader reader(bytes);
    // The PNG's declared size is checked against kMaxIconImageSide before Qt allocates any pixels.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        // PNG stores its size big-endian in the IHDR chunk.
        auto bigEndian = [&](qint64 at) { return quint32(reader.u8(at)) << 24 | reader.u8(at + 1) << 16 | reader.u8(at + 2) << 8 | reader.u8(at + 3); };
        const quint32 width = bigEndian(16), height = bigEndian(20);
        if (reader.failed() || width == 0 || height == 0 || width > kMaxIconImageSide || height > kMaxIconImageSide)
            return {};
        return QImage::fromData(bytes, "PNG");
    }
    // A DIB: the height counts the colour image and the transparency mask.
    const quint32 headerSize = reader.u32(0);
    const qint64 width = reader.s32(4);
    // For example, a 32 x 32 icon declares a height of 64, which gives 32 here. The absolute value
    // covers a negative height.
    const qint64 height = std::abs(qint64(reader.s32(8))) / 2;
    const int bits = reader.u16(14);
    if (reader.failed() || headerSize < 40 || width <= 0 || height <= 0 || width > kMaxIconImageSide
        || height > kMaxIconImageSide)
        return {};
    // Wrapped into a one-image .ICO file for Qt's icon reader.
    QByteArray ico;
    ico.reserve(22 + bytes.size());
    auto put16 = [&](int value) { ico.append(char(value & 0xff)).append(char((value >> 8) & 0xff)); };
    auto put32 = [&](quint32 value) { put16(int(value & 0xffff)); put16(int(value >> 16)); };
    // The ICO header is reserved 0, type 1 and one image. The 16-byte entry that follows puts the
    // image data at offset 22, which is 6 plus 16.
    put16(0);
    put16(1);
    put16(1);
    // ICO stores 256 as 0. The colour count and reserved bytes are 0.
    ico.append(char(width >= 256 ? 0 : width)).append(char(height >= 256 ? 0 : height)).append('\0').append('\0');
    put16(1);
    put16(bits);
    put32(quint32(bytes.size()));
    put32(22);
    ico.append(bytes);
    return readIcoImage(ico);
}

// Every group is taken as the reader's 32 x 32 icon, so for example three decodable groups give a
// 96 x 32 sheet.
QImage IconBitmapFromFile(const QByteArray& program, QString* error)
{
    const PeIconReader reader(program);
    QList<QImage> icons;
    qint64 width = 0;
    int height = 0;
    for (int i = 0; i < reader.count(); ++i) {
        QImage icon = reader.icon(i);
        if (icon.isNull())
            continue;
        width += icon.width();
        height = std::max(height, icon.height());
        // The width is added before the check, so the icon that would pass kMaxPictureSide is not
        // kept, and no later icons are tried.
        if (width > kMaxPictureSide)
            break;
        icons.append(std::move(icon));
    }
    if (icons.isEmpty()) {
        // With no groups at all, the reader's own reason is reported. Otherwise the groups exist
        // but none of them decoded.
        if (error)
            *error = reader.count() == 0 ? reader.error() : QStringLiteral("No icon of the program can be decoded");
        return {};
    }
    if (!pictureSizeAllowed(width, height)) {
        if (error)
            *error = QStringLiteral("Too many icons for one picture");
        return {};
    }
    QImage sheet(int(width), height, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (const QImage& icon : icons) {
        painter.drawImage(x, 0, icon);
        x += icon.width();
    }
    return sheet;
}

} // namespace telvaris
