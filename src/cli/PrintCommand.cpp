// telvaris-cli print: the photo sheets of a search result as a PDF file.

#include "Catalogue.h"
#include "CliCatalogue.h"
#include "HomeFolder.h"
#include "PhotoSheetReport.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QPdfWriter>
#include <QSaveFile>

namespace telvaris {

namespace {

// Same lookup helper as in the other command files: the English text is the key for TranslateText.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

ExitCode runPrint(CliContext& context, const QStringList& arguments)
{
    QStringList searchArguments = arguments;
    // Both options are taken out of the list, so only search options reach parseSearchOptions.
    const std::optional<QString> layoutOption = takeOption(searchArguments, QStringLiteral("--layout"));
    const std::optional<QString> pdfOption = takeOption(searchArguments, QStringLiteral("--pdf"));
    // An option given with an empty value, such as --pdf "", is a usage error rather than falling
    // back to the default.
    for (const auto& [option, value] : {std::pair{"--layout", layoutOption}, std::pair{"--pdf", pdfOption}})
        if (value && value->isEmpty()) {
            context.err << tr("The option needs a value:") << ' ' << option << '\n';
            return ExitCode::Usage;
        }
    const QString layoutName = layoutOption.value_or(QStringLiteral("4x7"));
    const QString pdf = pdfOption.value_or(QString());
    // An unknown name such as "3x3" has no layout and is refused before any file is read.
    const std::optional<SheetLayout> layout = sheetLayoutNamed(layoutName);
    if (!layout) {
        context.err << tr("The value does not fit the option:") << " --layout " << layoutName << '\n';
        return ExitCode::Usage;
    }
    if (pdf.isEmpty()) {
        context.err << tr("The option is missing:") << " --pdf\n";
        return ExitCode::Usage;
    }
    SearchOptions options;
    if (const QString error = parseSearchOptions(searchArguments, options); !error.isEmpty()) {
        context.err << error << '\n';
        return ExitCode::Usage;
    }
    // The layout file is taken from the data folder shipped beside the executable, and it is
    // checked before the catalogue is opened.
    const LayoutRead read =
        readPrintLayout(shippedDataFolder(QCoreApplication::applicationDirPath()) + u'/' + layoutFileName(*layout));
    if (!read.layout) {
        context.err << tr("The layout file cannot be used:") << ' ' << read.error << '\n';
        return ExitCode::Failed;
    }
    auto catalogue = openCatalogue(context);
    if (!catalogue)
        return ExitCode::Failed;
    if (!runSearchWith(context, *catalogue, options))
        return ExitCode::Failed;
    const SearchResult& result = catalogue->search().result();
    std::vector<qint32> orders;
    // One entry per result row, in the result's order; rows are not merged, so the count printed
    // at the end is the number of rows.
    for (qsizetype i = 0; i < result.count(); ++i)
        orders.push_back(result.at(i).order);
    // An empty result fails before the output file is opened, so an existing file of that name
    // stays as it was.
    if (orders.empty()) {
        context.err << tr("No photos.") << '\n';
        return ExitCode::Failed;
    }

    // Written beside and renamed over, so that a failure keeps an earlier file of that name.
    QSaveFile file(pdf);
    if (!file.open(QIODevice::WriteOnly)) {
        context.err << tr("The file cannot be written:") << ' ' << pdf << ": " << file.errorString() << '\n';
        return ExitCode::Failed;
    }
    // Set by the print callback to the last page number it reports; returning true lets printing
    // go on.
    int pages = 0;
    {
        // The writer lives only in this block, so it is gone before the file is flushed and
        // committed.
        QPdfWriter writer(&file);
        // 300 dots per inch is the resolution of the PDF's page coordinates.
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Telvaris Photo Manager"));
        writer.setCreator(QStringLiteral("Telvaris Photo Manager"));
        const PhotoSheetReport report(*catalogue, *read.layout);
        report.applyPageSetup(writer);
        if (const Status printed = report.print(writer, orders, [&pages](int page) {
                pages = page;
                return true;
            });
            !printed) {
            // Drops the partly written temporary file, so an earlier file with this name is kept.
            file.cancelWriting();
            context.err << tr("The file cannot be written:") << ' ' << pdf << ": " << printed.message() << '\n';
            return ExitCode::Failed;
        }
    }
    // commit() flushes the last buffered bytes without looking at the result: a full disk
    // there would leave a cut PDF reported as written.
    if (!file.flush() || !file.commit()) {
        // The reason is read first, because cancelWriting comes before the message is printed.
        const QString reason = file.errorString();
        file.cancelWriting();
        context.err << tr("The file cannot be written:") << ' ' << pdf << ": " << reason << '\n';
        return ExitCode::Failed;
    }
    // For example, 30 rows on two pages print "30 photos, 2 pages: out.pdf".
    context.out << orders.size() << ' ' << tr("photos") << ", " << pages << ' ' << tr("pages") << ": " << pdf << '\n';
    return ExitCode::Done;
}

} // namespace

CliCommand printCommand()
{
    return {QStringLiteral("print"), QStringLiteral("writes the photo sheets of a search result as a PDF file"),
            QStringList{QStringLiteral("Prints the placements that pass the search options, in the order of the search result,"),
                        QStringLiteral("as the \"Print\" tab's layouts arrange them, into a PDF file."),
                        QString(),
                        QStringLiteral("  --layout L           4x7 (default), 2x3, 2x2 or 1x1 photos across and down a page"),
                        QStringLiteral("  --pdf FILE           the PDF file to write (replaced when it exists)"),
                        QString(),
                        QStringLiteral("The search options are those of the search command (telvaris-cli help search).")},
            true, runPrint};
}

} // namespace telvaris
