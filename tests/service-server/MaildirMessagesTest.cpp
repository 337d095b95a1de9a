// Maildir listings and message pages over files written here: which messages a listing shows
// and in what order, and how much of a message is read to list or show it.

#include "MaildirMessages.h"
#include "PeakMemory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utime.h>

namespace telvaris::service {
namespace {

// Builds one whole message: fixed sender, recipient, date and MIME headers around the given
// subject, then `rest`, which brings its own Content-Type, blank line and body (by default a plain
// "Hello").
std::string message(const std::string& subject, const std::string& rest = "Content-Type: text/plain\r\n\r\nHello\r\n")
{
    return "From: Phone <phone@example.org>\r\nTo: ann@club.test\r\nSubject: " + subject
           + "\r\nDate: Sun, 13 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n" + rest;
}

// Each test gets its own temporary maildir, with new/ and cur/ made up front, since deliver()
// opens files inside them and does not create folders.
class MaildirMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("new")));
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("cur")));
    }
    std::string maildir() const { return m_folder.path().toStdString(); }
    // Writes a message file, dated `time`, and gives its path.
    std::string deliver(const std::string& file, const std::string& text, time_t time = 1'765'620'000)
    {
        const std::string path = maildir() + "/" + file;
        QFile out(QString::fromStdString(path));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.data(), qint64(text.size()));
        out.close();
        // Access and modification times are both set to `time`, so a file's date is chosen by the
        // test rather than by when it was written.
        const utimbuf times{time, time};
        utime(path.c_str(), &times);
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(MaildirMessagesTest, NewestFirstWithinTheLimit)
{
    // Odd numbers go to new/ and even ones to cur/, each a minute later than the last, so message
    // 12 is the newest and message 1 the oldest.
    for (int i = 1; i <= 12; ++i) {
        const std::string number = std::to_string(i);
        deliver((i % 2 ? "new/" : "cur/") + std::to_string(1765620000 + i) + ".m" + number + ".host",
                message("message " + number), 1'765'620'000 + i * 60);
    }
    // With twelve messages and a limit of 10, newest first runs from message 12 down to message 3,
    // leaving out 1 and 2.
    const std::vector<MaildirEntry> entries = listMaildir(maildir(), 10);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_NE(entries.front().display.find("message 12"), std::string::npos) << entries.front().display;
    EXPECT_NE(entries.back().display.find("message 3"), std::string::npos) << entries.back().display;
}

// Nests `depth` multiparts below the outer boundary b0: level i opens a part whose boundary is
// b(i+1), the text sits under b(depth), and closings run back from b(depth) to b0. For depth 3
// that is four boundaries and four closing lines.
std::string nestedMultiparts(int depth)
{
    std::string text = "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    // Each inner Content-Type folds its boundary onto a continuation line.
    for (int i = 0; i < depth; ++i)
        text += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed;\r\n boundary=\"b" + std::to_string(i + 1)
                + "\"\r\n\r\n";
    text += "--b" + std::to_string(depth) + "\r\nContent-Type: text/plain\r\n\r\nDeep inside\r\n";
    for (int i = depth; i >= 0; --i)
        text += "--b" + std::to_string(i) + "--\r\n";
    return text;
}

TEST_F(MaildirMessagesTest, WhatIsReadToListAndShowAMessage)
{
    // A plain-text body of 200 lines that only mention multipart types and a boundary, none of
    // them real structure.
    std::string words = "Content-Type: text/plain\r\n\r\n";
    for (int i = 0; i < 200; ++i)
        words += "Send it as multipart/mixed or multipart/related, boundary=\"x\"\r\n";
    struct Case {
        const char* name;
        std::string subject;
        std::string text;
        qint64 size;   // the file is made this large, sparse, past its text
        bool readable; // its page shows its text
    };
    const Case cases[] = {
        {"many multipart words in its text", "words", message("words", words), 0, true},
        {"three nested multiparts", "nested", message("nested", nestedMultiparts(3)), 0, true},
        {"200 nested multiparts", "deep", message("deep", nestedMultiparts(200)), 0, false},
        {"256 MiB, over the limit", "huge", message("huge"), qint64(256) << 20, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // new/ is emptied before each case so that the listing holds just this case's message.
        QDir(QString::fromStdString(maildir() + "/new")).removeRecursively();
        QDir(m_folder.path()).mkpath(QStringLiteral("new"));
        // The running number gives each case a file name of its own.
        const std::string path = deliver("new/" + std::to_string(++number) + ".x.host", c.text);
        if (c.size > 0)
            ASSERT_TRUE(QFile::resize(QString::fromStdString(path), c.size));

        // The peak is reset and a baseline taken right before listing, so the 16 MiB bound
        // (16,777,216 bytes) covers only listing and showing this one message.
        testsupport::resetPeakResident();
        const long long held = testsupport::residentBytes();
        // Every message is listed by its headers, whatever its size or body.
        const std::vector<MaildirEntry> entries = listMaildir(maildir(), 10);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].display.find(c.subject), std::string::npos) << entries[0].display;
        const std::string page = messageViewPage(path);
        EXPECT_EQ(page.find("cannot be read") == std::string::npos, c.readable);
        // Nothing is read whole to find out that it is too large.
        EXPECT_LT(testsupport::peakResidentBytes() - held, 16LL << 20);
    }
}

} // namespace
} // namespace telvaris::service
