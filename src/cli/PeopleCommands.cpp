// telvaris-cli link | people: links photos found to a register entry, lists the register
// and imports people from a vCard address book.

#include "CliCatalogue.h"
#include "CliCommand.h"
#include "PeopleRegister.h"
#include "Translator.h"
#include "VCardReader.h"

#include <QSet>

namespace telvaris {

namespace {

// Same lookup helper as in the other command files: the English text is the key for TranslateText.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// The catalogue with the register open beside it; null after telling the user why not.
struct OpenRegister {
    std::unique_ptr<Catalogue> catalogue;
    // Declared after the catalogue, so it is destroyed before the catalogue it was built on.
    std::unique_ptr<PeopleRegister> people;
};

// Both failures return an empty struct, and callers test only catalogue. On a register failure the
// catalogue is dropped without CloseTables, so nothing is written.
OpenRegister openRegister(CliContext& context)
{
    OpenRegister open;
    open.catalogue = openCatalogue(context);
    if (!open.catalogue)
        return {};
    open.people = std::make_unique<PeopleRegister>(*open.catalogue);
    if (Status status = open.people->open(); !status) {
        context.err << tr("The people register cannot be opened:") << ' ' << status.message() << '\n';
        return {};
    }
    return open;
}

ExitCode saveRegister(CliContext& context, OpenRegister& open)
{
    // The register is destroyed first, so it no longer uses the catalogue when the tables are
    // closed and written.
    open.people.reset();
    if (Status status = open.catalogue->CloseTables(); !status) {
        context.err << tr("The changes could not be saved:") << ' ' << status.message() << '\n';
        return ExitCode::Failed;
    }
    return ExitCode::Done;
}

ExitCode runLink(CliContext& context, const QStringList& arguments)
{
    // A copy, because takeOption removes "--type" and its value from the list and leaves the rest
    // for the name and the search options.
    QStringList rest = arguments;
    const std::optional<QString> type = takeOption(rest, QStringLiteral("--type"));
    // After --type is taken out, the entry name must be the first remaining argument; a leading
    // search option is rejected here as a missing name.
    if (rest.isEmpty() || rest.first().startsWith(QLatin1String("--"))) {
        context.err << tr("The command needs the name of the entry to link.") << '\n';
        return ExitCode::Usage;
    }
    const QString name = rest.takeFirst();
    // "--type" followed by a value of spaces only is refused rather than used as an empty type.
    if (type && type->trimmed().isEmpty()) {
        context.err << tr("The option needs a value:") << " --type\n";
        return ExitCode::Usage;
    }
    // The name is reduced to one line of at most PeopleNameSize; if nothing is left, there is no
    // entry to link.
    if (OneLineOfSize(name, PeopleNameSize).isEmpty()) {
        context.err << tr("The name of the entry is empty.") << '\n';
        return ExitCode::Usage;
    }
    SearchOptions options;
    if (const QString error = parseSearchOptions(rest, options); !error.isEmpty()) {
        context.err << error << '\n';
        return ExitCode::Usage;
    }
    OpenRegister open = openRegister(context);
    if (!open.catalogue)
        return ExitCode::Failed;
    if (!runSearchWith(context, *open.catalogue, options))
        return ExitCode::Failed;

    const SearchResult& result = open.catalogue->search().result();
    const QString entryType = type ? *type : tr("People");
    // A photo can appear on several result rows; for example, photo 7 on two rows gets one link
    // call and is counted once.
    QSet<qint32> seen;
    qsizetype linked = 0;
    qsizetype already = 0;
    for (qsizetype i = 0; i < result.count(); ++i) {
        const qint32 photo = result.at(i).photo;
        if (seen.contains(photo))
            continue;
        seen.insert(photo);
        bool created = false;
        // Any failed link stops the command before saveRegister, so links made earlier in this run
        // are not written.
        if (!open.people->linkEntryToPhoto(photo, name, entryType, LinkEntry::FindOrCreateByName, &created)) {
            context.err << tr("The photo could not be linked:") << ' ' << photo << '\n';
            return ExitCode::Failed;
        }
        (created ? linked : already) += 1;
    }
    // Looked up with the same reduced name before the register is released, so the entry number
    // can be printed after saving.
    const std::optional<qint64> entry = open.people->findByName(OneLineOfSize(name, PeopleNameSize));
    if (const ExitCode saved = saveRegister(context, open); saved != ExitCode::Done)
        return saved;
    context.out << tr("Photos linked:") << ' ' << linked << '\n'
                << tr("Photos linked already:") << ' ' << already << '\n';
    if (entry)
        context.out << tr("Entry:") << ' ' << *entry << '\n';
    return ExitCode::Done;
}

// After --type is removed, exactly one argument must remain, and it must not look like an option.
ExitCode runImport(CliContext& context, const QStringList& arguments)
{
    QStringList rest = arguments;
    const std::optional<QString> type = takeOption(rest, QStringLiteral("--type"));
    if (rest.size() != 1 || rest.first().startsWith(QLatin1String("--"))) {
        context.err << tr("The command needs one vCard file.") << '\n';
        return ExitCode::Usage;
    }
    // The vCard file is read before the catalogue is opened, so a file that cannot be read leaves
    // the catalogue untouched.
    const VCardRead read = ReadVCardFile(rest.first());
    if (read.error != VCardError::None) {
        context.err << VCardErrorText(read.error, rest.first()) << '\n';
        return ExitCode::Failed;
    }
    OpenRegister open = openRegister(context);
    if (!open.catalogue)
        return ExitCode::Failed;
    qsizetype added = 0;
    qsizetype present = 0;
    qsizetype filled = 0;
    for (const VCardContact& contact : read.contacts) {
        // Each contact adds to exactly one of the three counters; the type defaults to the
        // translated "People".
        switch (open.people->importContact(contact.displayName, contact.email, type ? *type : tr("People"))) {
        case ContactImport::Added: ++added; break;
        case ContactImport::AddressFilled: ++filled; break;
        case ContactImport::Present: ++present; break;
        }
    }
    // Saved before skipped cards are reported, so the contacts that were read are kept even when
    // the command then fails.
    if (const ExitCode saved = saveRegister(context, open); saved != ExitCode::Done)
        return saved;
    context.out << tr("People added:") << ' ' << added << '\n'
                << tr("Already in the register by name:") << ' ' << present << '\n';
    // Only when some were: the summary of an import that fills nothing stays as it was.
    if (filled > 0)
        context.out << tr("E-mail addresses filled in:") << ' ' << filled << '\n';
    // The cards that could be read are in; the ones passed by make the command fail.
    if (!read.skippedCards.isEmpty()) {
        context.err << VCardSkippedText(read.skippedCards, rest.first()) << '\n';
        return ExitCode::Failed;
    }
    return ExitCode::Done;
}

ExitCode runPeople(CliContext& context, const QStringList& arguments)
{
    // "people import FILE" is routed to the vCard import with the word "import" removed; any other
    // argument is an error.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("import"))
        return runImport(context, arguments.mid(1));
    if (!arguments.isEmpty()) {
        context.err << tr("Unknown option:") << ' ' << arguments.first() << '\n';
        return ExitCode::Usage;
    }
    OpenRegister open = openRegister(context);
    if (!open.catalogue)
        return ExitCode::Failed;
    // The header words are fixed and not translated; "Tipo" is the name of the field being listed.
    writeRow(context.out, {QStringLiteral("Order"), QStringLiteral("Name"), QStringLiteral("Tipo"),
                           QStringLiteral("Birthday"), QStringLiteral("Email")});
    // Listing only reads: saveRegister is not called, so the tables are never written.
    for (const auto& entry : open.catalogue->people().rows()) {
        const PersonRow& p = entry.row;
        writeRow(context.out, {QString::number(p.Order), p.Name, p.Tipo, p.Birthday.toString(Qt::ISODate), p.Email});
    }
    return ExitCode::Done;
}

} // namespace

std::vector<CliCommand> peopleCommands()
{
    std::vector<CliCommand> commands = {
        {QStringLiteral("link"), QStringLiteral("links the photos found to an entry of the people register"),
         {QStringLiteral("telvaris-cli link NAME [--type TYPE] [search options]"),
          QStringLiteral("Links every photo that the search options find (all photos without options) to the"),
          QStringLiteral("register entry named NAME, made with the type TYPE (default People) when no entry has"),
          QStringLiteral("that name. A photo already linked to the entry keeps its one link."),
          QStringLiteral("The search options are those of the search command.")},
         true, runLink},
        {QStringLiteral("people"), QStringLiteral("lists the people register, or imports a vCard file into it"),
         {QStringLiteral("telvaris-cli people: lists every entry with a header line: Order, Name, Tipo, Birthday, Email."),
          QStringLiteral("telvaris-cli people import FILE.vcf [--type TYPE]: adds every contact of a vCard file"),
          QStringLiteral("(versions 2.1, 3.0 and 4.0) with its name and first e-mail address, typed TYPE (default"),
          QStringLiteral("People). A name the register has already is not added again; a damaged file adds nothing.")},
         true, runPeople},
    };
    // Set for both commands after the list is built, so neither entry has to spell it out.
    for (CliCommand& command : commands)
        command.changesCatalogue = true;
    return commands;
}

} // namespace telvaris
