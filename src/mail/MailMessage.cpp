#include "MailMessage.h"

#include "MailBase64.h"

#include <QFile>

#include <gmime/gmime.h>

#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvaris {

namespace {

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct Unref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

// A Content-Type header longer than this counts as a container: its value is not looked at.
constexpr qsizetype LongestContentType = 64 * 1024;

QString cleanText(const char* text)
{
    QString cleaned = QString::fromUtf8(text ? text : "");
    for (QChar& c : cleaned)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return cleaned.simplified();
}

QString extensionForType(const QString& contentType)
{
    static const std::pair<const char*, const char*> known[] = {
        {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"},  {"image/pjpeg", ".jpg"},   {"image/png", ".png"},
        {"image/gif", ".gif"},  {"image/bmp", ".bmp"},  {"image/x-ms-bmp", ".bmp"}, {"image/tiff", ".tif"},
    };
    for (const auto& [type, extension] : known)
        if (contentType == QLatin1String(type))
            return QLatin1String(extension);
    return {};
}

// The name's last component; folders, control characters and trailing dots and blanks go.
QString safeFileName(const QString& name)
{
    QString last = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    last = cleanText(last.toUtf8().constData());
    while (last.endsWith(u'.') || last.endsWith(u' '))
        last.chop(1);
    return last.left(255);
}

// The extension of a name when it is a plain one: a dot and 1 to 8 letters or digits.
QString extensionOfName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot);
    if (extension.size() < 2 || extension.size() > 9)
        return {};
    for (qsizetype i = 1; i < extension.size(); ++i)
        if (extension[i].unicode() > 127 || !extension[i].isLetterOrNumber())
            return {};
    return extension;
}

constexpr QByteArrayView ContentTypeName("content-type");
// A header name is looked at over this many characters at most.
constexpr qsizetype LongestName = 64;

struct PartRef {
    GMimeObject* object = nullptr; // owned by the message
};

} // namespace

struct MailMessage::Parsed {
    GPtr<GMimeStream> stream;
    GPtr<GMimeMessage> message;
    QList<GMimeObject*> attachmentParts; // owned by the message, null for an attached message
};

MailMessage::MailMessage(std::unique_ptr<Parsed> parsed, const MailLimits& limits)
    : m_parsed(std::move(parsed)), m_limits(limits)
{
}

MailMessage::~MailMessage() = default;

void ContainerCounter::feed(const char* data, qsizetype size)
{
    const char* end = data + size;
    const char* p = data;
    while (p < end) {
        if (m_atLineStart) {
            m_atLineStart = false;
            if ((*p == ' ' || *p == '\t') && m_inContentType) {
                m_mode = Mode::Value; // a folded line of the same header: keep collecting
            } else {
                if (m_inContentType)
                    endHeader();
                m_mode = Mode::Name;
                m_nameMatched = 0;
                m_nameLength = 0;
            }
        }
        if (m_mode == Mode::Value) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* stop = newline ? newline : end;
            if (m_header.size() <= LongestContentType)
                m_header.append(p, std::min<qsizetype>(stop - p, LongestContentType + 1 - m_header.size()));
            p = stop;
            if (newline) {
                ++p;
                m_atLineStart = true;
            }
            continue;
        }
        if (m_mode == Mode::Name) {
            // The start of a line that may still be "Content-Type:", blanks and case aside;
            // most lines stray at their first character.
            while (p < end && m_mode == Mode::Name) {
                const char k = *p++;
                if (k == '\n') {
                    m_atLineStart = true;
                    break;
                }
                if (k == ':') {
                    if (m_nameMatched == ContentTypeName.size()) {
                        m_inContentType = true;
                        m_header.clear();
                        m_mode = Mode::Value;
                    } else {
                        m_mode = Mode::Skip; // another header or body text
                    }
                    break;
                }
                if (++m_nameLength > LongestName)
                    m_mode = Mode::Skip;
                else if (k == ' ' || k == '\t')
                    continue;
                else if (m_nameMatched < ContentTypeName.size()
                         && (k >= 'A' && k <= 'Z' ? char(k - 'A' + 'a') : k) == ContentTypeName[m_nameMatched])
                    ++m_nameMatched;
                else
                    m_mode = Mode::Skip;
            }
            continue;
        }
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!newline)
            return;
        p = newline + 1;
        m_atLineStart = true;
    }
}

void ContainerCounter::finish()
{
    if (m_inContentType)
        endHeader();
}

void ContainerCounter::endHeader()
{
    m_inContentType = false;
    const QByteArray value = m_header.toLower();
    if (m_header.size() > LongestContentType || value.contains("multipart") || value.contains("message"))
        ++m_count;
    m_header.clear();
}

std::unique_ptr<MailMessage> MailMessage::fromBytes(const QByteArray& bytes, const MailLimits& limits, Status* error)
{
    initGMime();
    if (bytes.size() > limits.largestMessage) {
        if (error)
            *error = Status::error(Status::Code::Rejected, QStringLiteral("The message is too large."));
        return nullptr;
    }
    ContainerCounter counter;
    counter.feed(bytes.constData(), bytes.size());
    counter.finish();
    if (counter.count() > limits.mostContainers) {
        if (error)
            *error = Status::error(Status::Code::Rejected, QStringLiteral("The message nests too many parts."));
        return nullptr;
    }
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    return parse(stream, limits, error);
}

std::unique_ptr<MailMessage> MailMessage::fromFile(const QString& path, qint64 offset, qint64 length,
                                                   const MailLimits& limits, Status* error)
{
    initGMime();
    auto fail = [error](Status::Code code, const QString& message) -> std::unique_ptr<MailMessage> {
        if (error)
            *error = Status::error(code, message);
        return nullptr;
    };
    // Read-only, and only a regular file: a FIFO named like a message would never end.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
        return fail(errno == ENOENT ? Status::Code::NotFound : Status::Code::IoError,
                    QStringLiteral("The message cannot be opened: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    struct stat status {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return fail(Status::Code::IoError, QStringLiteral("The message is not a regular file."));
    }
    const qint64 end = length < 0 ? qint64(status.st_size) : std::min<qint64>(offset + length, status.st_size);
    if (offset < 0 || offset > end) {
        ::close(handle);
        return fail(Status::Code::NotFound, QStringLiteral("The message is no longer there."));
    }
    if (end - offset > limits.largestMessage) {
        ::close(handle);
        return fail(Status::Code::Rejected, QStringLiteral("The message is too large."));
    }

    ContainerCounter counter;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 at = offset; at < end;) {
        const ssize_t got = ::pread(handle, buffer.data(), size_t(std::min<qint64>(buffer.size(), end - at)), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(handle);
            return fail(Status::Code::IoError, QStringLiteral("The message cannot be read."));
        }
        counter.feed(buffer.constData(), got);
        at += got;
    }
    counter.finish();
    if (counter.count() > limits.mostContainers) {
        ::close(handle);
        return fail(Status::Code::Rejected, QStringLiteral("The message nests too many parts."));
    }
    // The stream owns the handle from here on.
    GMimeStream* stream = g_mime_stream_fs_new_with_bounds(handle, offset, end);
    return parse(stream, limits, error);
}

std::unique_ptr<MailMessage> MailMessage::parse(void* rawStream, const MailLimits& limits, Status* error)
{
    auto parsed = std::make_unique<Parsed>();
    parsed->stream.reset(static_cast<GMimeStream*>(rawStream));
    {
        GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(parsed->stream.get()));
        // Parts stay in the stream and are decoded only when written.
        g_mime_parser_set_persist_stream(parser.get(), TRUE);
        parsed->message.reset(g_mime_parser_construct_message(parser.get(), nullptr));
    }
    if (!parsed->message) {
        if (error)
            *error = Status::error(Status::Code::Corrupt, QStringLiteral("The message cannot be parsed."));
        return nullptr;
    }
    GMimeMessage* message = parsed->message.get();
    std::unique_ptr<MailMessage> result(new MailMessage(std::move(parsed), limits));

    if (InternetAddressList* from = g_mime_message_get_from(message)) {
        // The first mailbox, also inside a group.
        for (int depth = 0; from && depth < 4 && result->m_sender.isEmpty(); ++depth) {
            InternetAddressList* members = nullptr;
            for (int i = 0; i < internet_address_list_length(from); ++i) {
                InternetAddress* address = internet_address_list_get_address(from, i);
                if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
                    result->m_sender = cleanText(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
                    break;
                }
                if (!members && INTERNET_ADDRESS_IS_GROUP(address))
                    members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
            }
            from = members;
        }
    }
    result->m_subject = cleanText(g_mime_message_get_subject(message));
    if (GDateTime* date = g_mime_message_get_date(message))
        result->m_date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date),
                                                       Qt::OffsetFromUTC, int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND));
    result->m_messageId = cleanText(g_mime_message_get_message_id(message));

    // Depth-first, in the order the parts are written; an explicit stack, so that depth is
    // counted and never recursed.
    struct Pending {
        GMimeObject* object;
        int depth;
    };
    QList<Pending> stack;
    if (GMimeObject* root = g_mime_message_get_mime_part(message))
        stack.append({root, 0});
    while (!stack.isEmpty() && result->m_attachments.size() < limits.mostAttachments) {
        const Pending next = stack.takeLast();
        GMimeObject* object = next.object;
        if (GMIME_IS_MULTIPART(object)) {
            if (next.depth >= limits.deepestNesting)
                continue;
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                if (GMimeObject* part = g_mime_multipart_get_part(multipart, i))
                    stack.append({part, next.depth + 1});
            continue;
        }
        ReceivedAttachment attachment;
        attachment.position = int(result->m_attachments.size());
        if (GMimeContentType* type = g_mime_object_get_content_type(object)) {
            attachment.contentType = QString::fromUtf8(g_mime_content_type_get_media_type(type)).toLower() + u'/'
                                     + QString::fromUtf8(g_mime_content_type_get_media_subtype(type)).toLower();
        }
        if (GMIME_IS_MESSAGE_PART(object)) {
            // An attached message is one attachment; what it holds is its own.
            attachment.extension = QStringLiteral(".eml");
            result->m_attachments.append(attachment);
            result->m_parsed->attachmentParts.append(nullptr);
            continue;
        }
        if (!GMIME_IS_PART(object))
            continue;
        GMimePart* part = GMIME_PART(object);
        attachment.fileName = safeFileName(QString::fromUtf8(g_mime_part_get_filename(part)));
        GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
        const bool markedAttachment = disposition && g_mime_content_disposition_is_attachment(disposition);
        // Text without a name is the message's own body, not an attachment.
        if (attachment.contentType.startsWith(QLatin1String("text/")) && attachment.fileName.isEmpty() && !markedAttachment)
            continue;
        attachment.extension = extensionOfName(attachment.fileName);
        if (attachment.extension.isEmpty())
            attachment.extension = extensionForType(attachment.contentType);
        result->m_attachments.append(attachment);
        result->m_parsed->attachmentParts.append(object);
    }
    return result;
}

namespace {

// The most bytes a part's content can decode to: base64 shrinks by a quarter, the others
// never grow.
qint64 decodedBound(GMimeDataWrapper* content)
{
    GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
    const gint64 length = encoded ? g_mime_stream_length(encoded) : 0;
    if (length < 0)
        return std::numeric_limits<qint64>::max();
    return g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 3 : length;
}

// A stream's bytes from its start; null when it cannot be read.
QByteArray readAll(GMimeStream* stream)
{
    if (g_mime_stream_reset(stream) != 0)
        return {};
    const gint64 length = g_mime_stream_length(stream);
    QByteArray all(length > 0 ? qsizetype(length) + 1 : qsizetype(1) << 16, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        // Grown only when full: a stream of known length fits its buffer, and the read
        // that finds its end has the one spare byte.
        if (used == all.size())
            all.resize(all.size() * 2);
        const ssize_t got = g_mime_stream_read(stream, all.data() + used, size_t(all.size() - used));
        if (got > 0) {
            used += got;
            continue;
        }
        // A bounded file stream answers -1 at its end.
        if (got == 0 || g_mime_stream_eos(stream))
            break;
        return {};
    }
    all.resize(used);
    return all;
}

} // namespace

MailMessage::Written MailMessage::writeAttachment(int position, const QString& path) const
{
    if (position < 0 || position >= m_parsed->attachmentParts.size() || !m_parsed->attachmentParts[position])
        return Written::Failed;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(m_parsed->attachmentParts[position]));
    if (!content)
        return Written::Failed;
    // A part that cannot fit is not decoded at all; one that might is checked afterwards.
    if (decodedBound(content) > m_limits.largestAttachment * 4 / 3 + 4)
        return Written::TooLarge;
    const QByteArray native = QFile::encodeName(path);
    const int handle = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
        return Written::Failed;
    GPtr<GMimeStream> out(g_mime_stream_fs_new(handle));
    // The stream writes straight through; its flush would only sync to disk, which held
    // up every message of a walk while its work files go again at once.
    const ssize_t written = g_mime_data_wrapper_write_to_stream(content, out.get());
    out.reset();
    if (written < 0 || written > m_limits.largestAttachment) {
        ::unlink(native.constData());
        return written > m_limits.largestAttachment ? Written::TooLarge : Written::Failed;
    }
    return Written::Ok;
}

MailMessage::Written MailMessage::attachmentBytes(int position, QByteArray* bytes) const
{
    bytes->clear();
    if (position < 0 || position >= m_parsed->attachmentParts.size() || !m_parsed->attachmentParts[position])
        return Written::Failed;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(m_parsed->attachmentParts[position]));
    if (!content)
        return Written::Failed;
    if (decodedBound(content) > m_limits.largestAttachment * 4 / 3 + 4)
        return Written::TooLarge;
    GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
    if (encoded && g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64) {
        // Read in large pieces and decoded in one step: the decoding stream's small reads,
        // each with a seek, cost more than the decoding itself.
        QByteArray text = readAll(encoded);
        if (text.isNull())
            return Written::Failed;
        *bytes = DecodeMailBase64(std::move(text));
    } else {
        GPtr<GMimeStream> out(g_mime_stream_mem_new());
        if (g_mime_data_wrapper_write_to_stream(content, out.get()) < 0)
            return Written::Failed;
        if (GByteArray* decoded = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get())))
            *bytes = QByteArray(reinterpret_cast<const char*>(decoded->data), qsizetype(decoded->len));
    }
    if (bytes->size() > m_limits.largestAttachment) {
        bytes->clear();
        return Written::TooLarge;
    }
    return Written::Ok;
}

} // namespace telvaris
