// The request-to-page path on arbitrary requests: the document path, the Host and Accept
// headers, the passwords and a query string. No crash; a reply that was built is a page or
// a picture, never half of one; a set password that the request does not bring lets no
// folder link out, nor does one from a client whose passwords are refused.
//
// Input: lines separated by '\n': path, Host, Accept, server password, session password,
// then the query string (the rest, newlines included).

#include "AnswerServerRequest.h"
#include "RequestParameters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace telvaris;

class NoThumbnails : public ThumbnailReader {
public:
    QByteArray thumbnailBmp(qint32 photoNumber) const override
    {
        // A thumbnail that is not a BMP at all, one that is, and none.
        if (photoNumber == 1)
            return QByteArrayLiteral("BM not really a picture");
        if (photoNumber == 2)
            return QByteArray::fromHex("424d3a0000000000000036000000280000000100000001000000010018000000000004000000130b0000130b00000000000000000000ff000000");
        return {};
    }
};

const ServerSnapshot& snapshot()
{
    static QTemporaryDir store;
    static const std::shared_ptr<const ServerSnapshot> built = [] {
        QFile copy(store.filePath(QStringLiteral("UID-1")));
        copy.open(QIODevice::WriteOnly);
        copy.write("\xFF\xD8 a stored copy");
        copy.close();
        ServerSnapshot::Contents contents;
        FolderNode photos{QStringLiteral("Photos"), QStringLiteral("/home/Photos"), {}};
        contents.folders.push_back({QStringLiteral("/"), QStringLiteral("/"), {{QStringLiteral("home"), QStringLiteral("/home"), {photos}}}});
        contents.folders.push_back({QStringLiteral("c:"), QStringLiteral("c:"), {{QStringLiteral("A&B"), QStringLiteral("c:\\A&B"), {}}}});
        contents.placements = {{1, QStringLiteral("a.jpg"), 1}, {2, QStringLiteral("<b>\"&"), 2}, {3, QStringLiteral("c"), 3}};
        contents.placementGroups = {QStringLiteral("/home/Photos"), QStringLiteral("/home/Photos"), QStringLiteral("c:\\A&B")};
        contents.photoUids = {{1, QStringLiteral("UID-1")}, {2, QStringLiteral("../UID-1")}, {3, QStringLiteral("UID-3")}};
        contents.pictureStore = store.path();
        contents.thumbnails = std::make_shared<NoThumbnails>();
        return std::make_shared<const ServerSnapshot>(std::move(contents));
    }();
    return *built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view fields[5];
    size_t start = 0;
    for (std::string_view& field : fields) {
        const size_t end = input.find('\n', start);
        field = input.substr(std::min(start, input.size()), end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? input.size() : end + 1;
    }
    const std::string_view query = input.substr(std::min(start, input.size()));
    const auto text = [](std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); };

    ServerRequest request;
    request.documentPath = u'/' + text(fields[0]);
    request.host = text(fields[1]);
    request.accept = text(fields[2]);
    request.parameters = decodeParameters(query);
    // Every third input comes from a client that must wait before its passwords count.
    const bool refused = size % 3 == 0;
    const ServerContext context{&snapshot(), text(fields[3]), QString(DefaultServiceDomain), refused};
    QString session = text(fields[4]);
    const QString sessionBefore = session;
    const ServerAnswer answer = AnswerServerRequest(request, context, session, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));

    if (!answer.built && (!answer.content.isEmpty() || !answer.contentType.isEmpty()))
        std::abort();
    if (answer.isPicture && answer.contentType != "image/jpeg")
        std::abort();
    // Photo 2's UID leads out of the store: it is never served.
    if (answer.isPicture && answer.content != QByteArray("\xFF\xD8 a stored copy") && !answer.content.startsWith("\xFF\xD8\xFF"))
        std::abort();
    const ParameterSlots filled = ParameterSlots::fill(request.parameters);
    const QString given = filled[11].isEmpty() || refused ? sessionBefore : filled[11];
    if (refused && session != sessionBefore)
        std::abort();
    if ((answer.passwordAttempt == PasswordAttempt::Refused) != (refused && !filled[11].isEmpty()))
        std::abort();
    if (given != context.serverPassword && (answer.isPicture || answer.content.contains("h1=directory&amp;")
                                            || answer.content.contains("h1=photo&amp;")))
        std::abort();
    return 0;
}
