// Messages taken apart: well-formed ones from phones and mail programs, and the malformed,
// deep, huge and oddly named ones a mailbox can hold.

#include "MailMessage.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Checks how MailMessage turns raw message bytes, or a stretch of a mailbox file, into sender,
// subject, date, identifier and a list of attachments, and how it decodes or writes those
// attachments within MailLimits. Small builders put the messages together: headers gives a
// top-level header block with the given Content-Type, imagePart gives one base64 image part, and
// nested wraps an image in a chain of multiparts. The `extra` lines of headers must end in their
// own CRLF, because the final CRLF added here is the blank line that starts the body. Table tests
// run each case under SCOPED_TRACE so a failure names its case, and ContainerCounter is fed the
// same text cut into pieces of several sizes.
QByteArray headers(const QByteArray& contentType, const QByteArray& extra = {})
{
    return "From: Phone <Phone@Example.com>\r\nSubject: s\r\nMessage-ID: <m1@example.com>\r\n"
           "Date: Sat, 12 Dec 2026 10:15:00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: "
           + contentType + "\r\n" + extra + "\r\n";
}

// A non-empty disposition must carry its own CRLF; when it is empty, the CRLF added after it
// becomes the blank line that ends the part's headers, so the part has only the two type headers.
QByteArray imagePart(const QByteArray& disposition, const QByteArray& body = "/9j/4AAQSkZJRg==")
{
    return "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\n" + disposition + "\r\n" + body + "\r\n";
}

// Multiparts nested `depth` deep with an image at the bottom.
QByteArray nested(int depth)
{
    // Built from the inside out: for depth 2 the image is first wrapped with boundary b2, then
    // that whole part with b1, so b1 is outermost.
    QByteArray inner = imagePart("Content-Disposition: attachment; filename=deep.jpg\r\n");
    for (int level = depth; level >= 1; --level) {
        const QByteArray boundary = "b" + QByteArray::number(level);
        inner = "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n" + inner + "--"
                + boundary + "--\r\n";
    }
    // The outermost wrapper starts with its own Content-Type line, so prepending From and Subject
    // makes that line part of the top-level headers.
    return "From: a@b.c\r\nSubject: deep\r\n" + inner;
}

TEST(MailMessage, FindsTheAttachmentsOfMessagesAsTheyCome)
{
    const QByteArray text = "Content-Type: text/plain\r\n\r\nhello\r\n";
    struct Case {
        const char* what;
        QByteArray message;
        // Compared only when the check at the loop's end allows it; see there.
        QStringList names;      // file names of the attachments, in order
        // Each extension keeps the dot and case found in the name, or comes from the part's type
        // when there is no name, or is empty.
        QStringList extensions;
    } cases[] = {
        {"a body and two named pictures",
         headers("multipart/mixed; boundary=x") + "--x\r\n" + text + "--x\r\n"
             + imagePart("Content-Disposition: attachment; filename=\"IMG_1.JPG\"\r\n") + "--x\r\n"
             + imagePart("Content-Disposition: inline; filename=b.png\r\n") + "--x--\r\n",
         {QStringLiteral("IMG_1.JPG"), QStringLiteral("b.png")}, {QStringLiteral(".JPG"), QStringLiteral(".png")}},
        {"a phone's inline picture without a name takes its type's extension",
         headers("multipart/related; boundary=x") + "--x\r\n" + imagePart({}) + "--x--\r\n", {QString()},
         {QStringLiteral(".jpg")}},
        {"a message that is only a picture", headers("image/png; name=p.png"), {QStringLiteral("p.png")},
         {QStringLiteral(".png")}},
        {"alternative bodies are no attachments",
         headers("multipart/alternative; boundary=x") + "--x\r\n" + text + "--x\r\nContent-Type: text/html\r\n\r\n<p>hi</p>\r\n--x--\r\n",
         {}, {}},
        {"a named text file is an attachment",
         headers("multipart/mixed; boundary=x") + "--x\r\n" + text
             + "--x\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\nn\r\n--x--\r\n",
         {QStringLiteral("notes.txt")}, {QStringLiteral(".txt")}},
        {"folders in a name are dropped",
         headers("multipart/mixed; boundary=x") + "--x\r\n"
             + imagePart("Content-Disposition: attachment; filename=\"../../etc/x.jpg\"\r\n") + "--x--\r\n",
         {QStringLiteral("x.jpg")}, {QStringLiteral(".jpg")}},
        {"an encoded name is decoded",
         headers("multipart/mixed; boundary=x") + "--x\r\n"
             + imagePart("Content-Disposition: attachment; filename*=UTF-8''f%C3%A9rias.jpg\r\n") + "--x--\r\n",
         {QStringLiteral("férias.jpg")}, {QStringLiteral(".jpg")}},
        {"a name in raw Latin-1 still gives its extension",
         headers("multipart/mixed; boundary=x") + "--x\r\n"
             + imagePart("Content-Disposition: attachment; filename=\"f\xe9rias.jpg\"\r\n") + "--x--\r\n",
         {}, {QStringLiteral(".jpg")}},
        {"an odd extension is none", headers("application/octet-stream; name=\"a.j/pg\""), {QStringLiteral("pg")}, {QString()}},
        {"a wrong boundary leaves only the preamble", headers("multipart/mixed; boundary=y") + "--x\r\n" + imagePart({}) + "--x--\r\n",
         {}, {}},
        {"a multipart without a boundary", headers("multipart/mixed") + "--x\r\n" + imagePart({}) + "--x--\r\n", {}, {}},
        {"a part cut short", headers("multipart/mixed; boundary=x") + "--x\r\nContent-Type: image/gif\r\n\r\nGIF8", {QString()},
         {QStringLiteral(".gif")}},
        {"nesting within the limit is followed", nested(15), {QStringLiteral("deep.jpg")}, {QStringLiteral(".jpg")}},
        {"nesting beyond the limit is not", nested(17), {}, {}},
    };
    // Every case must still parse; malformed input shows up only as fewer attachments, never as a
    // failed parse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Status error;
        const std::unique_ptr<MailMessage> message = MailMessage::fromBytes(c.message, {}, &error);
        ASSERT_TRUE(message) << error.message().toStdString();
        QStringList names;
        QStringList extensions;
        for (const ReceivedAttachment& attachment : message->attachments()) {
            // Positions count attachments from 0 in message order, not parts, so the text bodies
            // before them do not use up numbers.
            EXPECT_EQ(attachment.position, names.size());
            names.append(attachment.fileName);
            extensions.append(attachment.extension);
        }
        // A case that expects no names but does expect extensions, such as the raw Latin-1 name,
        // leaves the name unchecked and tests only the extension. In the "odd extension" case the
        // name keeps only "pg", what follows the last slash, and because that has no dot the
        // extension is empty.
        if (!c.names.isEmpty() || c.extensions.isEmpty()) {
            EXPECT_EQ(names, c.names);
        }
        EXPECT_EQ(extensions, c.extensions);
    }
}

TEST(MailMessage, ReadsSenderSubjectDateAndIdentifier)
{
    // The From display name and the Subject are encoded words, and the Subject is folded onto a
    // second line starting with a blank, so both decoding and unfolding must happen for the
    // expected subject to come out.
    const QByteArray bytes = "From: =?UTF-8?Q?Jo=C3=A3o?= <Joao@Example.COM>\r\nSubject: =?UTF-8?B?RsOpcmlhczo=?=\r\n two\r\n"
                             "Date: Sat, 12 Dec 2026 10:15:00 +0100\r\nMessage-ID: <abc@x>\r\n\r\nbody\r\n";
    const std::unique_ptr<MailMessage> message = MailMessage::fromBytes(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->senderAddress(), QStringLiteral("Joao@Example.COM"));
    EXPECT_EQ(message->subject(), QStringLiteral("Férias: two"));
    // The +0100 offset must be applied: 10:15 local is 09:15 UTC.
    EXPECT_EQ(message->date().toUTC(), QDateTime(QDate(2026, 12, 12), QTime(9, 15), Qt::UTC));
    // The angle brackets of the Message-ID header are removed.
    EXPECT_EQ(message->messageIdHeader(), QStringLiteral("abc@x"));

    // A message that is only the blank line between headers and body still parses, with empty or
    // invalid fields.
    const std::unique_ptr<MailMessage> bare = MailMessage::fromBytes("\r\n");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->senderAddress().isEmpty());
    EXPECT_FALSE(bare->date().isValid());
}

TEST(MailMessage, LimitsKeepHostileMessagesSmall)
{
    MailLimits limits;
    limits.largestMessage = 4096;
    Status error;
    // 5000 bytes against a limit of 4096 is refused outright, with the Rejected code.
    EXPECT_FALSE(MailMessage::fromBytes(QByteArray(5000, 'a'), limits, &error));
    EXPECT_EQ(error.code(), Status::Code::Rejected);

    // Too many containers to parse at all, however they are nested.
    EXPECT_FALSE(MailMessage::fromBytes(nested(200), {}, &error));
    EXPECT_EQ(error.code(), Status::Code::Rejected);

    // A huge header is read; the message is still usable.
    const QByteArray huge = "Subject: " + QByteArray(2 * 1024 * 1024, 'x') + "\r\nContent-Type: image/jpeg; name=a.jpg\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n!!!not*base64###\r\n";
    const std::unique_ptr<MailMessage> message = MailMessage::fromBytes(huge);
    ASSERT_TRUE(message);
    // The subject is kept at its full 2 MiB length and is not cut down.
    EXPECT_EQ(message->subject().size(), 2 * 1024 * 1024);
    ASSERT_EQ(message->attachments().size(), 1);
    QByteArray decoded;
    message->attachmentBytes(0, &decoded);
    // The body is not valid base64, so whatever the decoder salvages must stay small.
    EXPECT_LE(decoded.size(), 16); // garbage decodes to little, and does not crash

    // An attachment larger than the limit is not written.
    limits = {};
    limits.largestAttachment = 10;
    // 400 base64 characters decode to 300 bytes, far over the limit of 10.
    const QByteArray big = headers("image/jpeg; name=a.jpg", "Content-Transfer-Encoding: base64\r\n")
                           + QByteArray(400, 'A') + "\r\n";
    const std::unique_ptr<MailMessage> large = MailMessage::fromBytes(big, limits);
    ASSERT_TRUE(large);
    QTemporaryDir temp;
    // A refused write must leave no partial file behind.
    EXPECT_EQ(large->writeAttachment(0, temp.filePath(QStringLiteral("a.jpg"))), MailMessage::Written::TooLarge);
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("a.jpg"))));
    EXPECT_EQ(large->attachmentBytes(0, &decoded), MailMessage::Written::TooLarge);
    // The buffer still holds the bytes from the earlier decode, so this checks that a refusal
    // empties it.
    EXPECT_TRUE(decoded.isEmpty());
}

TEST(MailMessage, AnAttachmentDecodesToItsBytesWhateverItsEncodingSizeAndPlace)
{
    // 3 MiB plus 7 bytes: the length leaves 1 over a multiple of 3, so the base64 ends in two
    // padding characters.
    QByteArray large(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 2654435761u) >> 13);
    QByteArray lines; // base64 in lines of 76, as mailers send it
    const QByteArray encoded = large.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + "\r\n";
    struct Case {
        const char* what;
        QByteArray encoding;
        QByteArray body;
        QByteArray bytes;
    } cases[] = {
        {"base64, short", "base64", "iVBORw0KGgo=\r\n", "\x89PNG\r\n\x1a\n"},
        {"base64, larger than a read", "base64", lines, large},
        {"quoted-printable", "quoted-printable", "a=3Db=\r\nc\r\n", "a=bc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        const QByteArray message =
            headers("image/png; name=p.png", "Content-Transfer-Encoding: " + c.encoding + "\r\n") + c.body;
        QFile box(temp.filePath(QStringLiteral("box")));
        ASSERT_TRUE(box.open(QIODevice::WriteOnly));
        // The mailbox separator "From x\n" is 7 bytes, so the message starts at offset 7; the
        // second message after it must not leak into the read.
        box.write("From x\n" + message + "\nFrom y\nSubject: other\n\nnot this\n");
        box.close();
        // The file stretch and the in-memory bytes must decode to the same attachment.
        for (const auto& read : {MailMessage::fromFile(box.fileName(), 7, message.size()), MailMessage::fromBytes(message)}) {
            ASSERT_TRUE(read);
            QByteArray decoded;
            EXPECT_EQ(read->attachmentBytes(0, &decoded), MailMessage::Written::Ok);
            EXPECT_EQ(decoded, c.bytes);
        }
    }
}

TEST(MailMessage, AStretchOfAFileIsReadAsTheMessage)
{
    QTemporaryDir temp;
    const QByteArray message = headers("image/png; name=p.png", "Content-Transfer-Encoding: base64\r\n") + "iVBORw0KGgo=\r\n";
    QFile file(temp.filePath(QStringLiteral("box")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Same layout as above: the message is read from offset 7 for exactly its own length, and the
    // second message must stay out.
    file.write("From x\n" + message + "\nFrom y\nSubject: other\n\n");
    file.close();
    const std::unique_ptr<MailMessage> read = MailMessage::fromFile(file.fileName(), 7, message.size());
    ASSERT_TRUE(read);
    // "s" is the subject that headers always writes.
    EXPECT_EQ(read->subject(), QStringLiteral("s"));
    ASSERT_EQ(read->attachments().size(), 1);
    const QString target = temp.filePath(QStringLiteral("p.png"));
    ASSERT_EQ(read->writeAttachment(0, target), MailMessage::Written::Ok);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\x89PNG\r\n\x1a\n"));
    // The written file must not be readable by group or others.
    EXPECT_EQ(written.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // An existing file is never written over.
    EXPECT_EQ(read->writeAttachment(0, target), MailMessage::Written::Failed);

    Status error;
    // A missing file fails with the NotFound code.
    EXPECT_FALSE(MailMessage::fromFile(temp.filePath(QStringLiteral("gone")), 0, -1, {}, &error));
    EXPECT_EQ(error.code(), Status::Code::NotFound);
    // A folder fails to load as well; its error code is not checked.
    EXPECT_FALSE(MailMessage::fromFile(temp.path(), 0, -1, {}, &error)); // a folder
}

TEST(ContainerCounter, CountsContainerDeclarationsHoweverTheTextIsCut)
{
    struct Case {
        const char* what;
        QByteArray text;
        int count;
    } cases[] = {
        {"plain", "Content-Type: multipart/mixed; boundary=a\r\n\r\n", 1},
        {"folded", "Content-Type:\r\n multipart/mixed;\r\n\tboundary=a\r\n\r\n", 1},
        {"any case, blanks before the colon", "CONTENT-type : Message/RFC822\n\n", 1},
        {"a leaf part", "Content-Type: image/jpeg\n\n", 0},
        {"mentioned in a body line", "Subject: x\n\nwe use multipart/mixed here\n", 0},
        {"a longer header name", "X-Content-Type: multipart/mixed\nContent-Typed: multipart/mixed\n", 0},
        {"a header too long to look at counts", "Content-Type: " + QByteArray(70 * 1024, ' ') + "\n", 1},
        {"three levels", nested(3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pieces of 1 byte, 7 bytes and the whole text must all give the same count, so a header
        // name or type cut at any point is still recognised.
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), c.text.size()}) {
            ContainerCounter counter;
            for (qsizetype at = 0; at < c.text.size(); at += piece)
                counter.feed(c.text.constData() + at, std::min(piece, c.text.size() - at));
            // Called after the last piece so that text not yet ended by a newline is also counted.
            counter.finish();
            EXPECT_EQ(counter.count(), c.count) << "pieces of " << piece;
        }
    }
}

} // namespace
