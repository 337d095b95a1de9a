/*
 * Turns one parsed request into its answer. It normalises the parameter slots, picks WML or HTML,
 * and decides whether the request is for a "nice page". It then settles the password against the
 * session's remembered one. Finally it writes the root folder list or a folder's page, or returns
 * a photo's or thumbnail's bytes. Head and closing markup surround whatever body the chosen case
 * adds, and a picture replaces the page text entirely. The snapshot is only read; the one state
 * carried between requests is `sessionPassword`, which the caller keeps and passes back in.
 */
#include "AnswerServerRequest.h"

#include "RequestParameters.h"
#include "ServerPage.h"


namespace telvaris {

namespace {

// Used twice: as the prefix the Accept header is matched against, and as the content type of WML
// replies.
const QString WmlType = QStringLiteral("text/vnd.wap.wml");
// Pages are written in UTF-8; without saying so, browsers read them as Windows-1252 and post
// their forms in it. WML needs no word: XML without an encoding declaration is UTF-8.
const QByteArray HtmlType = QByteArrayLiteral("text/html; charset=UTF-8");

enum class Mode { Wml, Html };

// Only these three upper-cased kinds get WML markup; every other kind, an unknown one included, is
// answered as HTML.
bool isWmlKind(const QString& kind)
{
    return kind == QLatin1String("WMLCARD") || kind == QLatin1String("WMLDATA") || kind == QLatin1String("WMLNICEPAGE");
}

// The Host header lower-cased, without a leading "www.".
QString hostTextOf(const QString& host)
{
    QString text = host.toLower();
    if (text.startsWith(QLatin1String("www.")))
        text.remove(0, 4);
    return text;
}

// Whether `text` names a sub-domain of the service other than www, ftp and mail.
bool namesServiceSubdomain(const QString& text, const QString& domain)
{
    // Without a domain the search below would look for a lone '.', so any dotted text would count.
    if (domain.isEmpty())
        return false;
    const qsizetype at = text.indexOf(u'.' + domain, 0, Qt::CaseInsensitive);
    // A position below 1 also rejects text that starts with the domain, where no sub-domain name
    // precedes it. Example: "photos.telvaris.example" gives at = 6 and part "photos".
    if (at < 1)
        return false;
    QString part = text.left(at);
    if (const qsizetype slashes = part.indexOf(QLatin1String("//")); slashes >= 0)
        part.remove(0, slashes + 2);
    if (part.startsWith(u'/'))
        part.remove(0, 1);
    if (part.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        part.remove(0, 4);
    const QString lower = part.toLower();
    return !lower.isEmpty() && lower != QLatin1String("www") && lower != QLatin1String("ftp") && lower != QLatin1String("mail");
}

// The host is tested when it names the domain; otherwise the document path is, so a sub-domain
// written into the path also counts. Failing that, any non-empty path with no '.' and no
// "dllfunctionasp" is a nice page: "family" is, "telvaris.wml" is not.
bool isNicePageRequest(const ServerRequest& request, const QString& hostText, const QString& path, const QString& domain)
{
    const bool hostNamesDomain = !domain.isEmpty() && hostText.indexOf(u'.' + domain, 0, Qt::CaseInsensitive) >= 1;
    if (namesServiceSubdomain(hostNamesDomain ? hostText : request.documentPath.toLower(), domain))
        return true;
    return !path.isEmpty() && !path.contains(u'.') && !path.contains(QLatin1String("dllfunctionasp"));
}

// Opens the deck and leaves its one card open; AnswerServerRequest closes both after the body.
void AddWmlHead(ServerPage& page)
{
    page.AddPageLine(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
                                    "\"http://www.wapforum.org/DTD/wml_1.1.xml\">"));
    page.AddPageLine(QStringLiteral("<wml>"));
    page.AddPageLine(QStringLiteral("<head>"));
    page.AddPageLine(QStringLiteral("<meta http-equiv=\"Cache-Control\" content=\"cache, store\" />"));
    page.AddPageLine(QStringLiteral("</head>"));
    page.AddPageText(QStringLiteral("<card>"));
}

// With `withScript`, the fixed script block is written, then the two extra texts, each skipped
// when empty. `bodyAttributes` go into the BODY tag unchanged, and the BODY is left open for the
// caller.
void AddHtmlHead(ServerPage& page, bool withScript, const QString& script1, const QString& script2,
                 const QString& bodyAttributes)
{
    page.AddPageLine(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"));
    page.AddPageLine(QStringLiteral("<HTML>"));
    page.AddPageLine(QStringLiteral("<HEAD>"));
    page.AddPageLine(QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"));
    if (withScript) {
        static const char* const script[] = {
            "<SCRIPT LANGUAGE=\"JavaScript1.2\">", "", "f=0;", "function fofs(frameName){",
            "f=window.parent.frames[frameName];", "if (typeof(f)==\"undefined\")", "f=0;", "return f;", "};",
            "function gotoOnClick(key){", "var f=window.parent.frames[\"phoneFrame\"];", "f.window.passaParametro=key;",
            "f.window.gotoOnClick(key);}", ""};
        for (const char* line : script)
            page.AddPageLine(QString::fromLatin1(line));
        if (!script1.isEmpty())
            page.AddPageLine(script1);
        if (!script2.isEmpty())
            page.AddPageLine(script2);
        page.AddPageLine(QStringLiteral("</SCRIPT>"));
    }
    page.AddPageLine(QStringLiteral("</HEAD><BODY ") + bodyAttributes + u'>');
}

// WML is XML, so its line break must be self-closed.
QString linkEnd(Mode mode)
{
    return mode == Mode::Wml ? QStringLiteral("</a><br/>") : QStringLiteral("</a></BR>");
}

// The folder path travels in h2 with h1=directory; the '&' is written as "&amp;" because the href
// sits inside markup.
void addFolderLink(ServerPage& page, Mode mode, const QString& host, const QString& path, const QString& caption)
{
    page.AddPageLine(QStringLiteral("<a href=\"http://") + host + QStringLiteral("?h1=directory&amp;h2=") + linkValue(path)
                     + QStringLiteral("\">") + markupText(caption) + linkEnd(mode));
}

void addDirectoryPage(ServerPage& page, Mode mode, const QString& host, const QString& folder, const ServerSnapshot& snapshot)
{
    // Every node whose path is the folder lists its children; the tree is walked without
    // recursion, in tree order.
    std::vector<const FolderNode*> pending;
    // Roots are pushed in reverse so the first root is popped first; the same reversal of children
    // below keeps the visit in tree order.
    for (auto it = snapshot.folders().rbegin(); it != snapshot.folders().rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        const FolderNode* node = pending.back();
        pending.pop_back();
        if (node->path == folder)
            for (const FolderNode& child : node->children)
                addFolderLink(page, mode, host, child.path, child.text);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(&*it);
    }

    // The photos placed in the folder follow. WML gets a text link, HTML a 50x50 thumbnail link;
    // both point at h1=photo with the placement's Order. The name in the thumbnail's path is only
    // shown to the browser; the picture is found by h2 alone.
    for (const ServerPlacement* placement : snapshot.placementsIn(folder)) {
        const QString order = QString::number(placement->Order);
        const QString link = QStringLiteral("<a href=\"http://") + host + QStringLiteral("?h1=photo&amp;h2=") + order + QStringLiteral("\">");
        if (mode == Mode::Wml) {
            page.AddPageLine(link + markupText(placement->Name) + linkEnd(mode));
        } else {
            page.AddPageLine(link + QStringLiteral("<img src=\"http://") + host + u'/' + linkValue(placement->Name)
                             + QStringLiteral(".jpg?h1=thumbphoto&amp;h2=") + order + QStringLiteral("\" width=50 height=50> ")
                             + markupText(placement->Name) + linkEnd(mode));
        }
    }
}

// The photo of the placement numbered by `argument`; null when the text is not a number
// or no placement has it.
const ServerPlacement* placementOf(const QString& argument, const ServerSnapshot& snapshot)
{
    // Text that is empty or not a whole number, such as "12a", fails toInt and gives null.
    bool ok = false;
    const qint32 order = argument.toInt(&ok);
    return ok ? snapshot.placement(order) : nullptr;
}

} // namespace

ServerAnswer AnswerServerRequest(const ServerRequest& request, const ServerContext& context, QString& sessionPassword,
                                 const QDateTime& now)
{
    // A missing snapshot is answered as an empty one, so the root page shows the no-information
    // text instead of failing.
    static const ServerSnapshot emptySnapshot;
    const ServerSnapshot& snapshot = context.snapshot ? *context.snapshot : emptySnapshot;
    const QString domain = context.serviceDomain;

    ParameterSlots h = ParameterSlots::fill(request.parameters);

    if (!domain.isEmpty() && h[2].endsWith(u'@' + domain, Qt::CaseInsensitive))
        h[2].chop(domain.size() + 1);

    // With no kind given, the Accept header picks one: a value starting with text/vnd.wap.wml
    // gives WMLCARD, anything else HTMLPAGE. A RETURNUIDASFILE request, in any case, keeps an
    // empty kind and so is answered as HTML. Given kinds are upper-cased so later comparisons can
    // be exact.
    if (h[4].isEmpty()) {
        if (h[1].toUpper() != QLatin1String("RETURNUIDASFILE"))
            h[4] = request.accept.toLower().startsWith(WmlType) ? QStringLiteral("WMLCARD") : QStringLiteral("HTMLPAGE");
    } else {
        h[4] = h[4].toUpper();
    }

    const QString hostText = hostTextOf(request.host);
    const QString path = request.documentPath.mid(1).toLower();
    // Any path under getexternalwebpage/ becomes the external-page request, unless h1 already asks
    // for the first one.
    if (path.startsWith(QLatin1String("getexternalwebpage/"))) {
        if (h[1] != QLatin1String("FIRST EXTERNAL WEB PAGE"))
            h[1] = QStringLiteral("GET EXTERNAL WEB PAGE");
    } else if ((h[1].isEmpty() || h[1] == QLatin1String("sentForm") || h[1] == QLatin1String("confirmForm")
                || h[4] == QLatin1String("HTMLNICEPAGE"))
               && isNicePageRequest(request, hostText, path, domain)) {
        // The request becomes Get Data and keeps its side: WMLCARD turns into WMLNICEPAGE, every
        // other kind into HTMLNICEPAGE.
        h[1] = QStringLiteral("Get Data");
        h[4] = h[4] == QLatin1String("WMLCARD") ? QStringLiteral("WMLNICEPAGE") : QStringLiteral("HTMLNICEPAGE");
    }

    const Mode mode = isWmlKind(h[4]) ? Mode::Wml : Mode::Html;
    ServerPage page;
    // The edit script goes only into HTML nice pages whose h6 is EDITnicePAGE; no extra scripts or
    // body attributes are passed.
    if (mode == Mode::Wml)
        AddWmlHead(page);
    else
        AddHtmlHead(page, h[4] == QLatin1String("HTMLNICEPAGE") && h[6] == QLatin1String("EDITnicePAGE"), {}, {}, {});

    const ServerTexts& texts = snapshot.texts();
    PasswordAttempt attempt = PasswordAttempt::None;
    // While the client is refused, a password it brings is replaced by the session's and a warning
    // line is written. Otherwise a brought password is remembered for the session and weighed.
    // With none brought, the remembered one stands in, so later requests of a session need no h11.
    if (!h[11].isEmpty() && context.passwordsRefused) {
        attempt = PasswordAttempt::Refused;
        h[11] = sessionPassword;
        page.AddPageLine(markupText(texts.tooManyAttempts) + (mode == Mode::Wml ? QStringLiteral("<br/>") : QStringLiteral("<BR>")));
    } else if (!h[11].isEmpty()) {
        sessionPassword = h[11];
        attempt = context.serverPassword == h[11] ? PasswordAttempt::Accepted : PasswordAttempt::Rejected;
    } else {
        h[11] = sessionPassword;
    }
    // Error answers still carry the attempt, so the caller can count a rejected password even when
    // no page is built.
    const auto unbuilt = [attempt] {
        ServerAnswer answer;
        answer.passwordAttempt = attempt;
        return answer;
    };
    // Whatever the attempt above, access is decided by the password now in h11, brought or
    // remembered.
    const bool passwordMatches = context.serverPassword == h[11];
    if (!passwordMatches) {
        if (mode == Mode::Wml) {
            page.AddPageLine(markupText(texts.mustInputPassword));
        } else {
            // The form posts back to the same address in UTF-8, carrying the password as h11.
            page.AddPageLine(QStringLiteral("TELVARIS PHOTO MANAGER<BR><BR><FORM name=\"mainForm\" ACTION=\"\" method=\"post\" accept-charset=\"UTF-8\">"));
            page.AddPageLine(QStringLiteral("<BR><BR><FONT SIZE=5>") + markupText(texts.password)
                             + QStringLiteral(" </FONT><INPUT TYPE=PASSWORD name=\"h11\" SIZE=40 VALUE=\"\"><BR>"));
            page.AddPageLine(QStringLiteral("<BR><BR><INPUT name=\"ba3\" type=SUBMIT VALUE=\"") + markupText(texts.login)
                             + QStringLiteral("\">"));
            page.AddPageLine(QStringLiteral("</FORM>"));
        }
    }

    const QString host = linkValue(hostText);
    QByteArray picture;
    // A request for telvaris.wml is labelled WML even when HTML markup was chosen.
    QByteArray contentType = mode == Mode::Wml || path == QLatin1String("telvaris.wml") ? WmlType.toLatin1() : HtmlType;

    // A set password guards every page and picture, not only the first page.
    if (passwordMatches) {
        // With no h1, the root page lists each top-level folder; an empty tree shows the
        // no-information text instead.
        if (h[1].isEmpty()) {
            if (snapshot.folders().empty()) {
                page.AddPageLine(markupText(texts.noInformation));
            } else {
                for (const FolderNode& root : snapshot.folders())
                    addFolderLink(page, mode, host, root.path, root.text);
            }
        } else if (h[1] == QLatin1String("directory")) {
            addDirectoryPage(page, mode, host, h[2], snapshot);
        } else if (h[1] == QLatin1String("thumbphoto") || h[1] == QLatin1String("photo")) {
            // An unknown placement or an empty picture ends without a page, so the reply is only
            // the status. "photo" gives the stored copy, "thumbphoto" the thumbnail JPEG, both by
            // the placement's OrderPhotos.
            const ServerPlacement* placement = placementOf(h[2], snapshot);
            if (!placement)
                return unbuilt();
            picture = h[1] == QLatin1String("photo") ? snapshot.storedCopy(placement->OrderPhotos)
                                                     : snapshot.thumbnailJpeg(placement->OrderPhotos);
            if (picture.isEmpty())
                return unbuilt();
            contentType = QByteArrayLiteral("image/jpeg");
        }
    }

    // Every page is closed here, whatever body was written, including the login form or an unknown
    // h1 that added nothing.
    if (mode == Mode::Wml)
        page.AddPageLine(QStringLiteral("</card></wml>"));
    else
        page.AddPageLine(QStringLiteral("</CENTER></BODY></HTML>"));

    ServerAnswer answer;
    answer.built = true;
    answer.passwordAttempt = attempt;
    answer.contentType = contentType;
    // A picture replaces the page text, so the markup written above is dropped.
    answer.isPicture = !picture.isEmpty();
    answer.content = answer.isPicture ? picture : page.text();
    // Example: a `now` at 14:30 gives `date` at 00:00 of that day, and `expires` at 14:30 the next
    // day, in `now`'s time spec and offset.
    answer.date = now.date().startOfDay(now.timeSpec(), now.offsetFromUtc());
    answer.expires = now.addDays(1);
    return answer;
}

} // namespace telvaris
