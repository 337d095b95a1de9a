// telvaris-service: the online service of Telvaris Photo Manager, for a family or a club to
// run on its own machine. Serves until SIGINT or SIGTERM; `adduser` adds an account and
// `accounts` shows or settles which account a shared folder name belongs to.

#include "AccountService.h"
#include "AccountStore.h"
#include "AlbumService.h"
#include "AlbumStore.h"
#include "MailboxService.h"
#include "PasswordHash.h"
#include "ServiceDispatch.h"
#include "ServiceServer.h"
#include "SmtpMailer.h"

#include <curl/curl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace telvaris::service;

// Printed in full for every usage error; parse's list of options and serve's range checks follow
// the text given here.
const char Usage[] =
        "Usage:\n"
        "  telvaris-service --data DIR --cert FILE --key FILE [--port N] [--address A] [--domain D]\n"
        "                   [--public-url URL] [--smtp URL] [--mail-from ADDRESS]\n"
        "                   [--smtp-user USER --smtp-password-file FILE] [--threads N]\n"
        "                   [--picture-limit BYTES] [--connections-per-address N]\n"
        "  telvaris-service --data DIR adduser NAME --password-file FILE [--email ADDRESS]\n"
        "  telvaris-service --data DIR accounts --collisions\n"
        "  telvaris-service --data DIR accounts --bind ACCOUNT\n"
        "\n"
        "  --data DIR        the accounts live in DIR/accounts.sqlite (made when missing), the albums\n"
        "                    in DIR/albums.sqlite and DIR/pictures, and each account's mailbox is\n"
        "                    the Maildir DIR/maildirs/NAME (NAME: the user name in lower case, blanks\n"
        "                    as underscores, accented letters plain), where the mail server\n"
        "                    delivers to NAME@DOMAIN; its web pages are /pages/NAME/\n"
        "  --picture-limit   the largest photo an album takes, in bytes; 8388608 by default\n"
        "  --threads N       threads kept for answering requests (8 by default); more start while\n"
        "                    requests wait, up to 256. A request takes one only once it has arrived\n"
        "  --connections-per-address N\n"
        "                    open connections one client address may hold, 64 by default; a newcomer\n"
        "                    beyond it takes the place of that address's longest idle connection\n"
        "  --cert, --key     the server's certificate chain and private key, PEM\n"
        "  --port N          443 by default; 0 takes any free port\n"
        "  --address A       0.0.0.0 by default (every local address)\n"
        "  --domain D        the mail domain of the accounts; telvaris.example by default\n"
        "  --public-url URL  where the password reset links point; https://ADDRESS:PORT by default\n"
        "  --smtp URL        the relay for reset mails, smtp://host:port or smtps://host:port;\n"
        "                    without it \"Send Password by Mail\" fails for accounts with an address\n"
        "  --mail-from A     the sender of reset mails; no-reply@DOMAIN by default\n"
        "\n"
        "  No account is made whose NAME is another's. Accounts made by an earlier version may\n"
        "  share one (\"José Silva\", \"Jose Silva\"): the service names them when it starts and\n"
        "  serves that mailbox and those pages to none of them until one is chosen.\n"
        "  accounts --collisions  lists the accounts that share a NAME, with its mailbox and\n"
        "                    pages, and whom they are served to\n"
        "  accounts --bind ACCOUNT  serves them to the account so named alone (a running\n"
        "                    service follows within five minutes); the others that share them\n"
        "                    keep their albums but have no mailbox and no pages\n";

// The command line split three ways: each option with its value, the value-less flags in order,
// and the words not starting with "--", the first of which is the command.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> flags; // options without a value
    std::vector<std::string> words; // the command and its name
};

// An argument not starting with "--" is a word wherever it stands, and a flag takes no value. Any
// other known option takes the next argument even when that starts with "--", and a repeated
// option keeps its last value. An unknown option or a missing value prints why and gives nothing.
std::optional<Options> parse(int argc, char* argv[])
{
    static const char* const known[] = {"--data", "--cert", "--key", "--port", "--address", "--domain", "--public-url",
                                        "--smtp", "--mail-from", "--smtp-user", "--smtp-password-file", "--threads",
                                        "--password-file", "--email", "--picture-limit",
                                        "--connections-per-address", "--bind"};
    static const char* const flags[] = {"--collisions"};
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0) {
            options.words.push_back(argument);
            continue;
        }
        if (std::find(std::begin(flags), std::end(flags), argument) != std::end(flags)) {
            options.flags.push_back(argument);
            continue;
        }
        if (std::find(std::begin(known), std::end(known), argument) == std::end(known)) {
            std::cerr << "Unknown option: " << argument << '\n';
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "The option needs a value: " << argument << '\n';
            return std::nullopt;
        }
        options.values[argument] = argv[++i];
    }
    return options;
}

// An option given as an empty string returns that empty string, not the fallback.
std::string valueOf(const Options& options, const char* name, const std::string& fallback = {})
{
    const auto found = options.values.find(name);
    return found == options.values.end() ? fallback : found->second;
}

// The first line of the file, without its line end; nothing when it cannot be read.
std::optional<std::string> readFirstLine(const std::string& path)
{
    // The file is opened in binary, so a CR LF file leaves a CR, which is removed below. An empty
    // but readable file gives an empty string rather than nothing.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Accepts only text that stoi reads to its very end and that lies within lowest to highest, both
// included. "80x" stops early and fails. Text stoi cannot read, or that overflows int, throws; the
// exception is caught here and nothing is returned.
std::optional<int> number(const std::string& text, int lowest, int highest)
{
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value >= lowest && value <= highest)
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Raises the soft limit on open files towards `wanted`, as far as the hard limit allows, so
// that the connection limit is reached before the process runs out of descriptors.
void allowFileDescriptors(size_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    // With the default connection limit serve asks for 1280. An unlimited hard limit lets the soft
    // limit take exactly that, and a lower hard limit caps it. The limit is never lowered, because
    // the function returns early when the soft limit already suffices.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(wanted) : std::min<rlim_t>(limit.rlim_max, wanted);
    setrlimit(RLIMIT_NOFILE, &limit);
}

std::unique_ptr<AccountStore> openStore(const std::string& dataFolder)
{
    // The folder is made readable by its owner alone; an existing one is accepted as it is.
    if (mkdir(dataFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::cerr << "The data folder cannot be made: " << dataFolder << '\n';
        return nullptr;
    }
    std::string error;
    std::unique_ptr<AccountStore> store = AccountStore::open(dataFolder + "/accounts.sqlite", &error);
    if (!store)
        std::cerr << "The accounts cannot be opened: " << error << '\n';
    return store;
}

int addUser(const Options& options, AccountStore& store)
{
    // Exactly the two words adduser and NAME are required. The return codes are 2 for usage, 1 for
    // any other failure and 0 for success.
    if (options.words.size() != 2) {
        std::cerr << Usage;
        return 2;
    }
    const std::string& name = options.words[1];
    const std::string email = valueOf(options, "--email");
    if (!isValidAccountName(name)) {
        std::cerr << "The name cannot be used: 3 to 64 characters, no blank at either end, none of <>&\"'/\\@:;?#%*|`\n";
        return 1;
    }
    if (!email.empty() && !isValidEmail(email)) {
        std::cerr << "The e-mail address is not valid: " << email << '\n';
        return 1;
    }
    const std::optional<std::string> password = readFirstLine(valueOf(options, "--password-file"));
    // The password is the file's first line; an unreadable file, an empty line and a line over
    // MaxPasswordBytes are refused alike.
    if (!password || password->empty() || password->size() > MaxPasswordBytes) {
        std::cerr << "The password file cannot be read or its first line is empty: " << valueOf(options, "--password-file") << '\n';
        return 1;
    }
    const std::string hash = hashPassword(*password);
    // An empty hash counts as a failed store. Failed leaves the switch and reaches the shared
    // message below.
    switch (hash.empty() ? CreateOutcome::Failed : store.create({name, hash, email})) {
    case CreateOutcome::Created:
        std::cout << "Added " << name << '\n';
        return 0;
    case CreateOutcome::Taken:
        std::cerr << "That name, or one that differs from it only in accents, is already taken: " << name << '\n';
        return 1;
    case CreateOutcome::Failed:
        break;
    }
    std::cerr << "The account could not be stored.\n";
    return 1;
}

bool hasFlag(const Options& options, const char* name)
{
    return std::find(options.flags.begin(), options.flags.end(), name) != options.flags.end();
}

// The mailbox and page paths come from the folder, as Usage describes them. An empty bound means
// the folder is withheld from every account that shares it.
void describe(std::ostream& out, const FolderCollision& collision, const std::string& dataFolder)
{
    out << "The folder " << collision.folder << " (mailbox " << dataFolder << "/maildirs/" << collision.folder
        << ", web pages /pages/" << collision.folder << "/) is shared by:";
    for (const std::string& name : collision.names)
        out << " \"" << name << '"';
    if (collision.bound.empty())
        out << "; it is served to none of them until one is chosen with: telvaris-service --data " << dataFolder
            << " accounts --bind ACCOUNT\n";
    else
        out << "; it is served to \"" << collision.bound << "\" alone.\n";
}

int accounts(const Options& options, AccountStore& store)
{
    const std::string dataFolder = valueOf(options, "--data");
    const std::string bind = valueOf(options, "--bind");
    // Only the word accounts is allowed, with exactly one of --collisions and --bind. The
    // comparison is true when both or neither are given; for example, --collisions with --bind x
    // gives true == true and prints Usage.
    if (options.words.size() != 1 || hasFlag(options, "--collisions") == !bind.empty()) {
        std::cerr << Usage;
        return 2;
    }
    if (!bind.empty()) {
        if (!store.bindFolder(bind)) {
            std::cerr << "There is no such account, or the change could not be stored: " << bind << '\n';
            return 1;
        }
        // Read back after binding only to print the stored folder; if the lookup fails, the
        // message shows an empty folder and the name as given.
        const std::optional<Account> account = store.find(bind);
        std::cout << "The folder " << (account ? account->folder : std::string()) << " is served to \""
                  << (account ? account->name : bind) << "\" alone.\n";
        return 0;
    }
    const std::vector<FolderCollision> collisions = store.collisions();
    if (collisions.empty())
        std::cout << "No two accounts share a folder.\n";
    for (const FolderCollision& collision : collisions)
        describe(std::cout, collision, dataFolder);
    return 0;
}

int serve(const Options& options, AccountStore& store)
{
    ServerOptions server;
    server.certFile = valueOf(options, "--cert");
    server.keyFile = valueOf(options, "--key");
    server.address = valueOf(options, "--address", server.address);
    server.domain = valueOf(options, "--domain", server.domain);
    // Each number is checked against its range before use. A bad port, thread count or per-address
    // limit, or a missing certificate or key, prints Usage and returns 2.
    const std::optional<int> port = number(valueOf(options, "--port", "443"), 0, 65535);
    const std::optional<int> threads = number(valueOf(options, "--threads", "8"), 1, 256);
    const std::optional<int> perAddress = number(valueOf(options, "--connections-per-address", "64"), 1, 100000);
    if (server.certFile.empty() || server.keyFile.empty() || !port || !threads || !perAddress) {
        std::cerr << Usage;
        return 2;
    }
    server.port = *port;
    server.threads = size_t(*threads);
    server.connectionsPerAddress = size_t(*perAddress);
    allowFileDescriptors(server.connectionLimit + 256);

    SmtpSettings smtp;
    smtp.url = valueOf(options, "--smtp");
    smtp.from = valueOf(options, "--mail-from", "no-reply@" + server.domain);
    smtp.user = valueOf(options, "--smtp-user");
    // The password file is read only when a user is given. Without --smtp-user the relay is used
    // with no login and any --smtp-password-file is ignored.
    if (!smtp.user.empty()) {
        const std::optional<std::string> password = readFirstLine(valueOf(options, "--smtp-password-file"));
        if (!password) {
            std::cerr << "The SMTP password file cannot be read.\n";
            return 1;
        }
        smtp.password = *password;
    }

    // Only this thread takes the stop signals; the server's threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any server thread starts, so every thread inherits the mask and both signals
    // stay pending until sigwait below collects them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::string dataFolder = valueOf(options, "--data");
    const std::string maildirs = dataFolder + "/maildirs";
    // Only collisions that no account has been chosen for are reported at start, since those
    // mailboxes and pages are served to no one.
    for (const FolderCollision& collision : store.collisions()) {
        if (collision.bound.empty())
            describe(std::cout, collision, dataFolder);
    }
    std::string error;
    std::unique_ptr<AlbumStore> albumStore = AlbumStore::open(dataFolder, &error);
    // The maildirs folder is made here with the same owner-only mode as the data folder.
    if (!albumStore || (mkdir(maildirs.c_str(), 0700) != 0 && errno != EEXIST)) {
        std::cerr << "The albums or the mailboxes cannot be opened: " << error << '\n';
        return 1;
    }

    AccountOptions accountOptions;
    // The lambda captures smtp by value, so the mailer holds its own copy of the settings for as
    // long as AccountService keeps it.
    AccountService accounts(store, [smtp](const MailMessage& message, std::string* error) {
        return sendSmtpMail(smtp, message, error);
    }, accountOptions);
    AlbumOptions albumOptions;
    // The range runs from 1024 bytes to 64 MiB; the default is 8388608, 8 MiB.
    const std::optional<int> pictureLimit = number(valueOf(options, "--picture-limit", "8388608"), 1024, 64 * 1024 * 1024);
    if (!pictureLimit) {
        std::cerr << Usage;
        return 2;
    }
    albumOptions.maxPictureBytes = size_t(*pictureLimit);
    // The body limit leaves 256 KiB beyond the picture for the form around it: the default gives
    // 8388608 + 262144 = 8650752 bytes.
    server.maxBodyBytes = albumOptions.maxPictureBytes + 256 * 1024;
    AlbumService albums(accounts, *albumStore, albumOptions);
    MailboxService mailboxes(accounts, *albumStore, maildirs);
    ServiceDispatch dispatch;
    // All three services add their actions to one dispatch before the server is built on it, and
    // the mailboxes also get the album service.
    accounts.registerActions(dispatch);
    albums.registerActions(dispatch);
    mailboxes.registerActions(dispatch, albums);
    ServiceServer https(server, dispatch, accounts);
    // Set before start(), as setAlbums requires.
    https.setAlbums(&albums);
    // The reset link needs the port, which may be chosen only when listening starts.
    if (!https.start(&error)) {
        std::cerr << "telvaris-service: " << error << '\n';
        return 1;
    }
    const std::string shownHost = server.address == "0.0.0.0" ? "127.0.0.1" : server.address;
    const std::string publicUrl = valueOf(options, "--public-url", "https://" + shownHost + ":" + std::to_string(https.port()));
    accounts.setPublicUrl(publicUrl);
    std::cout << "telvaris-service listening on https://" << shownHost << ':' << https.port() << "/" << std::endl;

    int received = 0;
    // Waits for SIGINT or SIGTERM; which one arrived is not used, and both stop the server the
    // same way.
    sigwait(&stopSignals, &received);
    https.stop();
    std::cout << "telvaris-service stopped" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Ignored so that writing to a connection the peer has closed returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::optional<Options> options = parse(argc, argv);
    if (!options)
        return 2;
    const std::string dataFolder = valueOf(*options, "--data");
    const std::string command = options->words.empty() ? std::string() : options->words[0];
    // No word means serve, and adduser and accounts are the only other commands. --collisions and
    // --bind are refused with any command but accounts.
    if (dataFolder.empty() || (command != "" && command != "adduser" && command != "accounts")
        || (command != "accounts" && (!options->flags.empty() || options->values.count("--bind")))) {
        std::cerr << Usage;
        return 2;
    }
    // Both libraries are set up before any thread starts, which the mailer's use of libcurl from
    // several threads depends on.
    if (!initialisePasswordHashing() || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::cerr << "libsodium or libcurl cannot start.\n";
        return 1;
    }
    std::unique_ptr<AccountStore> store = openStore(dataFolder);
    if (!store)
        return 1;
    // Every command works on the one account store opened above, and curl_global_cleanup runs
    // after whichever of them returns.
    const int code = command.empty()         ? serve(*options, *store)
                     : command == "adduser" ? addUser(*options, *store)
                                            : accounts(*options, *store);
    curl_global_cleanup();
    return code;
}
