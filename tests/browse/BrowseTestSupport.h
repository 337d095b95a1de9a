/*
 * PrintTo overloads let googletest show QString and QStringList values in failure messages, and
 * Photo and Placement build index rows with fixed defaults so a test only states what it varies.
 */
#pragma once
// Small builders shared by the browse tests.

#include "SearchIndex.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// googletest finds PrintTo through argument-dependent lookup, so the overloads must sit in Qt's
// namespace beside the types they print.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QLatin1String(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace telvaris::testing {

// Only the name and UID depend on number; for example Photo(7) gives NameOriginal
// "/pictures/photo7.jpg" and UID "UID-7", with the other fields at the given or default values.
inline PhotoRow Photo(qint32 number, qint32 width = 640, qint32 height = 480, qint32 colorDepth = 24,
                      qint32 bytes = 1000, const QString& extension = QStringLiteral(".jpg"),
                      QDate date = QDate(2004, 5, 1))
{
    PhotoRow photo;
    photo.Ordem = number;
    photo.Extension = extension;
    photo.Date = date;
    photo.Time = QTime(12, 0);
    photo.Thumbnail = QStringLiteral("F");
    photo.NameOriginal = QStringLiteral("/pictures/photo%1%2").arg(number).arg(extension);
    photo.Sizeinbytes = bytes;
    photo.SizeThumbInBytes = 1;
    photo.Width = width;
    photo.Height = height;
    photo.ColorDepth = colorDepth;
    photo.UID = QStringLiteral("UID-%1").arg(number);
    return photo;
}

inline PlacementRow Placement(qint32 order, qint32 photo, const QString& group, const QString& name)
{
    // The row takes name before group, the reverse of this function's parameters.
    return PlacementRow{order, name, group, photo};
}

} // namespace telvaris::testing
