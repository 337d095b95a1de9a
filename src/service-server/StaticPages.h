#pragma once
// The plain HTML pages the program opens in a browser: the home page and the two examples
// in English or Portuguese, the price tables and the mail-program instructions in the
// language their address names. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace telvaris::service {

enum class PageLanguage { English, Portuguese };

// Portuguese when `lang` says "pt", or when it is empty and Accept-Language puts
// Portuguese before English; English otherwise.
PageLanguage pageLanguage(std::string_view lang, std::string_view acceptLanguage);

// The page at `path`, or nothing for an unknown path. `user` (the h5 parameter of the
// instruction pages) and `domain` name the mailbox shown there.
std::optional<std::string> staticPage(std::string_view path, PageLanguage language, std::string_view user,
                                      std::string_view domain);

} // namespace telvaris::service
