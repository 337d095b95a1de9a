#pragma once
// Reset mails through an SMTP relay with libcurl: "smtp://host:port" (STARTTLS when the
// relay offers it) or "smtps://host:port". Thread-safe once curl_global_init has run.

#include "AccountService.h"

#include <string>

namespace telvaris::service {

struct SmtpSettings {
    std::string url;  // empty: no relay, every mail fails
    std::string from; // the bare sender address
    std::string user; // for relays that want a login; empty for none
    std::string password;
};

// Headers, the date and the body in UTF-8 quoted-printable are added here; header values
// never carry a line break.
bool sendSmtpMail(const SmtpSettings& settings, const MailMessage& message, std::string* error);
// The message as it goes over the wire (for tests).
std::string formatMail(const SmtpSettings& settings, const MailMessage& message, std::time_t date);

} // namespace telvaris::service
