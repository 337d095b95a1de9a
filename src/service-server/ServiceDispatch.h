#pragma once
// The service's one request address: the action word in h1 picks the handler. Handlers
// are registered in one place per subsystem (accounts now, albums and mailboxes later) and
// run on the server's threads, so they must be thread-safe.

#include "ServiceForm.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace telvaris::service {

struct ServiceCall {
    const ServiceSlotValues& parameters;
    std::string clientAddress;
    // The multipart form's field "file", when the request carried one.
    const std::string* file = nullptr;
    // The request's Authorization header, for pages opened in a browser.
    std::string authorization;
};

struct ServiceAnswer {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // sent besides the usual ones
};

using ActionHandler = std::function<ServiceAnswer(const ServiceCall&)>;

class ServiceDispatch {
public:
    // `action` exactly as the client sends it in h1 (the words differ in case on purpose).
    void add(const std::string& action, ActionHandler handler) { m_handlers[action] = std::move(handler); }
    // For an action word followed by a value without a separator ("NEW DATA" + a UID): asked
    // when no exact word matches and h1 is longer than `prefix`.
    void addPrefix(const std::string& prefix, ActionHandler handler) { m_prefixed[prefix] = std::move(handler); }
    // An unknown or missing action gets an error page.
    ServiceAnswer answer(const ServiceCall& call) const;

private:
    std::map<std::string, ActionHandler> m_handlers;
    std::map<std::string, ActionHandler> m_prefixed;
};

// "&", "<", ">", '"' and "'" as entities.
std::string htmlEscape(std::string_view text);
// A small HTML page: the body tag ends its line, so a client that reads "the text after the
// line holding <BODY up to the first <BR>" finds `message`.
std::string messagePage(std::string_view message);
ServiceAnswer errorAnswer(int status, std::string_view message);

} // namespace telvaris::service
