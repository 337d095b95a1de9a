// telvaris-cli service ...: the service albums and mailboxes of the Internet page without a
// window, through the same operations, for scripts and the tests.

#include "CliCatalogue.h"
#include "CommonRoutines.h"
#include "HomeSession.h"
#include "Importer.h"
#include "ImportingCatalogue.h"
#include "ServiceCli.h"
#include "ServiceMailboxes.h"
#include "Translator.h"

namespace telvaris {

namespace {

// Decodes the English literal as UTF-8 and translates it, as the other command files do.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// One account's credentials, plus the service settings with the --service and --ca-file overrides
// already applied.
struct ServiceAccount {
    QString user;
    QString password;
    ServiceSettings service;
};

// Takes --user, --password-file, --service and --ca-file out of `arguments`.
std::optional<ServiceAccount> takeAccount(CliContext& context, QStringList& arguments)
{
    // The user name is trimmed, but the password file path is not. A missing option becomes an
    // empty string, which the check below rejects.
    const QString user = takeOption(arguments, QStringLiteral("--user")).value_or(QString()).trimmed();
    const QString passwordFile = takeOption(arguments, QStringLiteral("--password-file")).value_or(QString());
    // These stay optional, so serviceSettingsFor overrides the extra settings only when they were
    // actually given.
    const std::optional<QString> service = takeOption(arguments, QStringLiteral("--service"));
    const std::optional<QString> caFile = takeOption(arguments, QStringLiteral("--ca-file"));
    if (user.isEmpty() || passwordFile.isEmpty()) {
        context.err << tr("Give the user name with --user and the password file with --password-file.") << '\n';
        return std::nullopt;
    }
    const std::optional<QString> password = readPasswordFile(passwordFile);
    if (!password) {
        context.err << tr("The password file cannot be read:") << ' ' << passwordFile << '\n';
        return std::nullopt;
    }
    // Every Session built from this account uses the same settings and the password read here.
    return ServiceAccount{user, *password, serviceSettingsFor(context, service, caFile)};
}

// The albums of one account on an open catalogue, as the Internet page holds them.
class Session {
public:
    // Members are initialised in declaration order: the client, then the importer, then the
    // albums. The albums take references to the importer and to an exchange over the client, so
    // reordering the fields would pass them an object that is not yet constructed.
    Session(CliContext& context, const ServiceAccount& account, Catalogue& catalogue)
        : m_context(context), m_client(makeServiceClient(context, account.service)),
          m_importer(catalogue, context.session->home().emailAttachmentsFolder()),
          m_albums(catalogue, m_importer, ServiceExchange::through(*m_client))
    {
        // The credentials are set once here; every later album call of this session uses them.
        m_albums.setAccount(account.user, account.password);
    }

    ServiceAlbums& albums() { return m_albums; }
    Importer& importer() { return m_importer; }

    // Refreshes the lists and selects the album; false after saying why not.
    bool selectAlbum(const QString& name, bool createWhenMissing)
    {
        // The name lookup runs on freshly refreshed lists. If the refresh fails, this method
        // returns false without printing anything of its own.
        if (!m_albums.refreshLists())
            return false;
        if (m_albums.selectAlbumNamed(name))
            return true;
        if (createWhenMissing) {
            // A creation counts only if the album can afterwards be selected by name. Otherwise
            // the service's message, when there is one, is printed translated.
            const ServiceAlbums::Result created = m_albums.createAlbum(name.trimmed());
            if (created.done && m_albums.selectAlbumNamed(name))
                return true;
            if (!created.message.isEmpty())
                m_context.err << TranslateText(created.message) << '\n';
            return false;
        }
        // Reached only when the album is missing and creation was not asked for; import, remove
        // and page all take this path.
        m_context.err << TranslateText(QStringLiteral("No album selected")) << ": " << name << '\n';
        return false;
    }

private:
    CliContext& m_context;
    // Declared before m_albums, so it is built before it and destroyed after it.
    std::unique_ptr<ServiceClient> m_client;
    Importer m_importer;
    ServiceAlbums m_albums;
};

// Closing always runs. Its code counts only when the work itself succeeded: an export with errors
// stays Failed even if closing is Done, while a Done export followed by a failed close returns the
// close's code.
ExitCode closed(CliContext& context, ImportingCatalogue& opened, const Importer& importer, ExitCode code)
{
    const ExitCode closing = opened.close(context, importer);
    return code == ExitCode::Done ? closing : code;
}

ExitCode runAlbums(CliContext& context, const ServiceAccount& account, const QStringList& rest)
{
    if (!rest.isEmpty())
        return context.err << tr("Unknown option:") << ' ' << rest.first() << '\n', ExitCode::Usage;
    ImportingCatalogue opened(context.session->home());
    if (!opened.open(context.err))
        return ExitCode::Failed;
    Session session(context, account, opened.catalogue());
    // This action only reads lists. It prints a header row, then the albums, then the web pages
    // with a "page:" prefix so the two kinds can be told apart.
    if (!session.albums().refreshLists())
        return ExitCode::Failed;
    writeRow(context.out, {QStringLiteral("Album"), QStringLiteral("Identifier")});
    for (const ServiceNamedId& album : session.albums().albums())
        writeRow(context.out, {album.name, album.id});
    for (const ServiceNamedId& page : session.albums().webPages())
        writeRow(context.out, {QStringLiteral("page:") + page.name, page.id});
    return ExitCode::Done;
}

ExitCode runExport(CliContext& context, const ServiceAccount& account, const QString& album, const QStringList& rest)
{
    SearchOptions search;
    // Everything after ALBUM and the account options is taken as search options. Any parse error
    // is a usage error.
    if (const QString error = parseSearchOptions(rest, search); !error.isEmpty())
        return context.err << error << '\n', ExitCode::Usage;
    ImportingCatalogue opened(context.session->home());
    if (!opened.open(context.err))
        return ExitCode::Failed;
    Catalogue& catalogue = opened.catalogue();
    // The search runs before the session exists. The orders of its result are copied into shown,
    // and only those photos are exported.
    if (!runSearchWith(context, catalogue, search))
        return ExitCode::Failed;
    const QList<qint32> shown = catalogue.search().result().orders();
    Session session(context, account, catalogue);
    // The true argument lets export create a missing album, as the help text says.
    if (!session.selectAlbum(album, true))
        return ExitCode::Failed;
    session.albums().ExportToServiceAlbum(false, shown, std::nullopt);
    const ServiceExportCounters& counters = session.albums().exportCounters();
    context.out << tr("Checked") << ' ' << counters.examined << ", " << tr("Exported") << ' ' << counters.exported << ", "
                << tr("Errors") << ' ' << counters.errors() << ", " << tr("Repeated") << ' ' << counters.repeated << '\n';
    // The exit is Failed whenever counters.errors() is nonzero, even if some photos were exported.
    return closed(context, opened, session.importer(), counters.errors() == 0 ? ExitCode::Done : ExitCode::Failed);
}

ExitCode runImport(CliContext& context, const ServiceAccount& account, const QString& album, const QStringList& rest)
{
    if (!rest.isEmpty())
        return context.err << tr("Unknown option:") << ' ' << rest.first() << '\n', ExitCode::Usage;
    ImportingCatalogue opened(context.session->home());
    if (!opened.open(context.err))
        return ExitCode::Failed;
    Session session(context, account, opened.catalogue());
    if (!session.selectAlbum(album, false))
        return ExitCode::Failed;
    const ServiceAlbums::Result listed = session.albums().listAndImportAlbum();
    // The photo count is printed whether or not the listing succeeded; the exit status comes from
    // listed.done.
    context.out << tr("Photos in the album:") << ' ' << session.albums().photos().size() << '\n';
    return closed(context, opened, session.importer(), listed.done ? ExitCode::Done : ExitCode::Failed);
}

ExitCode runRemove(CliContext& context, const ServiceAccount& account, const QString& album, const QStringList& rest)
{
    if (rest.size() != 1)
        return context.err << tr("Name the photo to remove.") << '\n', ExitCode::Usage;
    ImportingCatalogue opened(context.session->home());
    if (!opened.open(context.err))
        return ExitCode::Failed;
    Session session(context, account, opened.catalogue());
    // The album's photo list has to be loaded before a photo can be picked by its text, so
    // list-and-import runs first.
    if (!session.selectAlbum(album, false) || !session.albums().listAndImportAlbum().done)
        return ExitCode::Failed;
    // The selection is cleared first. Then each entry whose trimmed text equals the trimmed PHOTO
    // argument is selected in turn, so with several matches the last one stays selected, and with
    // none nothing is selected when removal is asked.
    session.albums().selectPhoto(-1);
    const QList<ServiceListEntry>& photos = session.albums().photos();
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (photos[i].text.trimmed() == rest.first().trimmed())
            session.albums().selectPhoto(int(i));
    }
    const ServiceAlbums::Result removed = session.albums().removeSelectedPhoto();
    if (!removed.message.isEmpty())
        context.err << TranslateText(removed.message) << '\n';
    return closed(context, opened, session.importer(), removed.done ? ExitCode::Done : ExitCode::Failed);
}

ExitCode runPage(CliContext& context, const ServiceAccount& account, const QString& album, const QStringList& rest)
{
    if (!rest.isEmpty())
        return context.err << tr("Unknown option:") << ' ' << rest.first() << '\n', ExitCode::Usage;
    ImportingCatalogue opened(context.session->home());
    if (!opened.open(context.err))
        return ExitCode::Failed;
    Session session(context, account, opened.catalogue());
    QString page;
    // The steps run in order, each only if the one before succeeded. An empty page name counts as
    // failure even when createWebPage reported done.
    const bool made = session.selectAlbum(album, false) && session.albums().listAndImportAlbum().done
                      && session.albums().createWebPage(&page).done && !page.isEmpty();
    if (made)
        context.out << WebPageAddress(account.service, account.user, page) << '\n';
    return closed(context, opened, session.importer(), made ? ExitCode::Done : ExitCode::Failed);
}

ExitCode runMail(CliContext& context, const ServiceAccount& account, const QString& folder, const QStringList& rest)
{
    if (!rest.isEmpty())
        return context.err << tr("Unknown option:") << ' ' << rest.first() << '\n', ExitCode::Usage;
    bool isNumber = false;
    // FOLDER may be a number, used directly as an index, or a name, turned into its index in
    // MailBoxNames. Either way the check below admits only 0 through MailBoxNames().size() - 1; an
    // unknown name gives -1.
    int position = folder.toInt(&isNumber);
    if (!isNumber)
        position = int(MailBoxNames().indexOf(folder));
    if (position < 0 || position >= MailBoxNames().size())
        return context.err << tr("Unknown mail folder:") << ' ' << folder << '\n', ExitCode::Usage;
    // Mail needs no catalogue, so only a client is made and nothing has to be closed afterwards.
    std::unique_ptr<ServiceClient> client = makeServiceClient(context, account.service);
    ServiceMailboxes mailboxes(ServiceExchange::through(*client));
    mailboxes.setAccount(account.user, account.password);
    // The rows and the count are printed even when choosing the folder failed. The exit status
    // reflects chooseFolder alone.
    const bool listed = mailboxes.chooseFolder(position);
    writeRow(context.out, {QStringLiteral("Identifier"), QStringLiteral("Message")});
    for (const ServiceMessage& message : mailboxes.messages())
        writeRow(context.out, {message.id, message.text});
    context.out << tr("E-mails") << ' ' << TranslateText(mailboxes.count()) << '\n';
    return listed ? ExitCode::Done : ExitCode::Failed;
}

ExitCode runService(CliContext& context, const QStringList& arguments)
{
    QStringList rest = arguments;
    // An empty argument list gives an empty action, which is not in known and so leads to the
    // usage text.
    const QString action = rest.isEmpty() ? QString() : rest.takeFirst();
    const bool needsName = action != QLatin1String("albums");
    const QStringList known = {QStringLiteral("albums"), QStringLiteral("export"), QStringLiteral("import"),
                               QStringLiteral("remove"), QStringLiteral("page"), QStringLiteral("mail")};
    // Every action except albums needs a name, and that name must not look like an option. For
    // example, "export --user u" is a usage error instead of exporting to an album called
    // "--user".
    if (!known.contains(action) || (needsName && (rest.isEmpty() || rest.first().startsWith(QLatin1String("--"))))) {
        context.err << tr("Usage:") << " telvaris-cli service albums | export ALBUM [" << tr("search options")
                    << "] | import ALBUM | remove ALBUM PHOTO | page ALBUM | mail FOLDER\n";
        return ExitCode::Usage;
    }
    // The name is removed before takeAccount, so rest ends up holding only what the action itself
    // must handle.
    const QString name = needsName ? rest.takeFirst() : QString();
    // takeAccount strips the account options out of rest. Each action then rejects or parses
    // whatever is left.
    const std::optional<ServiceAccount> account = takeAccount(context, rest);
    if (!account)
        return ExitCode::Usage;
    if (action == QLatin1String("albums"))
        return runAlbums(context, *account, rest);
    if (action == QLatin1String("export"))
        return runExport(context, *account, name, rest);
    if (action == QLatin1String("import"))
        return runImport(context, *account, name, rest);
    if (action == QLatin1String("remove"))
        return runRemove(context, *account, name, rest);
    if (action == QLatin1String("page"))
        return runPage(context, *account, name, rest);
    // Only mail can reach this line, because the action was already checked against known.
    return runMail(context, *account, name, rest);
}

} // namespace

CliCommand serviceAlbumCommand()
{
    // The help lists the six actions that runService dispatches, followed by the account options
    // that takeAccount reads.
    return {QStringLiteral("service"), QStringLiteral("the albums, web pages and mailbox on the Telvaris service"),
            {QStringLiteral("service albums: lists the service albums (Album, Identifier) and the web pages (page:NAME)."),
             QStringLiteral("service export ALBUM [search options]: sends the reduced copies of the photos found to the"),
             QStringLiteral("  album, creating it when needed; a photo found twice is sent once. Prints the counters."),
             QStringLiteral("service import ALBUM: lists the album and imports the photos not in the catalogue yet,"),
             QStringLiteral("  keeping the service's identifier; the album's placements are TELVARIS:\\USER\\Images\\ALBUM."),
             QStringLiteral("service remove ALBUM PHOTO: removes the photo from the album; its placements move to"),
             QStringLiteral("  TELVARIS:\\Deleted\\USER\\Images\\ALBUM."),
             QStringLiteral("service page ALBUM: makes the album's web page and prints its address."),
             QStringLiteral("service mail FOLDER: lists a mailbox folder (Arrived, Inbox, Outbox, \"Sent Items\", Spam,"),
             QStringLiteral("  Deleted, or its position 1 to 6) and the count."),
             QString(),
             QStringLiteral("  --user U             the user name"),
             QStringLiteral("  --password-file F    the password is the first line of the file F"),
             QStringLiteral("  --service URL        the service's address, e.g. https://192.168.1.5:8443"),
             QStringLiteral("  --ca-file F          trusts the certificates of F besides the system's")},
            true, runService, true};
}

} // namespace telvaris
