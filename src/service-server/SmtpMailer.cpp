/*
 * Builds a reset mail as raw message text and sends it through libcurl's SMTP client. formatMail
 * writes the headers, with line breaks taken out of every address, the subject as a UTF-8 encoded
 * word and the body in quoted-printable. sendSmtpMail checks the settings and both addresses, then
 * streams that text to the relay through readUpload from an Upload kept on its own stack. Each
 * send uses a curl handle of its own.
 */
#include "SmtpMailer.h"

#include "PasswordHash.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace telvaris::service {

namespace {

// Each CR and LF becomes a space rather than being dropped, so a value can never open a new header
// line, and its length stays the same.
std::string withoutLineBreaks(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// RFC 2047 encoded word, so accented subjects arrive intact.
std::string encodedHeader(const std::string& text)
{
    // Letters, digits and the five signs !*+-/ pass as they are, a space becomes '_', and every
    // other byte becomes =XX in upper-case hex; "Olá" thus gives =?UTF-8?Q?Ol=C3=A1?=.
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded = "=?UTF-8?Q?";
    for (const char c : withoutLineBreaks(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || std::strchr("!*+-/", c))
            encoded += c;
        else if (c == ' ')
            encoded += '_';
        else
            encoded += {'=', digits[byte >> 4], digits[byte & 15]};
    }
    return encoded + "?=";
}

// Only a CR LF pair is kept as a line end; a lone CR or LF is encoded as =0D or =0A. A soft break
// "=" CR LF comes before any piece that would take a line past 75 characters, so an =XX triple is
// never split.
std::string quotedPrintable(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    size_t lineLength = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            encoded += "\r\n";
            lineLength = 0;
            ++i;
            continue;
        }
        std::string piece;
        if ((byte >= 33 && byte <= 126 && byte != '=') || byte == ' ')
            piece = char(byte);
        else
            piece = {'=', digits[byte >> 4], digits[byte & 15]};
        if (lineLength + piece.size() > 75) {
            encoded += "=\r\n";
            lineLength = 0;
        }
        encoded += piece;
        lineLength += piece.size();
    }
    return encoded;
}

struct Upload {
    std::string data;
    size_t offset = 0;
};

// The read callback copies at most size*count bytes from where the last call stopped; once offset
// reaches the end it returns 0, which ends the upload.
size_t readUpload(char* buffer, size_t size, size_t count, void* userData)
{
    auto* upload = static_cast<Upload*>(userData);
    const size_t length = std::min(size * count, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, length);
    upload->offset += length;
    return length;
}

} // namespace

std::string formatMail(const SmtpSettings& settings, const MailMessage& message, std::time_t date)
{
    char dateText[64];
    std::tm utc{};
    gmtime_r(&date, &utc);
    std::strftime(dateText, sizeof dateText, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    // With no '@', find gives npos and npos + 1 wraps to 0, so the whole address becomes the
    // Message-ID's domain.
    const std::string domain = settings.from.substr(settings.from.find('@') + 1);
    return "Date: " + std::string(dateText) + "\r\nFrom: Telvaris <" + withoutLineBreaks(settings.from)
           + ">\r\nTo: <" + withoutLineBreaks(message.to) + ">\r\nSubject: " + encodedHeader(message.subject)
           + "\r\nMessage-ID: <" + randomToken(16) + "@" + withoutLineBreaks(domain)
           + ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
           + quotedPrintable(message.body) + "\r\n";
}

bool sendSmtpMail(const SmtpSettings& settings, const MailMessage& message, std::string* error)
{
    if (settings.url.empty()) {
        *error = "no SMTP relay is set";
        return false;
    }
    if (!isValidEmail(message.to) || !isValidEmail(settings.from)) {
        *error = "an address is not valid";
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        *error = "libcurl cannot start";
        return false;
    }
    // READDATA points at this local, so it must stay alive until curl_easy_perform returns.
    Upload upload{formatMail(settings, message, std::time(nullptr))};
    const std::string from = "<" + settings.from + ">";
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
            curl_slist_append(nullptr, ("<" + message.to + ">").c_str()), curl_slist_free_all);
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    if (settings.url.rfind("smtps://", 0) != 0)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(settings.user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!settings.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
    }
    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        *error = curl_easy_strerror(result);
        return false;
    }
    return true;
}

} // namespace telvaris::service
