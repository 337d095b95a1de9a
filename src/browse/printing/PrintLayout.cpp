/*
 * Reads the key = value layout files that describe a photo sheet, maps the four sheet buttons to
 * their file names, and turns the print range choice into result positions. parsePrintLayout
 * checks every line as it goes and stops at the first fault, with a message that names the line.
 * After the last line it requires columns and rows and checks that the cells still leave room.
 * readPrintLayout wraps it for a file and puts the path in front of any message.
 */
#include "PrintLayout.h"

#include <QFile>
#include <QRegularExpression>
#include <QSizeF>

namespace telvaris {

namespace {

// Caption names are matched exactly, case included, against this list; captionText in the report
// handles the same six names.
const QStringList knownCaptions = {QStringLiteral("Name"), QStringLiteral("Group"), QStringLiteral("NameOriginal"),
                                   QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Size")};

} // namespace

QString layoutFileName(SheetLayout layout)
{
    switch (layout) {
    case SheetLayout::Sheet4x7: return QStringLiteral("ReportPhotoTelvaris4x7.rav");
    case SheetLayout::Sheet2x3: return QStringLiteral("ReportPhotoTelvaris2x3.rav");
    case SheetLayout::Sheet2x2: return QStringLiteral("ReportPhotoTelvaris2x2.rav");
    case SheetLayout::Sheet1x1: return QStringLiteral("ReportPhotoTelvaris1x1.rav");
    }
    return {};
}

std::optional<SheetLayout> sheetLayoutNamed(const QString& name)
{
    // The name is trimmed, lower-cased and put into the file name pattern, so " 4X7" finds
    // Sheet4x7. Any name that is not one of the four gives nullopt.
    for (SheetLayout layout : {SheetLayout::Sheet4x7, SheetLayout::Sheet2x3, SheetLayout::Sheet2x2, SheetLayout::Sheet1x1})
        if (layoutFileName(layout) == QStringLiteral("ReportPhotoTelvaris%1.rav").arg(name.trimmed().toLower()))
            return layout;
    return std::nullopt;
}

LayoutRead parsePrintLayout(const QByteArray& text)
{
    PrintLayout layout;
    QStringList seen;
    const QList<QByteArray> lines = text.split('\n');
    // Messages count lines from 1. Blank lines and # lines are skipped but still counted.
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = QString::fromUtf8(lines[index]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fail = [&](const QString& why) {
            return LayoutRead{std::nullopt, QStringLiteral("line %1: %2").arg(index + 1).arg(why)};
        };
        // Only the first "=" splits the line, so a value may itself contain one.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return fail(QStringLiteral("no \"=\""));
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys are compared lower-cased, so "Rows" and "rows" count as the same setting given
        // twice.
        if (seen.contains(key))
            return fail(QStringLiteral("\"%1\" given twice").arg(key));
        seen.append(key);
        bool ok = true;
        if (key == QLatin1String("page")) {
            const QString page = value.toLower();
            if (page == QLatin1String("a4"))
                layout.pageSize = QPageSize(QPageSize::A4);
            else if (page == QLatin1String("a5"))
                layout.pageSize = QPageSize(QPageSize::A5);
            else if (page == QLatin1String("letter"))
                layout.pageSize = QPageSize(QPageSize::Letter);
            else if (page == QLatin1String("legal"))
                layout.pageSize = QPageSize(QPageSize::Legal);
            else
                return fail(QStringLiteral("unknown page size \"%1\"").arg(value));
        } else if (key == QLatin1String("orientation")) {
            if (value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
                layout.orientation = QPageLayout::Portrait;
            else if (value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
                layout.orientation = QPageLayout::Landscape;
            else
                return fail(QStringLiteral("unknown orientation \"%1\"").arg(value));
        } else if (key == QLatin1String("margins")) {
            // Any run of spaces or tabs separates the four margins, given as left, top, right,
            // bottom.
            const QStringList parts = value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (parts.size() != 4)
                return fail(QStringLiteral("margins need four numbers"));
            double m[4];
            for (int i = 0; i < 4 && ok; ++i) {
                m[i] = parts[i].toDouble(&ok);
                // The loop stops at the first number that fails to read or falls outside 0 to 100.
                ok = ok && m[i] >= 0 && m[i] <= 100;
            }
            if (!ok)
                return fail(QStringLiteral("margins are millimetres from 0 to 100"));
            layout.margins = QMarginsF(m[0], m[1], m[2], m[3]);
        } else if (key == QLatin1String("columns") || key == QLatin1String("rows")) {
            const int number = value.toInt(&ok);
            if (!ok || number < 1 || number > 20)
                return fail(QStringLiteral("%1 must be a whole number from 1 to 20").arg(key));
            (key == QLatin1String("columns") ? layout.columns : layout.rows) = number;
        } else if (key == QLatin1String("gap")) {
            layout.gap = value.toDouble(&ok);
            if (!ok || layout.gap < 0 || layout.gap > 50)
                return fail(QStringLiteral("gap is millimetres from 0 to 50"));
        } else if (key == QLatin1String("captions")) {
            // An empty value leaves no captions at all, and empty parts between commas are
            // dropped.
            layout.captions.clear();
            for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
                const QString caption = part.trimmed();
                if (!knownCaptions.contains(caption))
                    return fail(QStringLiteral("unknown caption \"%1\"").arg(caption));
                layout.captions.append(caption);
            }
        } else if (key == QLatin1String("caption-size")) {
            layout.captionSize = value.toDouble(&ok);
            if (!ok || layout.captionSize < 4 || layout.captionSize > 36)
                return fail(QStringLiteral("caption-size is points from 4 to 36"));
        } else {
            return fail(QStringLiteral("unknown setting \"%1\"").arg(key));
        }
    }
    // Other settings keep their defaults when absent, but the grid shape must be given.
    for (const char* required : {"columns", "rows"})
        if (!seen.contains(QLatin1String(required)))
            return {std::nullopt, QStringLiteral("\"%1\" is missing").arg(QLatin1String(required))};
    // The cells must keep some room once margins and gaps are taken off.
    const QSizeF page = layout.pageSize.size(QPageSize::Millimeter);
    // Example: A4 portrait is 210 by 297 mm. With 10 mm margins, a 3 mm gap and 4 columns, 210 -
    // 20 - 9 = 181 mm leaves 45.25 mm per cell, well above the 5 mm floor.
    const QSizeF turned = layout.orientation == QPageLayout::Landscape ? page.transposed() : page;
    const double width = turned.width() - layout.margins.left() - layout.margins.right() - layout.gap * (layout.columns - 1);
    const double height = turned.height() - layout.margins.top() - layout.margins.bottom() - layout.gap * (layout.rows - 1);
    if (width / layout.columns < 5 || height / layout.rows < 5)
        return {std::nullopt, QStringLiteral("the cells leave no room for pictures")};
    return {layout, {}};
}

LayoutRead readPrintLayout(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, file.errorString())};
    // A layout is a few lines; anything large is not one.
    const QByteArray text = file.read(64 * 1024);
    LayoutRead read = parsePrintLayout(text);
    if (!read.error.isEmpty())
        read.error = path + QStringLiteral(": ") + read.error;
    return read;
}

std::vector<qsizetype> printedPositions(PrintChoice choice, qsizetype cursor, qsizetype count)
{
    if (count <= 0)
        return {};
    // A cursor that is out of range counts as the first position.
    if (cursor < 0 || cursor >= count)
        cursor = 0;
    qsizetype first = 0, last = count - 1;
    // Example: with count 10 and cursor 3, All gives 0 to 9, Selected gives 3, ToCursor gives 0 to
    // 3 and FromCursor gives 3 to 9.
    switch (choice) {
    case PrintChoice::All: break;
    case PrintChoice::Selected: first = last = cursor; break;
    case PrintChoice::ToCursor: last = cursor; break;
    case PrintChoice::FromCursor: first = cursor; break;
    }
    std::vector<qsizetype> positions;
    for (qsizetype i = first; i <= last; ++i)
        positions.push_back(i);
    return positions;
}

} // namespace telvaris
