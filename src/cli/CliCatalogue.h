#pragma once
// What the commands of telvaris-cli share when they work on the catalogue: its rows as
// tab-separated text, opening it, and the search criteria that every command acting on
// "the photos found" takes. Main thread only.

#include "Catalogue.h"
#include "CliCommand.h"

#include <QDate>
#include <QStringList>
#include <memory>
#include <optional>

namespace telvaris {

// A tab, line break, carriage return or backslash inside a value is written as \t, \n,
// \r or \\, so that every row stays one line of columns.
QString field(const QString& value);
void writeRow(QTextStream& out, const QStringList& fields);

// The catalogue of the home folder with its main tables open; null after telling the
// user why not.
std::unique_ptr<Catalogue> openCatalogue(CliContext& context);

// The criteria of `search`, as given on the command line.
struct SearchOptions {
    QString name;
    QStringList folders;
    QStringList extensions;
    QList<qint64> pixelCounts;
    QList<WidthHeight> sizes;
    QList<qint32> depths;
    QList<qint32> byteSizes;
    DateMode dateMode = DateMode::None;
    QDate date = QDate::currentDate();
    QDate date2 = QDate::currentDate();
    QList<qint64> links;
    MultipleSelectionMode linkMode = MultipleSelectionMode::AllTogether;
    QStringList emailed;
    MultipleSelectionMode emailedMode = MultipleSelectionMode::AllTogether;
    QString album;
    bool anyCriterion = false;
};

// Reads the options; returns an error text for the user, empty when all were understood.
QString parseSearchOptions(const QStringList& arguments, SearchOptions& o);

// Sets the search's criteria from `o` (reading the links and the e-mail log when asked)
// and runs it; the result is the catalogue's `search().result()`. False after telling the
// user why the search could not run.
bool runSearchWith(CliContext& context, Catalogue& catalogue, const SearchOptions& o);

// Removes `option` and its value from `arguments` and returns the value; none when the
// option is absent. A value missing after the option is returned empty.
std::optional<QString> takeOption(QStringList& arguments, const QString& option);
// Removes a flag without a value; true when it was there.
bool takeFlag(QStringList& arguments, const QString& flag);

} // namespace telvaris
