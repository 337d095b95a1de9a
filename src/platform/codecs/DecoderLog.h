#pragma once
// Messages of the picture libraries (libpng, libtiff, libwmf, Qt's image readers). A broken
// file is common and shows as an invalid picture in the import's counters, so these messages
// are not for the terminal: they go to this log, which keeps nothing unless asked with the
// environment variable TELVARIS_DECODER_LOG (a file to append to, or "-" for the standard error).
// Thread-safe.

#include <QString>

namespace telvaris {

// Hooks the libraries' message handlers to the log; once per process, further calls do nothing.
void routeDecoderMessages();

void logDecoderMessage(const QString& message);

} // namespace telvaris
