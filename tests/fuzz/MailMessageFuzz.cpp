// A received message on arbitrary bytes: taking it apart and decoding every attachment
// never crashes, and stays within the limits.

#include "MailMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace telvaris;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MailLimits limits;
    limits.largestAttachment = 1 << 20;
    const std::unique_ptr<MailMessage> message = MailMessage::fromBytes(bytes, limits);
    if (!message)
        return 0;
    if (message->attachments().size() > limits.mostAttachments)
        std::abort();
    for (const ReceivedAttachment& attachment : message->attachments()) {
        if (attachment.fileName.contains(u'/') || attachment.fileName.contains(u'\\'))
            std::abort();
        QByteArray decoded;
        const MailMessage::Written written = message->attachmentBytes(attachment.position, &decoded);
        if (decoded.size() > limits.largestAttachment || (written != MailMessage::Written::Ok && !decoded.isEmpty()))
            std::abort();
    }
    return 0;
}
