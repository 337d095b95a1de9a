#pragma once
// The four photo-sheet layouts: small text files shipped beside the program, one per button
// of the "Print" tab, and what a printing run chooses from the search result.
// Pure: any thread.

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace telvaris {

// A layout file:
//   # comment lines and blank lines are skipped
//   page = A4                 A4, A5, Letter or Legal
//   orientation = portrait    or landscape
//   margins = 10 12 10 12     left, top, right, bottom, in millimetres
//   columns = 4               photos across
//   rows = 7                  photos down
//   gap = 3                   millimetres between cells
//   captions = Name, Group    what is printed under each picture: Name, Group, NameOriginal,
//                             Date, Time, Size (width x height); may be empty
//   caption-size = 7          points
struct PrintLayout {
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10}; // millimetres
    int columns = 1;
    int rows = 1;
    double gap = 3;                     // millimetres
    QStringList captions;
    double captionSize = 8;             // points

    int cellsPerPage() const { return columns * rows; }
};

// The four buttons "4 x 7 ", "2 x 3", "2 x 2" and "1 x 1", and their files.
enum class SheetLayout { Sheet4x7, Sheet2x3, Sheet2x2, Sheet1x1 };
QString layoutFileName(SheetLayout layout);
// "4x7" and so on, as the command line names them.
std::optional<SheetLayout> sheetLayoutNamed(const QString& name);

struct LayoutRead {
    std::optional<PrintLayout> layout;
    QString error; // in English, naming the line; empty when read
};
LayoutRead parsePrintLayout(const QByteArray& text);
// Reads the file; a missing or damaged file gives an error that names it.
LayoutRead readPrintLayout(const QString& path);

// The range choice of the "Print" tab (RadioGroupWhichToPrint).
enum class PrintChoice { All = 0, Selected = 1, ToCursor = 2, FromCursor = 3 };

// The positions in the search result that a run prints, in order: "all" every one, "selected"
// the cursor's, "to cursor" the first up to the cursor's, "from cursor" the cursor's to the
// last. `cursor` is the current photo's position (-1 or beyond the result: the first).
std::vector<qsizetype> printedPositions(PrintChoice choice, qsizetype cursor, qsizetype count);

} // namespace telvaris
