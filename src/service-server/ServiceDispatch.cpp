#include "ServiceDispatch.h"

namespace telvaris::service {

std::string htmlEscape(std::string_view text)
{
    std::string escaped;
    // Escaping only lengthens the text, so the input size is a lower bound.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string messagePage(std::string_view message)
{
    // The message is escaped, so text from a request cannot add markup or end the page early.
    return "<HTML><HEAD><META charset=\"utf-8\"><TITLE>Telvaris</TITLE></HEAD><BODY>\r\n" + htmlEscape(message)
           + "<BR>\r\n</BODY></HTML>\r\n";
}

ServiceAnswer errorAnswer(int status, std::string_view message)
{
    ServiceAnswer answer;
    answer.status = status;
    answer.body = messagePage(message);
    return answer;
}

ServiceAnswer ServiceDispatch::answer(const ServiceCall& call) const
{
    // An absent h1 is an empty string, which no prefix can match, since the action must be longer
    // than the prefix.
    const std::string& action = call.parameters[1];
    const auto found = m_handlers.find(action);
    if (found != m_handlers.end())
        return found->second(call);
    // Prefixes are tried in ascending map order and the first match wins: with "NEW" and "NEW
    // DATA" both registered, "NEW DATA7" goes to "NEW".
    for (const auto& [prefix, handler] : m_prefixed) {
        if (action.size() > prefix.size() && action.compare(0, prefix.size(), prefix) == 0)
            return handler(call);
    }
    return errorAnswer(400, "Unknown request.");
}

} // namespace telvaris::service
