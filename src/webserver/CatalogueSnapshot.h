#pragma once
// Builds the web server's snapshot from the catalogue. Runs on the thread that owns the
// catalogue, which calls it again after every change it wants visitors to see.

#include "ServerSnapshot.h"

#include <memory>

namespace telvaris {

class Catalogue;

// `texts` are the page texts already translated by the caller.
std::shared_ptr<const ServerSnapshot> makeServerSnapshot(Catalogue& catalogue, const ServerTexts& texts = {});

// The page texts in the current language (TranslateText); owner thread only.
ServerTexts translatedServerTexts();

} // namespace telvaris
