#pragma once
// Base64 as mail carries it, decoded about three times as fast as GMime's decoder, which
// was what held a walk of received mail back. Gives exactly GMime's bytes for any text:
// characters outside the alphabet are skipped, the first "=" ends the data, and digits
// that make no whole byte are dropped. Pure; any thread.

#include <QByteArray>

namespace telvaris {

// Decodes in the text's own buffer, which the bytes never outrun, so that a large
// attachment is not held twice.
QByteArray DecodeMailBase64(QByteArray text);

} // namespace telvaris
