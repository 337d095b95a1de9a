// Mail's base64 on arbitrary text: our decoder gives exactly GMime's bytes.

#include "MailBase64.h"

#include <gmime/gmime.h>

#include <cstdlib>
#include <cstring>

// Checks the mail base64 decoder against GMime on arbitrary input: GMime decodes the bytes in one
// step from a fresh state, and any difference in content or length between the two results aborts
// the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every 4 input characters yield at most 3 bytes, and the extra 3 leave room for a partial
    // last group: 6 characters give a buffer of 4 bytes. The array is then cut to the length the
    // decode step reports.
    QByteArray expected(qsizetype(size / 4 * 3 + 3), '\0');
    int state = 0;
    guint32 saved = 0;
    expected.resize(qsizetype(g_mime_encoding_base64_decode_step(data, size, reinterpret_cast<unsigned char*>(expected.data()),
                                                                 &state, &saved)));
    const QByteArray decoded = telvaris::DecodeMailBase64(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (decoded != expected)
        std::abort();
    return 0;
}
