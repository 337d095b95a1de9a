/*
 * Builds a complete MIME message as bytes with GMime. It checks every address first, then sets
 * From, To, the subject, the current date and a generated Message-ID. The body is a
 * multipart/mixed holding a plain-text part followed by each file as an image/<suffix> part
 * encoded in base64. The whole message is written with CRLF line ends. Any failure returns an
 * empty array and sets the error text when one is asked for. GObjectPtr drops this function's
 * reference on every return path.
 */
#include "OutgoingMail.h"

#include "Translator.h"

#include <QFile>
#include <QFileInfo>

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace telvaris {

namespace {

void initGMime()
{
    static std::once_flag once;
    // call_once makes g_mime_init run once per process, even when several threads build messages
    // at the same time.
    std::call_once(once, [] { g_mime_init(); });
}

template<typename T>
struct GObjectDeleter {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Display names and the subject are single header values: a line break there would start
// a header of its own.
QByteArray oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    // Example: "Hi\r\nthere" becomes "Hi  there" after the loop; simplified() then collapses the
    // run of spaces to give "Hi there".
    return line.simplified().toUtf8();
}

void addMailbox(InternetAddressList* list, const QString& name, const QString& address)
{
    InternetAddress* mailbox =
        internet_address_mailbox_new(oneLine(name).constData(), address.toUtf8().constData());
    internet_address_list_add(list, mailbox);
    // The list keeps its own reference to the mailbox, so this one is released here.
    g_object_unref(mailbox);
}

} // namespace

bool IsAcceptableAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Exactly one '@' is allowed, and it must be neither first nor last. Examples: "@b" and "a@"
    // fail, "a@b@c" fails, and "a@b" passes; longer than 254 characters also fails.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1 || address.size() > 254)
        return false;
    static const QString forbidden = QStringLiteral("<>()[],;:\"\\");
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || forbidden.contains(c))
            return false;
    }
    return true;
}

QString AttachmentContentType(const QString& fileName)
{
    // Example: "IMG.JPG" gives "image/jpg". A name without a suffix gives just "image/".
    return QStringLiteral("image/") + QFileInfo(fileName).suffix().toLower();
}

QByteArray BuildMimeMessage(const OutgoingMail& mail, QString* error)
{
    initGMime();
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // All addresses are checked before anything is built, and the first bad one is named in the
    // error.
    if (!IsAcceptableAddress(mail.senderAddress))
        return fail(TranslateText(QStringLiteral("Not a valid e-mail address:")) + QLatin1Char(' ') + mail.senderAddress);
    for (const MailRecipient& recipient : mail.recipients) {
        if (!IsAcceptableAddress(recipient.address))
            return fail(TranslateText(QStringLiteral("Not a valid e-mail address:")) + QLatin1Char(' ')
                        + recipient.address);
    }

    GObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    addMailbox(g_mime_message_get_from(message.get()), mail.senderName, mail.senderAddress);
    for (const MailRecipient& recipient : mail.recipients)
        addMailbox(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO), recipient.name,
                   recipient.address);
    g_mime_message_set_subject(message.get(), oneLine(mail.subject).constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    // The domain after the single '@' that IsAcceptableAddress guarantees becomes the right-hand
    // side of the generated Message-ID.
    const QByteArray domain = mail.senderAddress.mid(mail.senderAddress.indexOf(QLatin1Char('@')) + 1).toUtf8();
    char* messageId = g_mime_utils_generate_message_id(domain.constData());
    g_mime_message_set_message_id(message.get(), messageId);
    g_free(messageId);

    GObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    GObjectPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(text.get(), mail.body.toUtf8().constData());
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));

    for (const MailAttachment& attachment : mail.attachments) {
        QFile file(attachment.path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(TranslateText(QStringLiteral("The file cannot be read:")) + QLatin1Char(' ') + attachment.path);
        const QByteArray bytes = file.readAll();
        const QString fileName =
            attachment.fileName.isEmpty() ? QFileInfo(attachment.path).fileName() : attachment.fileName;
        // A file name without a suffix gives the type "image/octet-stream".
        const QByteArray subtype = QFileInfo(fileName).suffix().toLower().toUtf8();
        GObjectPtr<GMimePart> part(g_mime_part_new_with_type("image", subtype.isEmpty() ? "octet-stream" : subtype.constData()));
        g_mime_part_set_filename(part.get(), oneLine(fileName).constData());
        g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
        GObjectPtr<GMimeDataWrapper> content(
            g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.get(), content.get());
        // Base64 is set explicitly, so binary picture data is never sent with a line-based
        // encoding.
        g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    GMimeFormatOptions* options = g_mime_format_options_new();
    // CRLF line ends are the form that mail transport expects for a finished message.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    // A negative return from the write means it failed; the options are freed before the check so
    // that both paths release them.
    const bool written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get()) >= 0;
    g_mime_format_options_free(options);
    if (!written)
        return fail(TranslateText(QStringLiteral("The message cannot be built.")));
    GByteArray* built = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The byte array belongs to the stream, so QByteArray's deep copy is needed before `out`
    // releases it.
    return QByteArray(reinterpret_cast<const char*>(built->data), qsizetype(built->len));
}

} // namespace telvaris
