// The account operations' logic: reply words, the password change answer, the price
// table's highlighted row and the registration window's steps, with a stand-in service.

#include "AccountOperations.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvaris {
namespace {

TEST(AccountRepliesTest, LoginAndPasswordMail)
{
    struct Login {
        const char* reply;
        bool refused;
    };
    // Only the exact-case "Login failed" counts as refused; upper- and lower-case variants, an
    // empty reply and other text do not.
    for (const Login& c : {Login{"<BODY>\r\nLogin failed<BR>", true}, Login{"LOGIN FAILED", false},
                           Login{"login failed", false}, Login{"", false}, Login{"Welcome", false}})
        EXPECT_EQ(LoginRefused(QString::fromLatin1(c.reply)), c.refused) << c.reply;

    struct Mail {
        const char* reply;
        const char* message;
    };
    // "no email" matches in either case and wins over a password match in the same reply; any
    // reply matching neither, the empty one included, is taken as the password having been sent;
    // every answer is marked translated.
    for (const Mail& c : {Mail{"no email here", "The e-mail address was not found"},
                          Mail{"No Password", "No password was found"},
                          Mail{"NO PASSWORD and NO EMAIL", "The e-mail address was not found"},
                          Mail{"sent", "The password was sent to you by e-mail."},
                          Mail{"", "The password was sent to you by e-mail."}}) {
        const AccountMessage message = PasswordMailMessage(QString::fromLatin1(c.reply));
        EXPECT_EQ(message.english, QLatin1String(c.message)) << c.reply;
        EXPECT_TRUE(message.translated);
    }
}

TEST(AccountRepliesTest, PasswordChangeAnswer)
{
    struct Case {
        const char* reply;
        const char* message;
        bool changed;
    };
    // The message starts after the first CR LF following a case-insensitive BODY tag and ends at
    // the first BR tag; an empty message means success. Without a BODY tag the answer is
    // undefined; without a BR the rest of the reply is the message ("</BODY></HTML>"); without CR
    // LF the text is taken from the reply's start ("<BODY>no line end"); a CR LF inside the text
    // is kept.
    const Case cases[] = {
        {"<HTML>no body tag</HTML>", "Not defined answer from server", false},
        {"", "Not defined answer from server", false},
        {"<HTML><BODY>\r\n<BR>\r\n</BODY>", "SUCCESS: password changed.", true},
        {"<html><body bgcolor=white>\r\n<br></body>", "SUCCESS: password changed.", true},
        {"<HTML><BODY>\r\n</BODY></HTML>", "</BODY></HTML>", false},
        {"<BODY>\r\nOld password wrong<BR>more<BR>", "Old password wrong", false},
        {"<BODY>\r\nline one\r\nline two<br>", "line one\r\nline two", false},
        {"<BODY>no line end<BR>", "<BODY>no line end", false},
    };
    for (const Case& c : cases) {
        const PasswordChangeAnswer answer = ReadPasswordChangeAnswer(QString::fromLatin1(c.reply));
        EXPECT_EQ(answer.message, QLatin1String(c.message)) << c.reply;
        EXPECT_EQ(answer.changed, c.changed) << c.reply;
    }
}

TEST(PriceTableTest, HighlightedRowFollowsTheTrimmedLength)
{
    struct Case {
        const char* text;
        int row;
    };
    // Rows follow the trimmed length L: empty gives -1, L from 3 to 10 gives 11 - L (3 gives 8, 9
    // gives 2), 1 or 2 share row 9, and anything longer than 10 stays on row 1.
    for (const Case& c : {Case{"", -1}, Case{"   ", -1}, Case{"a", 9}, Case{" ab ", 9}, Case{"abc", 8}, Case{"abcdefgh", 3},
                          Case{"abcdefghi", 2}, Case{"abcdefghij", 1}, Case{"a very long user name", 1}})
        EXPECT_EQ(HighlightedPriceRow(QString::fromLatin1(c.text)), c.row) << c.text;
    const PriceTable& prices = UserNamePrices();
    // The table is indexed [row][column]: row 0 is the header, column 0 the character count, so
    // row 1 (ten or more characters) is free and row 8 (three characters) costs the most.
    EXPECT_STREQ(prices[0][0], "Characters");
    EXPECT_STREQ(prices[1][1], "FREE");
    EXPECT_STREQ(prices[8][2], "$1000");
    EXPECT_STREQ(prices[9][0], "1-2");
}

// A stand-in service that records the requests and answers from a script.
struct FakeService {
    std::vector<ServiceSlots> requests;
    std::vector<std::optional<QString>> replies;

    // The returned callable captures this, so the service must outlive it; each call records its
    // slots, then takes the next scripted reply, defaulting to "ok" once the script is used up; a
    // nullopt reply makes that exchange fail.
    ServiceAsk ask()
    {
        return [this](const ServiceSlots& parameters) -> std::optional<QString> {
            requests.push_back(parameters);
            if (replies.empty())
                return QStringLiteral("ok");
            std::optional<QString> reply = replies.front();
            replies.erase(replies.begin());
            return reply;
        };
    }
};

struct Entry {
    const char* typed;
    std::optional<QString> reply; // of the request this entry sends, if it sends one
    const char* edit;             // the edit's text afterwards
    NewUserRegistration::Step step;
    const char* message;          // "" for none
    // Defaults to true; the refusal messages in the cases set it to false.
    bool translated = true;
};

// Drives one entry at a time: its scripted reply is queued before enter() so it answers the
// request that same entry makes, then the edit text, step and at most one told message are
// checked.
void runEntries(NewUserRegistration& registration, FakeService& service, const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.typed);
        if (entry.reply)
            service.replies.push_back(*entry.reply == QLatin1String("<failed exchange>") ? std::nullopt : entry.reply);
        std::vector<AccountMessage> told;
        const QString edit = registration.enter(QString::fromUtf8(entry.typed), service.ask(),
                                                [&told](const AccountMessage& message) { told.push_back(message); });
        EXPECT_EQ(edit, QString::fromUtf8(entry.edit));
        EXPECT_EQ(registration.step(), entry.step);
        // An empty message string means the entry must tell nothing; only the first character is
        // tested.
        if (*entry.message) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].english, QString::fromUtf8(entry.message));
            EXPECT_EQ(told[0].translated, entry.translated);
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

TEST(NewUserRegistrationTest, Steps)
{
    using S = NewUserRegistration;
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool created;
        int requests;
    };
    const QString taken = QStringLiteral("That name is not available: Already Taken.");
    // As scripted: blank or short names are refused locally with no request, and the short name's
    // edit shows it trimmed; an available name and then a password each clear the edit and
    // advance; a confirmation differing even in case returns to the password step with no request;
    // a matching one sends the creation request and leaves the confirmation in the edit. Only an
    // upper-case "FAILED" reply refuses creation; ten trimmed characters earn the welcome, nine
    // the payment message, matching the free row of the price table.
    const std::vector<Case> cases = {
        {"empty entry", {{"   ", {}, "", S::UserNameStep, "No empty strings allowed."}}, false, 0},
        {"two letters with blanks",
         {{" ab ", {}, "ab", S::UserNameStep, "Username must have at least 3 characters.", false}}, false, 0},
        {"name taken", {{"Ann Lee", taken, "Ann Lee", S::UserNameStep, "That name is already taken. Choose another.", false}},
         false, 1},
        {"exchange failed keeps the step", {{"Ann Lee", QStringLiteral("<failed exchange>"), "Ann Lee", S::UserNameStep, ""}},
         false, 1},
        {"ten characters: welcome",
         {{" Family One ", QStringLiteral("available"), "", S::PasswordStep, ""},
          {" secret ", {}, "", S::ConfirmationStep, ""},
          {"secret", QStringLiteral("created"), "secret", S::ConfirmationStep, "Success!  Welcome to the Telvaris community."}},
         true, 2},
        {"nine characters: payment later",
         {{"Nine Char", QStringLiteral("available"), "", S::PasswordStep, ""},
          {"pw", {}, "", S::ConfirmationStep, ""},
          {"pw", QStringLiteral("ok"), "pw", S::ConfirmationStep, "Success!  Payment will be asked for later."}},
         true, 2},
        {"confirmation differs, then matches",
         {{"Family One", QStringLiteral("available"), "", S::PasswordStep, ""},
          {"secret", {}, "", S::ConfirmationStep, ""},
          {"Secret", {}, "", S::PasswordStep, "Passwords do not match. Please, try again.", false},
          {"other", {}, "", S::ConfirmationStep, ""},
          {"other", QStringLiteral("ok"), "other", S::ConfirmationStep, "Success!  Welcome to the Telvaris community."}},
         true, 2},
        {"creation refused",
         {{"Family One", QStringLiteral("available"), "", S::PasswordStep, ""},
          {"secret", {}, "", S::ConfirmationStep, ""},
          {"secret", QStringLiteral("FAILED: no"), "secret", S::ConfirmationStep,
           "Problems creating new user.  Please, try again.", false}},
         false, 2},
        {"failure word in another case is a success",
         {{"Family One", QStringLiteral("available"), "", S::PasswordStep, ""},
          {"secret", {}, "", S::ConfirmationStep, ""},
          {"secret", QStringLiteral("Failed? no"), "secret", S::ConfirmationStep, "Success!  Welcome to the Telvaris community."}},
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registration per case, opened before any entry; created() and closeRequested()
        // agree in every case.
        NewUserRegistration registration;
        registration.opened();
        FakeService service;
        runEntries(registration, service, c.entries);
        EXPECT_EQ(registration.created(), c.created);
        EXPECT_EQ(registration.closeRequested(), c.created);
        EXPECT_EQ(int(service.requests.size()), c.requests);
    }
}

TEST(NewUserRegistrationTest, RequestsCarryTheTrimmedNameAndPassword)
{
    NewUserRegistration registration;
    registration.opened();
    FakeService service;
    // Name and password are trimmed before sending, yet the password's '&', '=' and inner space
    // reach the slots as raw text.
    runEntries(registration, service,
               {{"  Family One  ", QStringLiteral("ok"), "", NewUserRegistration::PasswordStep, ""},
                {" a b&c=d ", {}, "", NewUserRegistration::ConfirmationStep, ""},
                {"a b&c=d", QStringLiteral("ok"), "a b&c=d", NewUserRegistration::ConfirmationStep,
                 "Success!  Welcome to the Telvaris community."}});
    ASSERT_EQ(service.requests.size(), 2u);
    // The name check sends slot 1 "Exists Telvaris" and the name in slot 5; creation puts the name
    // and password in slots 2 and 3 with the two fixed options in slots 7 and 8.
    EXPECT_EQ(service.requests[0][1], QStringLiteral("Exists Telvaris"));
    EXPECT_EQ(service.requests[0][5], QStringLiteral("Family One"));
    const ServiceSlots& create = service.requests[1];
    EXPECT_EQ(create[1], QStringLiteral("Create user"));
    EXPECT_EQ(create[2], QStringLiteral("Family One"));
    EXPECT_EQ(create[3], QStringLiteral("a b&c=d"));
    EXPECT_EQ(create[7], QStringLiteral("DO NOT CREATE RANDOM"));
    EXPECT_EQ(create[8], QStringLiteral("DO NOT GENERATE MENU"));
    EXPECT_EQ(registration.chosenName(), QStringLiteral("Family One"));
    EXPECT_EQ(registration.chosenPassword(), QStringLiteral("a b&c=d"));

    // Closing drops what was entered; opening again starts uncreated.
    registration.closed();
    registration.opened();
    EXPECT_EQ(registration.step(), NewUserRegistration::UserNameStep);
    EXPECT_FALSE(registration.created());
    EXPECT_TRUE(registration.chosenPassword().isEmpty());
}

TEST(NewUserRegistrationTest, Display)
{
    NewUserRegistration registration;
    // display() is computed from the text given and the current step, here the user name step,
    // without opened() having been called: the two trimmed characters show the price table and no
    // sites.
    const NewUserRegistration::Display short2 = registration.display(QStringLiteral(" ab "), QStringLiteral("club.test"));
    EXPECT_FALSE(short2.masked);
    EXPECT_TRUE(short2.prices);
    EXPECT_TRUE(short2.new1);
    EXPECT_FALSE(short2.sites);
    EXPECT_FALSE(short2.pressEnter);

    // A ten-character name gives site names that are lower-cased, with the accent dropped and the
    // space turned into an underscore, in the given domain.
    const NewUserRegistration::Display named = registration.display(QStringLiteral(" João Silva "), QStringLiteral("club.test"));
    EXPECT_FALSE(named.new1);
    EXPECT_TRUE(named.sites);
    EXPECT_EQ(named.site1, QStringLiteral("Your E-mail will be: joao_silva@club.test"));
    EXPECT_EQ(named.site2, QStringLiteral("Your Homepage will be: joao_silva.club.test"));
    EXPECT_EQ(named.site3, QStringLiteral("Your FTP drive will be: ftp://joao_silva@club.test"));

    FakeService service;
    // One accepted name moves the registration to the password step before the next display.
    runEntries(registration, service, {{"Family One", QStringLiteral("ok"), "", NewUserRegistration::PasswordStep, ""}});
    // In the password step the text is masked and the price table and sites are hidden, even for a
    // three-character text.
    const NewUserRegistration::Display password = registration.display(QStringLiteral("abc"), QStringLiteral("club.test"));
    EXPECT_TRUE(password.masked);
    EXPECT_FALSE(password.prices);
    EXPECT_TRUE(password.passwordLabel);
    EXPECT_FALSE(password.confirmationLabel);
    EXPECT_TRUE(password.pressEnter);
    EXPECT_FALSE(password.new1);
    EXPECT_FALSE(password.sites);
}

} // namespace
} // namespace telvaris
