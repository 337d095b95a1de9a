#pragma once
// SANE's own test backend behind a private configuration folder, a driver that writes down
// the calls it passes on (and can fail some on purpose), and a user with answers prepared.

#include "SaneDriver.h"
#include "ScanAcquisition.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <functional>

namespace telvaris::testing {

// Points SANE at a folder whose dll.conf names only the test backend (or none), with the
// test.conf lines given; each driver init() reads them again. SANE reads the folder's name
// once per process, so every configuration of a test program shares one folder.
class SaneTestConfig {
public:
    explicit SaneTestConfig(const QStringList& testConf = {}, bool withTestBackend = true)
    {
        static QTemporaryDir folder;
        m_folder = folder.path();
        qputenv("SANE_CONFIG_DIR", m_folder.toLocal8Bit());
        write(QStringLiteral("dll.conf"), withTestBackend ? QStringList{QStringLiteral("test")} : QStringList{});
        write(QStringLiteral("test.conf"), QStringList{QStringLiteral("number_of_devices 2"), QStringLiteral("test-picture \"Color pattern\"")} + testConf);
    }
    const QString& folder() const { return m_folder; }

private:
    void write(const QString& name, const QStringList& lines)
    {
        QFile file(QDir(m_folder).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write((lines.join(u'\n') + u'\n').toUtf8());
    }

    QString m_folder;
};

class RecordingDriver : public ScannerDriver {
public:
    ScannerResult init() override { return note(QStringLiteral("init"), failInit ? fail() : real.init()); }
    void exit() override { calls << QStringLiteral("exit"); real.exit(); }
    ScannerResult devices(QList<ScannerDevice>* found) override { return note(QStringLiteral("devices"), real.devices(found)); }
    ScannerResult open(const QString& name) override { return note(QStringLiteral("open ") + name, real.open(name)); }
    void close() override { calls << QStringLiteral("close"); real.close(); }
    ScannerChoices choices() override { return real.choices(); }
    ScannerResult apply(const ScanSettings& settings) override { return note(QStringLiteral("apply"), real.apply(settings)); }
    ScannerResult parameters(ScanFrame* frame) override { return real.parameters(frame); }
    ScannerResult start(ScanFrame* frame) override { return note(QStringLiteral("start"), real.start(frame)); }
    ScannerResult read(unsigned char* buffer, int maxLength, int* length) override
    {
        const ScannerResult result = real.read(buffer, maxLength, length);
        if (afterRead)
            afterRead();
        return result;
    }
    void cancel() override { calls << QStringLiteral("cancel"); real.cancel(); }

    SaneDriver real;
    QStringList calls; // every call but the reads, in order
    bool failInit = false;
    std::function<void()> afterRead; // on the worker thread

private:
    static ScannerResult fail() { return ScannerResult::failed(QStringLiteral("refused on purpose")); }
    ScannerResult note(const QString& call, ScannerResult result)
    {
        calls << call + (result ? QString() : QStringLiteral(" failed"));
        return result;
    }
};

// Answers the questions in the order prepared (No once they run out) and keeps what it saw.
class ScriptedUser : public ScanUser {
public:
    bool ask(const QString& question) override
    {
        questions << question;
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void tell(const QString& message) override { messages << message; }
    void progress(int percent) override { lastProgress = percent; }

    std::deque<bool> answers;
    QStringList questions;
    QStringList messages;
    int lastProgress = -1;
};

} // namespace telvaris::testing
