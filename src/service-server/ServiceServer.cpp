/*
 * Runs the service's HTTPS front end. start loads the certificate, creates the GatedHttpServer,
 * registers the routes and binds, then hands the listening socket to a ConnectionGate that accepts
 * connections and calls back into the server to serve each one. The service address, in three case
 * spellings, turns multipart posts, URL-encoded posts or query parameters into slots and passes
 * them to the dispatch. The password reset, the static pages and, when m_albums is set, published
 * web pages have their own routes. stop takes things down in the reverse order, gate first.
 */
#include "ServiceServer.h"

#include "ConnectionGate.h"
#include "GatedHttpServer.h"
#include "StaticPages.h"

namespace telvaris::service {

namespace {

const char* const PagePaths[] = {"/", "/index.html", "/exampleAllImages.html", "/exampleReceivingEmailWithPictures.html", "/clubs.html",
                                 "/storagepricestable.html", "/tabeladeprecosarmazenagem.html",
                                 "/outlookinstructions.html", "/instrucoesoutlook.html"};

// Every answer sent through here is marked no-store; the static pages set their content directly
// and do not get this header.
void send(httplib::Response& response, const ServiceAnswer& answer)
{
    response.status = answer.status;
    response.set_header("Cache-Control", "no-store");
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    response.set_content(answer.body, answer.contentType.c_str());
}

// The first field with that name wins; an absent one reads as an empty string.
std::string fieldOf(const FormFields& fields, const char* name)
{
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return {};
}

} // namespace

ServiceServer::ServiceServer(ServerOptions options, const ServiceDispatch& dispatch, AccountService& accounts)
    : m_options(std::move(options)), m_dispatch(dispatch), m_accounts(accounts)
{
}

ServiceServer::~ServiceServer()
{
    // The gate's callback points at the server, so both are torn down before the members go.
    stop();
}

void ServiceServer::route()
{
    httplib::Server& server = *m_server;
    const auto serviceRequest = [this](const httplib::Request& request, httplib::Response& response) {
        ParsedForm form;
        const std::string* file = nullptr;
        // In a multipart form, parts without a file name are text fields; the part "file" with a
        // file name is kept by pointer into the request, valid for this handler call. Other files
        // are ignored.
        if (request.method == "POST" && request.is_multipart_form_data()) {
            FormFields fields;
            for (const auto& [name, part] : request.files) {
                if (part.filename.empty())
                    fields.emplace_back(name, part.content);
                else if (name == "file") // the picture of an upload is not a slot
                    file = &part.content;
            }
            form = slotsFromFields(fields, m_options.formLimits);
        } else if (request.method == "POST"
                   && request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
            form = parseServiceForm(request.body, m_options.formLimits);
        } else {
            // Every other request, GET or a POST of another type, is read from the query string;
            // such a POST's body is not read.
            form = slotsFromFields(FormFields(request.params.begin(), request.params.end()), m_options.formLimits);
        }
        if (!form.ok)
            return send(response, errorAnswer(400, "Malformed request: " + form.error + "."));
        // The call refers to form.values, which lives until the handler returns.
        send(response, m_dispatch.answer({form.values, request.remote_addr, file, request.get_header_value("Authorization")}));
    };
    // httplib matches paths case-sensitively, so each accepted spelling is registered on its own.
    for (const char* path : {"/dllFunctionAsp.html", "/dllfunctionasp.html", "/DLLFUNCTIONASP.HTML"}) {
        server.Post(path, serviceRequest);
        server.Get(path, serviceRequest);
    }

    server.Get("/reset", [this](const httplib::Request& request, httplib::Response& response) {
        send(response, m_accounts.resetForm(request.get_param_value("token")));
    });
    server.Post("/reset", [this](const httplib::Request& request, httplib::Response& response) {
        FormFields fields;
        std::string error;
        // The reset form is decoded as URL-encoded whatever its Content-Type, and only the pair
        // count and escapes are checked here.
        if (!decodeForm(request.body, m_options.formLimits, fields, &error))
            return send(response, errorAnswer(400, "Malformed request: " + error + "."));
        send(response, m_accounts.resetPassword(fieldOf(fields, "token"), fieldOf(fields, "password"),
                                                fieldOf(fields, "confirmation")));
    });

    for (const char* path : PagePaths) {
        server.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
            // An explicit lang parameter is passed next to the Accept-Language header for
            // pageLanguage to choose between.
            const PageLanguage language =
                    pageLanguage(request.get_param_value("lang"), request.get_header_value("Accept-Language"));
            const std::optional<std::string> page =
                    staticPage(request.path, language, request.get_param_value("h5"), m_options.domain);
            if (!page)
                return send(response, errorAnswer(404, "Not found."));
            // The status stays httplib's default 200.
            response.set_content(*page, "text/html; charset=utf-8");
        });
    }

    // Published web pages: under /pages/USER/ on the service's own address, or at the root
    // of USER.HOST where a wildcard name points here.
    if (m_albums) {
        // The first group is the user, without slashes, and the second the page; the base
        // "/pages/USER/" is passed on so the page's own links resolve under it.
        server.Get(R"(/pages/([^/]+)/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string user = request.matches[1];
            const std::optional<ServiceAnswer> page = m_albums->webPage(user, request.matches[2], "/pages/" + user + "/");
            send(response, page ? *page : errorAnswer(404, "Not found."));
        });
        // A catch-all for GET; httplib tries routes in the order they were registered, so the
        // fixed pages and /pages/ above come first.
        server.Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            std::string host = request.get_header_value("Host");
            // The port is cut off and the first label taken: "u1.host:8443" gives the user "u1".
            host = host.substr(0, host.find(':'));
            const size_t dot = host.find('.');
            const std::string user = dot == std::string::npos ? std::string() : host.substr(0, dot);
            std::optional<ServiceAnswer> page;
            if (!user.empty() && user != "www")
                page = m_albums->webPage(user, request.matches[1], "/");
            send(response, page ? *page : errorAnswer(404, "Not found."));
        });
    }

    // Every refusal, also those httplib makes itself (too large, no route), is a small page.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        // Only an empty body is filled, so pages made by errorAnswer keep their own text.
        if (response.body.empty())
            response.set_content(messagePage("Error " + std::to_string(response.status) + "."), "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        // Any exception escaping a handler becomes a 500 page; its details are not sent.
        response.status = 500;
        response.set_content(messagePage("Internal error."), "text/html; charset=utf-8");
    });
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Server", "telvaris-service"}});
}

bool ServiceServer::start(std::string* error)
{
    // The certificate is checked before any server exists; on failure `error` is left as
    // TlsCertificate filled it.
    auto certificate = std::make_shared<TlsCertificate>(m_options.certFile, m_options.keyFile, error);
    if (!certificate->isValid())
        return false;
    m_server = std::make_unique<GatedHttpServer>();
    // Routes are registered before binding, so no connection can reach a server without handlers.
    route();
    m_server->set_payload_max_length(m_options.maxBodyBytes);
    m_server->set_keep_alive_max_count(1000);
    // Port 0 asks for any free port, and bind_to_any_port returns the port it got.
    if (m_options.port == 0) {
        m_port = m_server->bind_to_any_port(m_options.address);
    } else if (m_server->bind_to_port(m_options.address, m_options.port)) {
        m_port = m_options.port;
    }
    if (m_port <= 0) {
        *error = "cannot listen on " + m_options.address + " port " + std::to_string(m_options.port);
        // The server is dropped and the port zeroed, so a failed start leaves nothing listening.
        m_server.reset();
        m_port = 0;
        return false;
    }
    ConnectionGate::Limits limits;
    limits.workers = m_options.threads;
    limits.maxWorkers = m_options.maxThreads;
    limits.handshakeTimeout = m_options.handshakeTimeout;
    limits.requestTimeout = m_options.requestTimeout;
    limits.bodyBytesPerSecond = m_options.bodyBytesPerSecond;
    limits.keepAliveTimeout = std::chrono::seconds(5);
    limits.writeTimeout = m_options.writeTimeout;
    // The floor of 1 keeps a zero option from refusing every connection.
    limits.connectionsPerAddress = std::max<size_t>(1, m_options.connectionsPerAddress);
    limits.connections = std::max<size_t>(1, m_options.connectionLimit);
    limits.bodyLimit = m_options.maxBodyBytes;
    limits.requestsPerConnection = 1000;
    GatedHttpServer* server = m_server.get();
    // The callback holds a raw pointer to the server, so the gate must not outlive m_server.
    m_gate = std::make_unique<ConnectionGate>(server->listeningSocket(), limits,
                                              [server](GateConnection& connection, bool last) { return server->serve(connection, last); },
                                              std::move(certificate));
    return true;
}

void ServiceServer::stop()
{
    // The gate goes first, so no connection is served by a server being destroyed; the server then
    // lets go of the listening socket before it is freed.
    m_gate.reset();
    if (m_server)
        m_server->forgetListeningSocket();
    m_server.reset();
}

} // namespace telvaris::service
