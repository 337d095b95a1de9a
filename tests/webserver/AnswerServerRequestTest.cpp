// From a request to the page lines, the picture and the headers' values, without a socket.

#include "AnswerServerRequest.h"
#include "RequestParameters.h"
#include "WebServerTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Builds the expected lines of an HTML page: the shared head lines, the body lines as given, the
// closing line, then one empty final entry, which every expected page in this file ends with.
QStringList html(QStringList body)
{
    return HtmlHead + body + QStringList{HtmlEnd, QString()};
}

// WML lines: the first body line follows "<card>" on the same line.
QStringList wml(QStringList body)
{
    QStringList lines = WmlHead;
    // The closing tags are appended before the opening tag is prepended, so an empty body still
    // has a first line to prepend to: wml({}) gives the WML head, then "<card></card></wml>", then
    // the empty final entry.
    body.append(QStringLiteral("</card></wml>"));
    body.first().prepend(QStringLiteral("<card>"));
    return lines + body + QStringList{QString()};
}

// Expected body of the password form. The password field is h11 and the submit button ba3; the
// other cases post h11 to log in.
const QStringList HtmlPrompt = {
    QStringLiteral("TELVARIS PHOTO MANAGER<BR><BR><FORM name=\"mainForm\" ACTION=\"\" method=\"post\" accept-charset=\"UTF-8\">"),
    QStringLiteral("<BR><BR><FONT SIZE=5>Password </FONT><INPUT TYPE=PASSWORD name=\"h11\" SIZE=40 VALUE=\"\"><BR>"),
    QStringLiteral("<BR><BR><INPUT name=\"ba3\" type=SUBMIT VALUE=\"Login\">"), QStringLiteral("</FORM>")};

const QString HtmlRoot1 = QStringLiteral("<a href=\"http://pc:8080?h1=directory&amp;h2=/\">/</a></BR>");
const QString HtmlRoot2 = QStringLiteral("<a href=\"http://pc:8080?h1=directory&amp;h2=ALBUM:\">ALBUM:</a></BR>");
const QString WmlRoot1 = QStringLiteral("<a href=\"http://pc:8080?h1=directory&amp;h2=/\">/</a><br/>");
const QString WmlRoot2 = QStringLiteral("<a href=\"http://pc:8080?h1=directory&amp;h2=ALBUM:\">ALBUM:</a><br/>");
const QByteArray HtmlType = "text/html; charset=UTF-8";
// Starts with the WML type, which is what makes a root request answer in WML (compare the case
// whose Accept only lists that type second).
const QString WapAccept = QStringLiteral("text/vnd.wap.wml, image/vnd.wap.wbmp");

// One page request and what must come back: the lines pageLines splits the content into, and the
// Content-Type value.
struct PageCase {
    const char* what;
    QString path;
    QStringList parameters;
    QString accept;
    // serverPassword is the one the server demands; sessionPassword is what the session already
    // holds before the request.
    QString serverPassword;
    QString sessionPassword;
    QStringList lines;
    QByteArray contentType;
    // Default host, so most cases need not give one; the last two cases override it.
    QString host = QStringLiteral("WWW.PC:8080");
};

class AnswerTest : public ::testing::Test {
protected:
    // The context is built from the fixture's snapshot, the given server password and the default
    // service domain. The session is passed by reference, so a caller can see what the answer left
    // in it.
    ServerAnswer answer(const ServerRequest& request, const QString& serverPassword, QString& session)
    {
        const ServerContext context{snapshot.get(), serverPassword, QString(DefaultServiceDomain)};
        return AnswerServerRequest(request, context, session, now);
    }
    // Shortcut for the picture and date tests: host "pc", no server password and a fresh empty
    // session each call.
    ServerAnswer answer(const QString& path, const QStringList& parameters, const QString& accept = {})
    {
        QString session;
        return answer({path, parameters, QStringLiteral("pc"), accept}, QString(), session);
    }

    // The snapshot reads its pictures from this store's folder, so the store must be declared
    // first and outlive the snapshot.
    SampleStore store;
    std::shared_ptr<const ServerSnapshot> snapshot = sampleSnapshot(store.folder());
    // A fixed clock makes the Date and Expires values predictable.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);
};

TEST_F(AnswerTest, PagesLineByLine)
{
    // Album groups name their members with a backslash after the "ALBUM:" prefix.
    const QString albumTrip = QStringLiteral("ALBUM:\\Trip");
    // Expected entry for placement 1: a photo link holding a 50 by 50 thumbnail whose URL path is
    // the file name with ".jpg" added again.
    const QString thumb1 = QStringLiteral("<a href=\"http://pc:8080?h1=photo&amp;h2=1\"><img src=\"http://pc:8080/beach.jpg.jpg?h1=thumbphoto&amp;h2=1\" width=50 height=50> beach.jpg</a></BR>");
    const PageCase cases[] = {
        {"root page for a browser", "/", {}, "text/html,*/*", "", "", html({HtmlRoot1, HtmlRoot2}), HtmlType},
        {"root page for a WAP phone: the first link follows <card>", "/", {}, WapAccept, "", "", wml({WmlRoot1, WmlRoot2}),
         "text/vnd.wap.wml"},
        {"the Accept header must begin with the WML type", "/", {}, "text/html, text/vnd.wap.wml", "", "",
         html({HtmlRoot1, HtmlRoot2}), HtmlType},
        {"h4 in lower case forces WML", "/", {"h4=wmlcard"}, "text/html", "", "", wml({WmlRoot1, WmlRoot2}), "text/vnd.wap.wml"},
        {"WMLDATA is WML too", "/", {"h4=wmldata"}, "", "", "", wml({WmlRoot1, WmlRoot2}), "text/vnd.wap.wml"},
        {"an unknown page kind is HTML", "/", {"h4=PDF"}, WapAccept, "", "", html({HtmlRoot1, HtmlRoot2}), HtmlType},
        {"telvaris.wml names the WML type even for HTML", "/telvaris.wml", {}, "", "", "", html({HtmlRoot1, HtmlRoot2}),
         "text/vnd.wap.wml"},
        {"password prompt, HTML", "/", {}, "", "secret", "", html(HtmlPrompt), HtmlType},
        {"password prompt, WML", "/", {}, WapAccept, "secret", "", wml({"Must Input a Password"}), "text/vnd.wap.wml"},
        {"a wrong password is no password", "/", {"h11=Secret"}, "", "secret", "", html(HtmlPrompt), HtmlType},
        {"the right password", "/", {"h11=secret"}, "", "secret", "", html({HtmlRoot1, HtmlRoot2}), HtmlType},
        {"the session's password", "/", {}, "", "secret", "secret", html({HtmlRoot1, HtmlRoot2}), HtmlType},
        {"a folder's sub-folders and photos", "/", {"h1=directory", "h2=/home/ana/Photos"}, "", "", "",
         html({"<a href=\"http://pc:8080?h1=directory&amp;h2=/home/ana/Photos/2004\">2004</a></BR>", thumb1,
               "<a href=\"http://pc:8080?h1=photo&amp;h2=2\"><img src=\"http://pc:8080/Tom %26 Jerry.jpg?h1=thumbphoto&amp;h2=2\" width=50 height=50> Tom &amp; Jerry</a></BR>"}),
         HtmlType},
        {"a folder in WML lists names", "/", {"h1=directory", "h2=/home/ana/Photos", "h4=WMLCARD"}, "", "", "",
         wml({"<a href=\"http://pc:8080?h1=directory&amp;h2=/home/ana/Photos/2004\">2004</a><br/>",
              "<a href=\"http://pc:8080?h1=photo&amp;h2=1\">beach.jpg</a><br/>",
              "<a href=\"http://pc:8080?h1=photo&amp;h2=2\">Tom &amp; Jerry</a><br/>"}),
         "text/vnd.wap.wml"},
        {"a root's children", "/", {"h1=directory", "h2=/"}, "", "", "",
         html({"<a href=\"http://pc:8080?h1=directory&amp;h2=/home\">home</a></BR>"}), HtmlType},
        {"an album", "/", {"h1=directory", "h2=" + albumTrip}, "", "", "",
         html({"<a href=\"http://pc:8080?h1=photo&amp;h2=3\"><img src=\"http://pc:8080/beach.jpg.jpg?h1=thumbphoto&amp;h2=3\" width=50 height=50> beach.jpg</a></BR>"}),
         HtmlType},
        {"the service's mail domain is cut from h2", "/", {"h1=directory", "h2=ALBUM:\\Trip@TELVARIS.example"}, "", "", "",
         html({"<a href=\"http://pc:8080?h1=photo&amp;h2=3\"><img src=\"http://pc:8080/beach.jpg.jpg?h1=thumbphoto&amp;h2=3\" width=50 height=50> beach.jpg</a></BR>"}),
         HtmlType},
        {"the folder is compared as a value, never as a filter", "/", {"h1=directory", "h2=x' or '1'='1"}, "", "", "", html({}),
         HtmlType},
        {"folder paths compare exactly", "/", {"h1=directory", "h2=/HOME"}, "", "", "", html({}), HtmlType},
        {"a folder without placements or sub-folders", "/", {"h1=directory", "h2=/home/ana/Photos/2004/none"}, "", "", "",
         html({}), HtmlType},
        {"a directory needs the password too", "/", {"h1=directory", "h2=/home/ana/Photos"}, "", "secret", "",
         html(HtmlPrompt), HtmlType},
        {"a path of letters without a dot is an empty page", "/albums", {}, "", "", "", html({}), HtmlType},
        {"a path with dllfunctionasp is not", "/dllfunctionasp", {}, "", "", "", html({HtmlRoot1, HtmlRoot2}),
         HtmlType},
        {"a sub-domain of the service is a nice page", "/", {}, WapAccept, "", "", wml({}), "text/vnd.wap.wml",
         "ana.telvaris.example"},
        {"www of the service is not", "/", {}, "", "", "",
         html({"<a href=\"http://telvaris.example?h1=directory&amp;h2=/\">/</a></BR>",
               "<a href=\"http://telvaris.example?h1=directory&amp;h2=ALBUM:\">ALBUM:</a></BR>"}),
         HtmlType, "www.telvaris.example"},
        {"the script block of an edited nice page", "/", {"h4=htmlnicepage", "h6=EDITnicePAGE"}, "", "", "",
         QStringList{HtmlHead[0], HtmlHead[1], HtmlHead[2], HtmlHead[3], "<SCRIPT LANGUAGE=\"JavaScript1.2\">", "", "f=0;",
                     "function fofs(frameName){", "f=window.parent.frames[frameName];", "if (typeof(f)==\"undefined\")",
                     "f=0;", "return f;", "};", "function gotoOnClick(key){", "var f=window.parent.frames[\"phoneFrame\"];",
                     "f.window.passaParametro=key;", "f.window.gotoOnClick(key);}", "", "</SCRIPT>", HtmlHead[4], HtmlRoot1,
                     HtmlRoot2, HtmlEnd, ""},
         HtmlType},
        {"external pages are empty", "/getExternalWebPage/x.htm", {}, "", "", "", html({}), HtmlType},
        {"RETURNUIDASFILE keeps the kind empty: HTML", "/", {"h1=returnUidAsFile"}, WapAccept, "", "", html({}),
         HtmlType},
        {"no Host header: links start with http:// and the query", "/", {}, "", "", "",
         html({"<a href=\"http://?h1=directory&amp;h2=/\">/</a></BR>", "<a href=\"http://?h1=directory&amp;h2=ALBUM:\">ALBUM:</a></BR>"}),
         HtmlType, ""},
    };
    // Each case runs on its own session copy, so a password given in one case cannot log in a
    // later one.
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        QString session = c.sessionPassword;
        const ServerAnswer a = answer({c.path, c.parameters, c.host, c.accept}, c.serverPassword, session);
        // ASSERT rather than EXPECT: content and type of an answer that was not built are not
        // worth comparing.
        ASSERT_TRUE(a.built);
        EXPECT_FALSE(a.isPicture);
        EXPECT_EQ(pageLines(a.content), c.lines);
        EXPECT_EQ(a.contentType, c.contentType);
    }
}

// A null snapshot stands for an empty catalogue: the root page then carries only the "no
// information" line.
TEST_F(AnswerTest, EmptyCatalogueSaysSo)
{
    QString session;
    const ServerContext context{nullptr, QString(), QString(DefaultServiceDomain)};
    EXPECT_EQ(pageLines(AnswerServerRequest({"/", {}, "pc", ""}, context, session, now).content),
              html({"No information present in Telvaris Photo Manager."}));
}

// The session keeps whatever h11 last held, right or wrong, and a later request without h11 is
// served on the strength of it.
TEST_F(AnswerTest, SessionRemembersTheLastPasswordGiven)
{
    QString session;
    ServerAnswer a = answer({"/", {"h11=wrong"}, "pc", ""}, "secret", session);
    // A wrong password is still stored in the session.
    EXPECT_EQ(session, "wrong");
    a = answer({"/", {"h11=secret"}, "pc", ""}, "secret", session);
    EXPECT_EQ(session, "secret");
    a = answer({"/", {}, "pc", ""}, "secret", session);
    EXPECT_EQ(pageLines(a.content), html({"<a href=\"http://pc?h1=directory&amp;h2=/\">/</a></BR>",
                                          "<a href=\"http://pc?h1=directory&amp;h2=ALBUM:\">ALBUM:</a></BR>"}));
}

TEST_F(AnswerTest, PicturesAndTheirFailures)
{
    // A photo is served as the stored file's bytes, unchanged.
    ServerAnswer photo = answer("/", {"h1=photo", "h2=2"});
    ASSERT_TRUE(photo.built);
    EXPECT_TRUE(photo.isPicture);
    EXPECT_EQ(photo.contentType, "image/jpeg");
    EXPECT_EQ(photo.content, store.bytesOf(2));

    // Also for a WAP phone: the picture keeps its own type.
    ServerAnswer thumb = answer("/beach.jpg", {"h1=thumbphoto", "h2=3"}, WapAccept);
    ASSERT_TRUE(thumb.built);
    EXPECT_EQ(thumb.contentType, "image/jpeg");
    const QImage image = QImage::fromData(thumb.content, "JPEG");
    // Thumbnails come out 50 by 50, as the page's img tags say.
    EXPECT_EQ(image.size(), QSize(50, 50));
    EXPECT_TRUE(thumb.content.startsWith("\xFF\xD8"));

    // Each of these must give an answer that was not built, with no content and no type.
    struct Failure {
        const char* what;
        QStringList parameters;
    } failures[] = {
        {"a photo whose stored copy is missing", {"h1=photo", "h2=4"}},
        {"a thumbnail the photo lacks", {"h1=thumbphoto", "h2=4"}},
        {"a placement number that matches no row", {"h1=photo", "h2=99"}},
        {"a thumbnail of no row", {"h1=thumbphoto", "h2=0"}},
        {"a number that is not one", {"h1=photo", "h2=1 or 1=1"}},
        {"an empty number", {"h1=photo"}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        const ServerAnswer a = answer("/", f.parameters);
        EXPECT_FALSE(a.built);
        EXPECT_TRUE(a.content.isEmpty());
        EXPECT_TRUE(a.contentType.isEmpty());
    }

    // Without the password a picture gets the prompt, not the picture.
    QString session;
    // The password check comes before the picture: the prompt page is returned as a page, not as a
    // picture.
    const ServerAnswer guarded = answer({"/", {"h1=photo", "h2=1"}, "pc", ""}, "secret", session);
    EXPECT_FALSE(guarded.isPicture);
    EXPECT_EQ(pageLines(guarded.content), html(HtmlPrompt));
}

TEST_F(AnswerTest, DateIsTodayAtMidnightAndExpiresADayLater)
{
    const ServerAnswer a = answer("/", {});
    // Date is the start of the current day in UTC, not the current time.
    EXPECT_EQ(a.date, QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC));
    // Expires is the current moment plus one day, keeping its clock time.
    EXPECT_EQ(a.expires, QDateTime(QDate(2026, 3, 15), QTime(15, 9, 26), Qt::UTC));
    // The header form uses the English day and month names, a two-digit day and "GMT".
    EXPECT_EQ(httpDate(a.expires), "Sun, 15 Mar 2026 15:09:26 GMT");
}

TEST(RequestParameters, DecodingKeepsOrderAndEmptyParts)
{
    // Parameters split on '&' and keep their order; "&&" leaves an empty entry, a part without '='
    // is kept as it is, '+' becomes a space and %2F a slash.
    EXPECT_EQ(decodeParameters("h1=directory&h2=%2Fhome%2Fana+b&&x"),
              (QStringList{"h1=directory", "h2=/home/ana b", "", "x"}));
    // Broken escapes stay literally as they were, while a valid UTF-8 sequence decodes to one
    // character.
    EXPECT_EQ(decodeParameters("a=%zz%4&b=%C3%A9"), (QStringList{"a=%zz%4", "b=\u00e9"}));
    // An empty query gives no parameters at all, not one empty entry.
    EXPECT_EQ(decodeParameters(""), QStringList());
}

// A slot is filled from "h<number>=value" parameters only; each case shows which slot receives
// what.
TEST(RequestParameters, SlotsTakeNumberedParametersOnly)
{
    struct Case {
        QStringList parameters;
        int slot;
        QString value;
    } cases[] = {
        {{"h1=a"}, 1, "a"},
        {{"h1=a", "h1=b"}, 1, "b"},
        {{"h01=x"}, 1, "x"},
        {{"hx3=x"}, 3, "x"},
        {{"h+4=x"}, 4, "x"},
        {{"h49=x"}, 49, "x"},
        {{"h2=a=b"}, 2, "a=b"},
        {{"H2=x"}, 2, ""},
        {{"h2"}, 2, ""},
        {{"h-2=x"}, 2, ""},
        {{"h99999999999999999999=x"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters.join('&').toStdString());
        EXPECT_EQ(ParameterSlots::fill(c.parameters)[c.slot], c.value);
    }
    // Only the first 49 parameters count.
    QStringList many(49, QStringLiteral("x=y"));
    many.append(QStringLiteral("h1=late"));
    EXPECT_EQ(ParameterSlots::fill(many)[1], "");
    // Index 48 is the forty-ninth parameter, the last one read, so its value arrives.
    many[48] = QStringLiteral("h1=last");
    EXPECT_EQ(ParameterSlots::fill(many)[1], "last");
}

} // namespace
