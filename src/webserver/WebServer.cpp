/*
 * Runs the HTTP server. start() sets up a GatedHttpServer, binds it, and hands its listening
 * socket to a ConnectionGate whose workers call serve(). GET and HEAD are caught in pre-routing
 * and POST is routed, both reaching Shared::answer(). Shared holds what request threads share with
 * the owner: the snapshot and password under a mutex, plus the session store and the login
 * throttle. answer() finds the session from the cookie, copies the snapshot and password, builds
 * the page with AnswerServerRequest, applies the password outcome to the throttle and sessions,
 * and then sets the headers.
 */
#include "WebServer.h"

#include "ConnectionGate.h"
#include "GatedHttpServer.h"
#include "RequestParameters.h"

#include <httplib.h>

#include <QLocale>

#include <cerrno>
#include <cstring>

namespace telvaris {

struct WebServer::Shared {
    explicit Shared(const Options& options)
        : sessions(options.sessionLifetime), throttle(options.loginThrottle), serviceDomain(options.serviceDomain)
    {
    }

    std::mutex mutex; // guards snapshot and password
    std::shared_ptr<const ServerSnapshot> snapshot;
    QString password;
    SessionStore sessions;
    LoginThrottle throttle;
    const QString serviceDomain;

    void answer(const httplib::Request& request, httplib::Response& response);
};

namespace {

// Kept-alive connections wait at the gate, not on a worker, so they may idle a while.
constexpr time_t KeepAliveSeconds = 5;
constexpr size_t KeepAliveRequests = 100;
constexpr time_t WriteTimeoutSeconds = 5;
// The same 64 KiB body limit is given to both the library and the gate.
constexpr size_t BodyLimitBytes = 64 * 1024;
constexpr int NotFound = 404;
constexpr int TooManyRequests = 429;

// Splits on ';', trims leading spaces, and returns the value of the first pair named exactly
// `name`. For example, "a=1; TELVARISSESSION=ab" gives "ab". A pair with an empty value never
// matches, and no match gives an empty view.
std::string_view cookieValue(std::string_view header, std::string_view name)
{
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
    }
    return {};
}

// The reply's moment, and its header texts, taken once a second per connection thread:
// reading the local time zone and formatting dates cost more than the rest of a reply.
struct ReplyClock {
    qint64 second = -1;
    QDateTime now;
    QDateTime date, expires;
    std::string dateText, expiresText;

    // Recomputes only when the epoch second changes. It then clears the cached moments so that
    // text() formats them afresh.
    void tick()
    {
        const qint64 current = QDateTime::currentSecsSinceEpoch();
        if (current == second)
            return;
        second = current;
        const QDateTime local = QDateTime::currentDateTime();
        // A fixed offset makes the page builder's date arithmetic free of time zone look-ups.
        now = local.toOffsetFromUtc(local.offsetFromUtc());
        date = expires = QDateTime();
    }
    // Formats only when the moment differs from the one formatted last, so every reply of the same
    // second on this thread shares the strings.
    const std::string& text(const QDateTime& moment, QDateTime& cached, std::string& cachedText)
    {
        if (moment != cached) {
            cached = moment;
            cachedText = httpDate(moment);
        }
        return cachedText;
    }
};

bool isFormPost(const httplib::Request& request)
{
    if (request.method != "POST")
        return false;
    const std::string type = request.get_header_value("Content-Type");
    // rfind at position 0 is a prefix test, so a type followed by "; charset=..." also counts.
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

} // namespace

void WebServer::Shared::answer(const httplib::Request& request, httplib::Response& response)
{
    // Set first, so if an exception is swallowed below, the reply still goes out as 200 with the
    // headers already added.
    response.status = 200;
    // Whatever goes wrong, the reply goes out with what was set before.
    try {
        const auto now = SessionStore::Clock::now();
        const SessionStore::Visit session = sessions.visit(cookieValue(request.get_header_value("Cookie"), SessionCookieName), now);
        // Only a new session's id goes back as a cookie, unless a login below replaces it.
        std::string cookie = session.isNew ? session.id : std::string();

        ServerContext context;
        // held keeps the snapshot alive for this whole request even if publish() replaces it
        // meanwhile. context gets only the raw pointer.
        std::shared_ptr<const ServerSnapshot> held;
        {
            std::lock_guard lock(mutex);
            held = snapshot;
            context.serverPassword = password;
        }
        context.snapshot = held.get();
        context.serviceDomain = serviceDomain;
        const auto pause = throttle.pauseLeft(request.remote_addr, now);
        // A client whose throttle pause has not run out is marked, so the answer can refuse its
        // password.
        context.passwordsRefused = pause > pause.zero();

        ServerRequest page;
        page.documentPath = QString::fromStdString(request.path);
        // Form parameters from the body come first, then the query's parameters are appended to
        // the same list.
        if (isFormPost(request))
            page.parameters = decodeParameters(request.body);
        if (const size_t query = request.target.find('?'); query != std::string::npos)
            page.parameters += decodeParameters(std::string_view(request.target).substr(query + 1));
        page.host = QString::fromStdString(request.get_header_value("Host"));
        page.accept = QString::fromStdString(request.get_header_value("Accept"));

        // One clock per connection thread, so its caches need no lock.
        thread_local ReplyClock clock;
        clock.tick();
        QString sessionPassword = session.password;
        // The answer may change sessionPassword. Any change is written back to the store below.
        const ServerAnswer answer = AnswerServerRequest(page, context, sessionPassword, clock.now);
        switch (answer.passwordAttempt) {
        case PasswordAttempt::Accepted:
            throttle.succeeded(request.remote_addr);
            // A new id at login, so that an id someone else planted or saw before is worth nothing.
            if (session.password != context.serverPassword || !session.loggedIn)
                cookie = sessions.logIn(session.id, sessionPassword, now);
            break;
        case PasswordAttempt::Rejected:
            // With no server password set, a rejected attempt is not counted against the address.
            if (!context.serverPassword.isEmpty())
                throttle.failed(request.remote_addr, now);
            break;
        case PasswordAttempt::Refused:
            response.status = TooManyRequests;
            // The remaining pause is rounded up to whole seconds, so 1.2 s gives "Retry-After: 2".
            response.set_header("Retry-After", std::to_string(std::chrono::ceil<std::chrono::seconds>(pause).count()));
            break;
        case PasswordAttempt::None:
            break;
        }
        // Accepted attempts skip this, since logIn stores the password whenever it replaces the
        // session.
        if (sessionPassword != session.password && answer.passwordAttempt != PasswordAttempt::Accepted)
            sessions.setPassword(session.id, sessionPassword);
        if (!cookie.empty())
            response.set_header("Set-Cookie", std::string(SessionCookieName) + '=' + cookie + "; Path=/; HttpOnly");
        // A refused attempt keeps its 429 even when no page was built.
        if (!answer.built) {
            // No such placement, or no picture for it.
            if (answer.passwordAttempt != PasswordAttempt::Refused)
                response.status = NotFound;
            return;
        }
        response.set_header("Date", clock.text(answer.date, clock.date, clock.dateText));
        response.set_header("Expires", clock.text(answer.expires, clock.expires, clock.expiresText));
        response.set_content(answer.content.constData(), size_t(answer.content.size()), answer.contentType.constData());
    } catch (...) {
    }
}

WebServer::WebServer() : WebServer(Options{}) {}

WebServer::WebServer(Options options) : m_options(std::move(options)), m_shared(std::make_shared<Shared>(m_options)) {}

WebServer::~WebServer()
{
    stop();
}

Status WebServer::start(int port)
{
    // Calling start() while already running succeeds without changing anything.
    if (m_server)
        return Status::ok();
    // Rejected here because port numbers fit in 16 bits.
    if (port < 0 || port > 65535)
        return Status::error(Status::Code::Failed, QStringLiteral("%1 is not a port number").arg(port));
    auto server = std::make_unique<GatedHttpServer>();
    server->set_default_headers({{"Server", ServerSoftwareName}});
    server->set_keep_alive_timeout(KeepAliveSeconds);
    server->set_keep_alive_max_count(KeepAliveRequests);
    server->set_payload_max_length(BodyLimitBytes);
    // The library's default also shares the port with any other listener (SO_REUSEPORT);
    // a taken port must be an error, as it is for every other server.
    server->set_socket_options([](socket_t socket) {
        int yes = 1;
        // Only SO_REUSEADDR is set, which lets a port whose old connections linger in TIME_WAIT be
        // bound again.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    std::shared_ptr<Shared> shared = m_shared;
    const auto handler = [shared](const httplib::Request& request, httplib::Response& response) {
        shared->answer(request, response);
    };
    // Every path gets the same answer, so GET and HEAD skip the library's pattern routing;
    // a POST goes through it, since only routing reads the posted form.
    server->set_pre_routing_handler([handler](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
        handler(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // ".*" sends every POST path to the same handler.
    server->Post(".*", handler);

    // errno is cleared so that a failed bind which sets no error reports the fixed message rather
    // than an earlier error.
    errno = 0;
    int bound = port;
    bool ok = false;
    // With port 0 the system picks a free port and the chosen number is returned. A result of 0 or
    // less means failure.
    if (port == 0) {
        bound = server->bind_to_any_port(m_options.address);
        ok = bound > 0;
    } else {
        ok = server->bind_to_port(m_options.address, port);
    }
    if (!ok) {
        const int error = errno;
        return Status::error(Status::Code::IoError, error ? QString::fromLocal8Bit(std::strerror(error))
                                                          : QStringLiteral("the address cannot be listened on"));
    }
    m_port = bound;
    ConnectionGate::Limits limits;
    // The gate always runs exactly `connections` workers, at least one. Each other count limit is
    // also raised to at least 1.
    limits.workers = limits.maxWorkers = size_t(std::max(1, m_options.connections));
    limits.requestTimeout = m_options.requestTimeout;
    limits.keepAliveTimeout = std::chrono::seconds(KeepAliveSeconds);
    limits.writeTimeout = std::chrono::seconds(WriteTimeoutSeconds);
    limits.connectionsPerAddress = std::max<size_t>(1, m_options.connectionsPerAddress);
    limits.connections = std::max<size_t>(1, m_options.connectionLimit);
    limits.bodyLimit = BodyLimitBytes;
    limits.requestsPerConnection = KeepAliveRequests;
    GatedHttpServer* gated = server.get();
    // The callback holds a raw pointer to the server, so the gate must not outlive it.
    m_gate = std::make_unique<ConnectionGate>(gated->listeningSocket(), limits,
                                              [gated](GateConnection& connection, bool last) { return gated->serve(connection, last); });
    // m_server is set only after the gate exists, so isActive() is true only for a fully started
    // server.
    m_server = std::move(server);
    return Status::ok();
}

void WebServer::stop()
{
    if (!m_server)
        return;
    // The gate goes first, so no worker calls serve() on a destroyed server. The server then
    // forgets its listening socket before being destroyed.
    m_gate.reset();
    m_server->forgetListeningSocket();
    m_server.reset();
    m_port = 0;
}

void WebServer::publish(std::shared_ptr<const ServerSnapshot> snapshot)
{
    // The previous snapshot is released here, or when the last request holding it ends.
    std::lock_guard lock(m_shared->mutex);
    m_shared->snapshot = std::move(snapshot);
}

void WebServer::setPassword(const QString& password)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->password = password;
}

std::string httpDate(const QDateTime& moment)
{
    // The C locale keeps the English day and month names whatever the user's locale. The moment is
    // converted to UTC first, so the "GMT" label holds.
    return QLocale::c().toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toStdString();
}

} // namespace telvaris
