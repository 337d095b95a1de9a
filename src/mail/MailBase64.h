#pragma once
// Base64 as mail carries it, decoded about three times as fast as GMime's decoder, which
// was what held a walk of received mail back. Gives exactly GMime's bytes for any text:
// characters outside the alphabet are skipped, the first "=" ends the data, and digits
// that make no whole byte are dropped. Pure; any thread.

#include <QByteArray>
#include <QByteArrayView>

namespace telvaris {

QByteArray DecodeMailBase64(QByteArrayView text);

} // namespace telvaris
