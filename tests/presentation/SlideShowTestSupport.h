#pragma once
// A catalogue of solid-coloured photos in a temporary data folder for the slide show tests:
// each photo's reduced copy in the picture store and, for photos larger than the reduced
// copy, its own file on disk. Also a reader that answers the message boxes as they come.

#include "Catalogue.h"
#include "PictureStore.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace telvaris {

inline QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

inline QImage solidPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Colours far apart, so that a region's colour names its photo.
inline QColor photoColour(int index)
{
    static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210), QColor(220, 200, 30),
                                     QColor(160, 40, 170), QColor(30, 190, 190), QColor(240, 120, 20), QColor(90, 90, 90)};
    return colours[index % 8];
}

inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

class SlideCatalogue {
public:
    SlideCatalogue()
    {
        EXPECT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/images")));
        EXPECT_TRUE(QDir().mkpath(sourceFolder()));
        catalogue = std::make_unique<Catalogue>(m_temp.path());
        EXPECT_TRUE(catalogue->OpenMainTables());
    }

    QString sourceFolder() const { return m_temp.path() + QStringLiteral("/sources"); }
    QString folder() const { return m_temp.path(); }

    // A photo of `size`; with `ownFile` its own JPEG is written when it exceeds the reduced
    // copy. Returns its photo number.
    qint32 addPhoto(const QString& name, QSize size, QColor colour, bool ownFile = true)
    {
        const qint64 next = catalogue->photos().lastNumber() + 1;
        PhotoRow photo;
        photo.Extension = QStringLiteral(".jpg");
        photo.Thumbnail = QStringLiteral("F");
        photo.UID = QStringLiteral("UID-%1").arg(next);
        photo.Width = size.width();
        photo.Height = size.height();
        photo.NameOriginal = sourceFolder() + u'/' + name + photo.Extension;
        const QSize reduced = size.scaled(QSize(640, 640).boundedTo(size), Qt::KeepAspectRatio);
        if (ownFile && (size.width() > 640 || size.height() > 640)) {
            QFile file(photo.NameOriginal);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(encodedPicture(solidPicture(size, colour), "JPG"));
        }
        const auto number = catalogue->photos().append(photo);
        EXPECT_TRUE(number);
        PictureStore(catalogue->pictureStore()).write(photo.UID, encodedPicture(solidPicture(reduced, colour), "JPG"));
        EXPECT_TRUE(catalogue->placements().append({0, name, sourceFolder(), qint32(*number)}));
        return qint32(*number);
    }

    // Every placement found, the cursor on the first.
    void search()
    {
        catalogue->RefreshSearchData();
        catalogue->placements().first();
    }

    const PhotoRow& photo(qint32 number) const { return *catalogue->photos().find(number); }

    std::unique_ptr<Catalogue> catalogue;

private:
    QTemporaryDir m_temp;
};

// Answers every message box with OK as it opens and keeps its text.
class MessageReader {
public:
    MessageReader()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        m_poll.start(5);
    }
    QStringList texts;

private:
    QTimer m_poll;
};

} // namespace telvaris
