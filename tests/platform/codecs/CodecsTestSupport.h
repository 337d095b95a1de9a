#pragma once
// Test inputs for the codec tests: pictures made by real tools (ImageMagick, netpbm, the MinGW
// binutils) in a fresh temporary folder, and metafiles built from their published record layout.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <initializer_list>

namespace telvaris::codectest {

class ToolFolder {
public:
    QString path(const QString& name) const { return m_folder.filePath(name); }

    // Runs a shell command inside the folder; false (and a test failure) when it fails.
    bool run(const QString& command) const
    {
        QProcess shell;
        shell.setWorkingDirectory(m_folder.path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        const bool finished = shell.waitForFinished(60000);
        const bool ok = finished && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
        EXPECT_TRUE(ok) << command.toStdString() << "\n" << shell.readAll().toStdString();
        return ok;
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QTemporaryDir m_folder;
};

inline void append16(QByteArray& out, int value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

inline void append32(QByteArray& out, quint32 value)
{
    append16(out, int(value & 0xffff));
    append16(out, int(value >> 16));
}

// A placeable WMF of `side` x `side` pixels at 96 dots per inch (in twips), its left half filled red.
inline QByteArray makeWmf(int side)
{
    const int twips = side * 15;
    QByteArray placeable;
    append32(placeable, 0x9AC6CDD7);
    for (int word : {0, 0, 0, twips, twips, 1440, 0, 0})
        append16(placeable, word);
    quint16 checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= qFromLittleEndian<quint16>(placeable.constData() + i);
    append16(placeable, checksum);

    QByteArray records;
    auto record = [&records](int function, std::initializer_list<int> words) {
        append32(records, quint32(3 + words.size()));
        append16(records, function);
        for (int word : words)
            append16(records, word);
    };
    record(0x020B, {0, 0});                      // SETWINDOWORG y, x
    record(0x020C, {twips, twips});              // SETWINDOWEXT y, x
    record(0x02FC, {0, 0x00FF, 0x0000, 0});      // CREATEBRUSHINDIRECT solid, red
    record(0x012D, {0});                         // SELECTOBJECT
    record(0x041B, {twips, twips / 2, 0, 0});    // RECTANGLE bottom, right, top, left
    record(0x0000, {});                          // EOF

    QByteArray header;
    append16(header, 1);
    append16(header, 9);
    append16(header, 0x0300);
    append32(header, quint32((18 + records.size()) / 2));
    append16(header, 1);
    append32(header, 7);
    append16(header, 0);
    return placeable + header + records;
}

// An EMF whose frame is `side` x `side` pixels at 96 dots per inch, its left half filled red.
inline QByteArray makeEmf(int side)
{
    QByteArray records;
    auto record = [&records](quint32 type, std::initializer_list<quint32> values) {
        append32(records, type);
        append32(records, quint32(8 + 4 * values.size()));
        for (quint32 value : values)
            append32(records, value);
    };
    record(39, {1, 0, 0x000000FF, 0});                         // CREATEBRUSHINDIRECT: solid red
    record(37, {1});                                           // SELECTOBJECT
    record(43, {0, 0, quint32(side / 2), quint32(side)});      // RECTANGLE
    record(14, {0, 16, 20});                                   // EOF

    const quint32 frame = quint32(side * 2540 / 96.0 + 0.5);
    QByteArray header;
    append32(header, 1);
    append32(header, 88);
    for (quint32 value : {0u, 0u, quint32(side - 1), quint32(side - 1), 0u, 0u, frame, frame})
        append32(header, value);
    append32(header, 0x464D4520);
    append32(header, 0x10000);
    append32(header, quint32(88 + records.size()));
    append32(header, 5);
    append16(header, 2);
    append16(header, 0);
    append32(header, 0);
    append32(header, 0);
    append32(header, 0);
    for (quint32 value : {1920u, 1080u, 508u, 286u})
        append32(header, value);
    return header + records;
}

// A DOS EPS file: the 30-byte binary header, the PostScript, then the TIFF preview.
inline QByteArray makeDosEps(const QByteArray& postScript, const QByteArray& tiff)
{
    QByteArray eps;
    append32(eps, 0xC6D3D0C5);
    append32(eps, 30);
    append32(eps, quint32(postScript.size()));
    append32(eps, 0);
    append32(eps, 0);
    append32(eps, quint32(30 + postScript.size()));
    append32(eps, quint32(tiff.size()));
    append16(eps, 0xFFFF);
    return eps + postScript + tiff;
}

} // namespace telvaris::codectest
