/*
 * Builds the service's static HTML pages as whole strings and picks their language. staticPage
 * maps a path to one page builder. Each builder writes its body in English or Portuguese and wraps
 * it with pageAround, which adds the head, the shared style sheet and the title as heading. The
 * home, clubs and example pages take the language from pageLanguage and link to the other one. The
 * price and instruction pages have one path per language and ignore it. Nothing is kept between
 * calls.
 */
#include "StaticPages.h"

#include "ServiceDispatch.h"

#include <array>
#include <cctype>

namespace telvaris::service {

namespace {

// The title is escaped here, but the body goes in as it is, so each caller escapes any text it did
// not write itself, as instructionsPage does with the mailbox. The lang attribute is "en" or "pt"
// after `language`.
std::string pageAround(std::string_view title, const std::string& body, PageLanguage language)
{
    return std::string("<!DOCTYPE html>\r\n<html lang=\"") + (language == PageLanguage::English ? "en" : "pt")
           + "\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title)
           + "</title><style>body{font-family:sans-serif;max-width:46em;margin:2em auto;padding:0 1em}"
             "td,th{border:1px solid #999;padding:.2em .8em;text-align:center}th{background:#e0e0e0}"
             "tr.free td{color:#c00}table{border-collapse:collapse}</style></head><body>\r\n<h1>"
           + htmlEscape(title) + "</h1>\r\n" + body + "</body></html>\r\n";
}

// Links back to the same path with lang set to the other language, which pageLanguage honours
// before Accept-Language.
std::string otherLanguageLink(std::string_view path, PageLanguage language)
{
    return language == PageLanguage::English ? "<p><a href=\"" + std::string(path) + "?lang=pt\">Português</a></p>\r\n"
                                             : "<p><a href=\"" + std::string(path) + "?lang=en\">English</a></p>\r\n";
}

// The Portuguese example links add ?lang=pt because those pages share one path for both languages.
// The price and instruction links need no parameter, since their Portuguese paths already fix the
// language.
std::string homePage(PageLanguage language)
{
    if (language == PageLanguage::English)
        return pageAround("Telvaris", otherLanguageLink("/", language)
                + "<p>This is a Telvaris service: a place to keep albums of your photos online and to share them, "
                  "run by your family or your club on its own machine. Telvaris Photo Manager logs in here from its "
                  "Internet page.</p>\r\n<ul>\r\n"
                  "<li><a href=\"/exampleAllImages.html\">Telvaris example 1 : Images and Dates</a></li>\r\n"
                  "<li><a href=\"/exampleReceivingEmailWithPictures.html\">Telvaris example 2 : Images and e-mail</a></li>\r\n"
                  "<li><a href=\"/storagepricestable.html\">Prices of user names</a></li>\r\n"
                  "<li><a href=\"/outlookinstructions.html\">Reading your Telvaris mailbox in your mail program</a></li>\r\n"
                  "</ul>\r\n", language);
    return pageAround("Telvaris", otherLanguageLink("/", language)
            + "<p>Este é um serviço Telvaris: um lugar para guardar álbuns das suas fotos na Internet e "
              "partilhá-los, mantido pela sua família ou pelo seu clube na sua própria máquina. O Telvaris Photo "
              "Manager entra aqui a partir da sua página Internet.</p>\r\n<ul>\r\n"
              "<li><a href=\"/exampleAllImages.html?lang=pt\">Exemplo Telvaris 1 : Imagens e datas</a></li>\r\n"
              "<li><a href=\"/exampleReceivingEmailWithPictures.html?lang=pt\">Exemplo Telvaris 2 : Imagens e e-mail</a></li>\r\n"
              "<li><a href=\"/tabeladeprecosarmazenagem.html\">Preços dos nomes de utilizador</a></li>\r\n"
              "<li><a href=\"/instrucoesoutlook.html\">Ler a sua caixa de correio Telvaris no seu programa de correio</a></li>\r\n"
              "</ul>\r\n", language);
}

// A service run by a family or a club is its own club: the page says so and where to start.
std::string clubsPage(PageLanguage language)
{
    if (language == PageLanguage::English)
        return pageAround("Telvaris clubs", otherLanguageLink("/clubs.html", language)
                + "<p>Every Telvaris service is a club: the family or the group that runs it on its own machine. "
                  "Ask the people who run this one to meet them, or start a club of your own with telvaris-service.</p>\r\n"
                  "<p><a href=\"/\">Telvaris</a></p>\r\n", language);
    // Its home link carries ?lang=pt, so the Portuguese choice holds on the way back.
    return pageAround("Clubes Telvaris", otherLanguageLink("/clubs.html", language)
            + "<p>Cada serviço Telvaris é um clube: a família ou o grupo que o mantém na sua própria máquina. "
              "Peça a quem mantém este para os conhecer, ou comece um clube seu com o telvaris-service.</p>\r\n"
              "<p><a href=\"/?lang=pt\">Telvaris</a></p>\r\n", language);
}

// Any number other than 1 gives example 2. `path` is the page's own address and is used only for
// its language link.
std::string examplePage(int number, PageLanguage language)
{
    const bool english = language == PageLanguage::English;
    const std::string path = number == 1 ? "/exampleAllImages.html" : "/exampleReceivingEmailWithPictures.html";
    std::string title;
    std::string text;
    if (number == 1) {
        title = english ? "Telvaris example 1 : Images and Dates" : "Exemplo Telvaris 1 : Imagens e datas";
        text = english ? "<p>Upload photos from the catalogue into an album on the service; each keeps its name and "
                         "date. Make a web page from the album and everyone you give its address sees the photos "
                         "in date order.</p>\r\n"
                       : "<p>Envie fotos do catálogo para um álbum no serviço; cada uma guarda o seu nome e a sua "
                         "data. Faça uma página web a partir do álbum e todos a quem der o endereço veem as fotos "
                         "por ordem de data.</p>\r\n";
    } else {
        title = english ? "Telvaris example 2 : Images and e-mail" : "Exemplo Telvaris 2 : Imagens e e-mail";
        text = english ? "<p>Every account has a mailbox at the service. Pictures sent to it by e-mail can be "
                         "imported into the catalogue from the Internet page, without a mail program.</p>\r\n"
                       : "<p>Cada conta tem uma caixa de correio no serviço. As imagens enviadas para ela por "
                         "e-mail podem ser importadas para o catálogo a partir da página Internet, sem programa "
                         "de correio.</p>\r\n";
    }
    return pageAround(title, otherLanguageLink(path, language) + text
                                     + (english ? "<p><a href=\"/\">Telvaris</a></p>\r\n" : "<p><a href=\"/?lang=pt\">Telvaris</a></p>\r\n"),
                      language);
}

std::string pricePage(PageLanguage language)
{
    const bool english = language == PageLanguage::English;
    struct Row {
        const char* characters;
        const char* month;
        const char* year;
    };
    // Rows run from the longest names to the shortest. The month and year columns hold display
    // text, and the first and last rows leave the year empty.
    static const std::array<Row, 9> rows = {{{"10+", "FREE", ""}, {"9", "$1", "$10"}, {"8", "$2", "$20"},
                                             {"7", "$5", "$50"}, {"6", "$10", "$100"}, {"5", "$20", "$200"},
                                             {"4", "$50", "$500"}, {"3", "$100", "$1000"}, {"1-2", "Reserved", ""}}};
    std::string table = english ? "<table><tr><th>Characters</th><th>Price per month</th><th>Paying one year</th></tr>\r\n"
                                : "<table><tr><th>Caracteres</th><th>Preço por mês</th><th>Pagando um ano</th></tr>\r\n";
    for (const Row& row : rows) {
        std::string month = row.month;
        // Only FREE and Reserved are words; the prices and character counts read the same in both
        // languages.
        if (!english && month == "FREE")
            month = "GRÁTIS";
        else if (!english && month == "Reserved")
            month = "Reservado";
        // The 10+ row alone gets class free, which the tr.free rule in pageAround colours red.
        table += std::string(std::string_view(row.characters) == "10+" ? "<tr class=\"free\">" : "<tr>")
                 + "<td>" + row.characters + "</td><td>" + month + "</td><td>" + row.year + "</td></tr>\r\n";
    }
    table += "</table>\r\n";
    return english ? pageAround("Prices of user names",
                                "<p>A user name of 10 characters or more is free. Shorter names cost by the month; "
                                "10 Mbytes of storage are included for free.</p>\r\n" + table, language)
                   : pageAround("Preços dos nomes de utilizador",
                                "<p>Um nome de utilizador com 10 ou mais caracteres é grátis. Nomes mais curtos pagam-se "
                                "por mês; 10 Mbytes de armazenagem estão incluídos de graça.</p>\r\n" + table, language);
}

std::string instructionsPage(PageLanguage language, std::string_view user, std::string_view domain)
{
    const bool english = language == PageLanguage::English;
    const std::string mailbox = user.empty() ? (english ? "your-name" : "o-seu-nome") + std::string("@") + std::string(domain)
                                             : std::string(user) + "@" + std::string(domain);
    // `user` comes from the request, so the address is escaped once here, and that text is used in
    // both places it appears.
    const std::string shown = htmlEscape(mailbox);
    return english ? pageAround("Reading your Telvaris mailbox in your mail program",
                                "<p>Your mailbox address is <b>" + shown + "</b>.</p>\r\n<ol>\r\n"
                                "<li>In your mail program, add an account.</li>\r\n"
                                "<li>Give " + shown + " as the address and your Telvaris user name and password to log in.</li>\r\n"
                                "<li>Take the incoming and outgoing server names from whoever runs this service.</li>\r\n"
                                "</ol>\r\n", language)
                   : pageAround("Ler a sua caixa de correio Telvaris no seu programa de correio",
                                "<p>O endereço da sua caixa de correio é <b>" + shown + "</b>.</p>\r\n<ol>\r\n"
                                "<li>No seu programa de correio, acrescente uma conta.</li>\r\n"
                                "<li>Indique " + shown + " como endereço e o seu nome de utilizador e a sua senha Telvaris para entrar.</li>\r\n"
                                "<li>Peça os nomes dos servidores de entrada e de saída a quem mantém este serviço.</li>\r\n"
                                "</ol>\r\n", language);
}

} // namespace

// An explicit lang wins: "pt" gives Portuguese and any other non-empty value gives English.
// Otherwise the header is lowered and the first "pt" and "en" in it are compared. For
// "en-US,pt;q=0.8" en is at 0 and pt at 6, so the page is English. "pt-BR,en" gives Portuguese,
// and a header naming neither gives English.
PageLanguage pageLanguage(std::string_view lang, std::string_view acceptLanguage)
{
    if (lang == "pt")
        return PageLanguage::Portuguese;
    if (!lang.empty())
        return PageLanguage::English;
    std::string lower;
    for (const char c : acceptLanguage)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    const size_t pt = lower.find("pt");
    const size_t en = lower.find("en");
    return pt != std::string::npos && (en == std::string::npos || pt < en) ? PageLanguage::Portuguese : PageLanguage::English;
}

// Paths match exactly and case-sensitively, so a path still carrying its query would not match.
// "/" and "/index.html" give the same home page.
std::optional<std::string> staticPage(std::string_view path, PageLanguage language, std::string_view user,
                                      std::string_view domain)
{
    if (path == "/" || path == "/index.html")
        return homePage(language);
    if (path == "/exampleAllImages.html")
        return examplePage(1, language);
    if (path == "/exampleReceivingEmailWithPictures.html")
        return examplePage(2, language);
    if (path == "/clubs.html")
        return clubsPage(language);
    // These four paths fix their page's language and ignore `language`.
    if (path == "/storagepricestable.html")
        return pricePage(PageLanguage::English);
    if (path == "/tabeladeprecosarmazenagem.html")
        return pricePage(PageLanguage::Portuguese);
    if (path == "/outlookinstructions.html")
        return instructionsPage(PageLanguage::English, user, domain);
    if (path == "/instrucoesoutlook.html")
        return instructionsPage(PageLanguage::Portuguese, user, domain);
    // An unknown path gives nullopt, not an error page, so the caller decides the answer.
    return std::nullopt;
}

} // namespace telvaris::service
