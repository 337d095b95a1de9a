#pragma once
// A small catalogue as the server sees it, and a server started on loopback for a test.

#include "ServerSnapshot.h"
#include "WebServer.h"
#include "codecs/Thumbnail.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <httplib.h>

#include <map>
#include <ostream>
#include <memory>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace telvaris::testing {

// Thumbnails made in memory for the photos numbered 1 and 2.
class FakeThumbnails : public ThumbnailReader {
public:
    QByteArray thumbnailBmp(qint32 photoNumber) const override
    {
        if (photoNumber != 1 && photoNumber != 2)
            return {};
        QImage image(80, 40, QImage::Format_RGB32);
        image.fill(photoNumber == 1 ? Qt::darkGreen : Qt::blue);
        return makeThumbnailBmp(image);
    }
};

// Folders "/" > home > ana > Photos > 2004 and ALBUM: > Trip. Placements: 1 beach.jpg
// (photo 1) and 2 "Tom & Jerry" (photo 2) in /home/ana/Photos, 3 beach.jpg (photo 1) in
// ALBUM:\Trip, 4 lost.jpg (photo 3, no stored copy, no thumbnail) in /home/ana/Photos/2004.
inline std::shared_ptr<const ServerSnapshot> sampleSnapshot(const QString& pictureStore)
{
    ServerSnapshot::Contents contents;
    FolderNode y2004{QStringLiteral("2004"), QStringLiteral("/home/ana/Photos/2004"), {}};
    FolderNode photos{QStringLiteral("Photos"), QStringLiteral("/home/ana/Photos"), {y2004}};
    FolderNode ana{QStringLiteral("ana"), QStringLiteral("/home/ana"), {photos}};
    FolderNode home{QStringLiteral("home"), QStringLiteral("/home"), {ana}};
    contents.folders.push_back({QStringLiteral("/"), QStringLiteral("/"), {home}});
    contents.folders.push_back({QStringLiteral("ALBUM:"), QStringLiteral("ALBUM:"),
                                {{QStringLiteral("Trip"), QStringLiteral("ALBUM:\\Trip"), {}}}});
    contents.placements = {{4, QStringLiteral("lost.jpg"), 3},
                           {1, QStringLiteral("beach.jpg"), 1},
                           {2, QStringLiteral("Tom & Jerry"), 2},
                           {3, QStringLiteral("beach.jpg"), 1}};
    contents.placementGroups = {QStringLiteral("/home/ana/Photos/2004"), QStringLiteral("/home/ana/Photos"),
                                QStringLiteral("/home/ana/Photos"), QStringLiteral("ALBUM:\\Trip")};
    contents.photoUids = {{1, QStringLiteral("UID-1")}, {2, QStringLiteral("UID-2")}, {3, QStringLiteral("UID-3")}};
    contents.pictureStore = pictureStore;
    contents.thumbnails = std::make_shared<FakeThumbnails>();
    return std::make_shared<const ServerSnapshot>(std::move(contents));
}

// A picture store with the reduced copies of photos 1 and 2 (not of 3).
class SampleStore {
public:
    SampleStore()
    {
        QDir().mkpath(folder());
        for (int photo : {1, 2}) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(photo == 1 ? Qt::red : Qt::yellow);
            image.save(folder() + QStringLiteral("/UID-%1").arg(photo), "JPEG");
        }
    }
    QString folder() const { return m_temp.filePath(QStringLiteral("images")); }
    QByteArray bytesOf(int photo) const
    {
        QFile file(folder() + QStringLiteral("/UID-%1").arg(photo));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_temp;
};

// The lines of a page text; the last one is the empty line after the final CR LF.
inline QStringList pageLines(const QByteArray& text)
{
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    if (text.endsWith("\r\n"))
        lines.removeLast();
    return lines;
}

inline const QStringList HtmlHead = {
    QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"), QStringLiteral("<HTML>"),
    QStringLiteral("<HEAD>"), QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
    QStringLiteral("</HEAD><BODY >")};
inline const QString HtmlEnd = QStringLiteral("</CENTER></BODY></HTML>");
inline const QStringList WmlHead = {
    QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
                   "\"http://www.wapforum.org/DTD/wml_1.1.xml\">"),
    QStringLiteral("<wml>"), QStringLiteral("<head>"),
    QStringLiteral("<meta http-equiv=\"Cache-Control\" content=\"cache, store\" />"), QStringLiteral("</head>")};

// A server on 127.0.0.1 and a free port, serving the sample catalogue.
class LoopbackServer {
public:
    explicit LoopbackServer(WebServer::Options options = loopback())
        : server(options)
    {
        server.publish(sampleSnapshot(store.folder()));
    }
    static WebServer::Options loopback()
    {
        WebServer::Options options;
        options.address = "127.0.0.1";
        return options;
    }
    bool start() { return bool(server.start(0)); }
    httplib::Client client() const
    {
        httplib::Client client("127.0.0.1", server.port());
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client;
    }

    SampleStore store;
    WebServer server;
};

} // namespace telvaris::testing
