#pragma once
// Bounds-checked little-endian reads from a byte buffer, for the decoders of our own formats.
// A read past the end yields zero and marks the reader failed. Value type; any thread.

#include <QByteArray>

#include <cstdint>

namespace telvaris {

class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes) : m_data(reinterpret_cast<const uint8_t*>(bytes.constData())), m_size(bytes.size()) {}
    ByteReader(const uint8_t* data, qint64 size) : m_data(data), m_size(size) {}

    qint64 size() const { return m_size; }
    bool failed() const { return m_failed; }
    bool has(qint64 offset, qint64 count) const { return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset; }
    const uint8_t* data() const { return m_data; }

    uint8_t u8(qint64 offset)
    {
        if (!has(offset, 1))
            return fail();
        return m_data[offset];
    }
    uint16_t u16(qint64 offset)
    {
        if (!has(offset, 2))
            return fail();
        return uint16_t(m_data[offset] | m_data[offset + 1] << 8);
    }
    uint32_t u32(qint64 offset)
    {
        if (!has(offset, 4))
            return fail();
        return uint32_t(m_data[offset]) | uint32_t(m_data[offset + 1]) << 8 | uint32_t(m_data[offset + 2]) << 16
            | uint32_t(m_data[offset + 3]) << 24;
    }
    int16_t s16(qint64 offset) { return int16_t(u16(offset)); }
    int32_t s32(qint64 offset) { return int32_t(u32(offset)); }

    // The bytes [offset, offset + count) without copying, or an empty array when out of range.
    QByteArray slice(qint64 offset, qint64 count)
    {
        if (!has(offset, count)) {
            fail();
            return {};
        }
        return QByteArray::fromRawData(reinterpret_cast<const char*>(m_data + offset), count);
    }

private:
    uint8_t fail()
    {
        m_failed = true;
        return 0;
    }

    const uint8_t* m_data;
    qint64 m_size;
    bool m_failed = false;
};

} // namespace telvaris
