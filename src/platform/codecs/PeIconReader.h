#pragma once
// Our own reader of the icons in a Windows program (.EXE, PE format): the icon groups of its
// resources, each taken at 32 x 32 as the shell shows it. Value type over the file's bytes;
// any thread, several at once.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

namespace telvaris {

class PeIconReader {
public:
    inline static constexpr int kIconSide = 32;

    explicit PeIconReader(QByteArray program);

    // The number of icon groups (RT_GROUP_ICON resources), in resource order; 0 when the file is
    // not a program or has none (then error() says why).
    int count() const { return int(m_groups.size()); }
    // Icon group `index` as a 32 x 32 ARGB picture: its image closest to 32 x 32 with the most
    // colours, scaled when it has no 32 x 32 image. Null when that image cannot be decoded.
    QImage icon(int index) const;
    const QString& error() const { return m_error; }

private:
    struct Blob {
        qint64 offset = 0;
        qint64 size = 0;
    };

    void readResources();
    bool rvaToFile(quint32 rva, quint32 size, Blob* blob) const;
    QImage decodeIconImage(Blob data) const;

    QByteArray m_program;
    QList<Blob> m_groups;        // RT_GROUP_ICON data, in resource order
    QHash<int, Blob> m_icons;    // RT_ICON data by resource id
    struct Section {
        quint32 virtualAddress = 0;
        quint32 virtualSize = 0;
        quint32 rawSize = 0;
        quint32 rawOffset = 0;
    };
    QList<Section> m_sections;
    QString m_error;
};

// The program's icons side by side from left to right, on white: width the sum of the icon
// widths, height the tallest. Null (with `error`) when the program has no icon that decodes.
QImage IconBitmapFromFile(const QByteArray& program, QString* error = nullptr);

} // namespace telvaris
