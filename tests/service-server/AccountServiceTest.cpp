// The account requests as the client sends them, against a fresh accounts file: the
// reply words the client looks for, the throttle, the rate limits, the reset link and its
// one use.

#include "AccountService.h"
#include "PasswordHash.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <thread>
#include <vector>

namespace telvaris::service {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh accounts file, a service on a clock the test sets, a mail sender that
// records or fails, and two accounts: one with a mail address and one with none.
class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hashing must be ready before hashPassword is called below.
        ASSERT_TRUE(initialisePasswordHashing());
        std::string error;
        m_store = AccountStore::open(m_folder.filePath(QStringLiteral("accounts.sqlite")).toStdString(), &error);
        // open fills error on failure, so it is printed with the assertion.
        ASSERT_TRUE(m_store) << error;
        AccountOptions options;
        options.publicUrl = "https://club.test:8443";
        // Two wrong passwords are free; the next failure brings an hour's pause, which the
        // throttle tests count on.
        options.throttle.freeFailures = 2;
        options.throttle.firstPause = 1h;
        // Room for the cases below; RateLimits finds where they stop.
        options.newAccounts = {6, 1h};
        options.resetMails = {5, 1h};
        // The service reads time only through this, so tests move it by adding seconds to m_now,
        // such as 3600 to pass an hour's window.
        options.now = [this] { return m_now; };
        m_service = std::make_unique<AccountService>(*m_store, [this](const MailMessage& message, std::string* error) {
            // With m_mailFails set, the sender reports an error and records nothing; otherwise
            // each message is kept for the test to read.
            if (m_mailFails) {
                *error = "relay down";
                return false;
            }
            m_mails.push_back(message);
            return true;
        }, options);
        // Routes the account actions to m_dispatch, the path that ask() uses.
        m_service->registerActions(m_dispatch);
        // The second account has an empty mail address, for the reply that there is no mail.
        ASSERT_EQ(m_store->create({"Ann Lee", hashPassword("first"), "ann@club.test"}), CreateOutcome::Created);
        ASSERT_EQ(m_store->create({"no mail here", hashPassword("pw"), ""}), CreateOutcome::Created);
    }

    std::string ask(std::map<int, std::string> filled, const std::string& address = "10.0.0.1")
    {
        ServiceSlotValues values;
        for (const auto& [number, text] : filled)
            values.slot[size_t(number)] = text;
        return m_dispatch.answer({values, address}).body;
    }
    std::string login(const std::string& user, const std::string& password, const std::string& address = "10.0.0.1")
    {
        // Slot 1 carries the action, slot 2 the user and slot 3 the password; slot 8 carries the
        // text the client sends there.
        return ask({{1, "LOGIN"}, {2, user}, {3, password}, {8, "DO NOT GENERATE MENU"}}, address);
    }
    // Any reply holding "Login failed" counts as a refusal.
    static bool refused(const std::string& reply) { return reply.find("Login failed") != std::string::npos; }
    // What the client shows after a password change: the text after the body line up to <BR>.
    static std::string changeMessage(const std::string& reply)
    {
        // It runs from "<BODY" to the next CR LF, then up to "<BR>". With the page messagePage
        // builds, the result is the escaped message; an empty result means <BR> follows the line
        // break at once.
        const size_t body = reply.find("<BODY");
        const size_t line = reply.find("\r\n", body);
        return reply.substr(line + 2, reply.find("<BR>", line) - line - 2);
    }
    // The wait a refusal names, in seconds; -1 when it names none.
    static long long namedWait(const std::string& reply)
    {
        std::smatch match;
        // "minute" also matches "minutes": "Try again in 10 minutes" gives 600, and "Try again in
        // 45 seconds" gives 45.
        if (!std::regex_search(reply, match, std::regex("Try again in ([0-9]+) (second|minute)")))
            return -1;
        return std::stoll(match[1]) * (match[2] == "minute" ? 60 : 1);
    }
    std::string createUser(const std::string& user, const std::string& address)
    {
        // Every account made this way has the password pw.
        return ask({{1, "Create user"}, {2, user}, {3, "pw"}, {7, "DO NOT CREATE RANDOM"}, {8, "DO NOT GENERATE MENU"}},
                   address);
    }
    std::string tokenFromMail() const
    {
        // Needs at least one recorded mail; takes the 64 characters after "token=" in the newest
        // one.
        const std::string& body = m_mails.back().body;
        const size_t at = body.find("token=");
        return body.substr(at + 6, 64);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<AccountService> m_service;
    ServiceDispatch m_dispatch;
    std::vector<MailMessage> m_mails;
    bool m_mailFails = false;
    // The starting clock, in seconds; the tests rely only on what they add to it.
    std::int64_t m_now = 1'800'000'000;
};

TEST_F(AccountServiceTest, Login)
{
    struct Case {
        const char* name;
        std::string user, password;
        bool accepted;
    };
    const Case cases[] = {
        {"right password", "Ann Lee", "first", true},
        {"name in other case, blanks as underscores", "ann_lee", "first", true},
        {"wrong password", "Ann Lee", "First", false},
        {"unknown user", "Nobody Here", "first", false},
        {"empty password", "Ann Lee", "", false},
        {"empty user", "", "first", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each from its own address, so the throttle stays out of it.
        const std::string reply = login(c.user, c.password, std::string("10.1.0.") + c.name);
        EXPECT_EQ(!refused(reply), c.accepted) << reply;
        // The reply never echoes the password, accepted or not.
        EXPECT_EQ(reply.find("first"), std::string::npos);
    }
}

TEST_F(AccountServiceTest, RepeatedFailuresHoldBackTheAccountAndTheAddress)
{
    // Two failures from one address use up the free ones, both for the account and for the
    // address.
    EXPECT_TRUE(refused(login("Ann Lee", "guess1", "10.0.0.9")));
    EXPECT_TRUE(refused(login("Ann Lee", "guess2", "10.0.0.9")));
    // Now held back: even the right password is not weighed, from this address or another.
    EXPECT_TRUE(refused(login("Ann Lee", "first", "10.0.0.9")));
    EXPECT_TRUE(refused(login("Ann Lee", "first", "10.0.0.10")));
    // The address is held back for other accounts too.
    EXPECT_TRUE(refused(login("no mail here", "pw", "10.0.0.9")));
    // Neither the address nor the account is held, so this login is accepted.
    EXPECT_FALSE(refused(login("no mail here", "pw", "10.0.0.11")));
}

TEST_F(AccountServiceTest, NamesAndRegistration)
{
    struct Case {
        const char* name;
        std::string user;
        bool taken;   // "Exists Telvaris" says ALREADY TAKEN.
        bool created; // "Create user" does not say FAILED
    };
    // The cases share one store and run in order: the last is refused only because the accented
    // name before it was made.
    const Case cases[] = {
        {"free name", "Bob Builder", false, true},
        {"existing name", "Ann Lee", true, false},
        {"existing name in other case", "ANN_LEE", true, false},
        {"too short", "ab", true, false},
        {"three characters", "abc", false, true},
        {"accented", "Jo\xC3\xA3o Ni\xC3\xB1o", false, true},
        {"markup", "<b>bold</b>", true, false},
        {"blank at the end", "trailing ", true, false},
        {"65 characters", std::string(65, 'x'), true, false},
        {"the failure word itself", "FAILED user", false, true},
        // One folder name for both: the second would read the first one's mail.
        {"an existing name but for accents", "Ann L\xC3\xA9\xC3\xA9", true, false},
        {"a created name but for accents", "Joao Ni\xC3\xB1o", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check takes the name in slot 5; the reply is upper-cased so its wording matches in
        // any case.
        std::string upper = ask({{1, "Exists Telvaris"}, {5, c.user}});
        for (char& ch : upper)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(upper.find("ALREADY TAKEN.") != std::string::npos, c.taken) << upper;
        // The password has a blank in it, which login must then accept.
        const std::string reply = ask({{1, "Create user"}, {2, c.user}, {3, "pass word"}, {7, "DO NOT CREATE RANDOM"},
                                       {8, "DO NOT GENERATE MENU"}});
        // A made account's reply must not echo the name, or the case whose name holds FAILED would
        // read as refused.
        EXPECT_EQ(reply.find("FAILED") == std::string::npos, c.created) << reply;
        if (c.created)
            EXPECT_FALSE(refused(login(c.user, "pass word", "10.2.0.1")));
    }
    // An empty password is refused even for a free name.
    EXPECT_NE(ask({{1, "Create user"}, {2, "Empty Password"}, {3, ""}}).find("FAILED"), std::string::npos);
}

TEST_F(AccountServiceTest, RepeatedFailuresSayHowLongToWait)
{
    // One failure is still free, so no wait is named.
    EXPECT_EQ(namedWait(login("Ann Lee", "guess1", "10.0.0.9")), -1);
    // The failure that shuts the account out already says so; so does every refusal after.
    for (const char* password : {"guess2", "first"}) {
        const std::string reply = login("Ann Lee", password, "10.0.0.9");
        EXPECT_TRUE(refused(reply)) << reply;
        // The first pause here is an hour, held to the longest of ten minutes.
        EXPECT_GT(namedWait(reply), 540) << reply;
        EXPECT_LE(namedWait(reply), 600) << reply;
    }
}

// Guesses sent at once are weighed only as far as the throttle allows: an attempt takes its
// place before the hash, not after it.
TEST_F(AccountServiceTest, ConcurrentGuessesAreWeighedNoMoreThanTheThrottleAllows)
{
    struct Case {
        const char* name;
        std::string user;
        bool oneAddress;
    };
    const Case cases[] = {{"one address", "Cathy One", true}, {"an address each", "Cathy Many", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own account, so the first case's failures do not count in the second.
        ASSERT_EQ(m_store->create({c.user, hashPassword("right"), ""}), CreateOutcome::Created);
        // The pause doubles with each failure past the free ones, so its length tells how many
        // were weighed: 5 free, then one minute; each more would double it.
        AccountOptions options;
        options.throttle.freeFailures = 5;
        options.throttle.firstPause = 1min;
        options.throttle.longestPause = 1000min;
        // This service runs over the same store with no mail sender and with options.now left
        // unset.
        AccountService service(*m_store, MailSender(), options);
        ServiceDispatch dispatch;
        service.registerActions(dispatch);
        constexpr int Guesses = 60;
        std::vector<std::string> replies(Guesses);
        // Every thread blocks on the latch until all 60 have arrived, so their guesses reach the
        // service together.
        std::latch start(Guesses);
        std::vector<std::thread> guessers;
        for (int i = 0; i < Guesses; ++i) {
            guessers.emplace_back([&, i] {
                ServiceSlotValues values;
                values.slot[1] = "LOGIN";
                values.slot[2] = c.user;
                values.slot[3] = "guess " + std::to_string(i);
                start.arrive_and_wait();
                replies[size_t(i)] = dispatch.answer({values, c.oneAddress ? "10.7.0.1" : "10.7.1." + std::to_string(i)}).body;
            });
        }
        for (std::thread& guesser : guessers)
            guesser.join();
        // A guess held back always names the wait, so those that do not were weighed.
        int withoutWait = 0;
        for (const std::string& reply : replies) {
            EXPECT_TRUE(refused(reply)) << reply;
            withoutWait += namedWait(reply) < 0 ? 1 : 0;
        }
        // At most the five free failures went without a named wait.
        EXPECT_LE(withoutWait, 5);
        ServiceSlotValues right;
        // Slot 0 is empty, then the action, the user and the right password.
        right.slot = {"", "LOGIN", c.user, "right"};
        // From an unused address, so only the account's pause can refuse it.
        const std::string after = dispatch.answer({right, "10.7.2.1"}).body;
        EXPECT_TRUE(refused(after)) << after;
        EXPECT_GT(namedWait(after), 0) << after;
        // A pause of at most 60 seconds means no more than one failure past the free five was
        // counted; a second would have doubled it to 120.
        EXPECT_LE(namedWait(after), 60) << after;
    }
}

TEST_F(AccountServiceTest, RateLimits)
{
    // New accounts per address: the sixth in an hour waits, another address does not.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(createUser("Club Member " + std::to_string(i), "10.8.0.1").find("FAILED"), std::string::npos) << i;
    const std::string refusedAccount = createUser("Club Member 6", "10.8.0.1");
    EXPECT_NE(refusedAccount.find("FAILED"), std::string::npos);
    EXPECT_EQ(namedWait(refusedAccount), 3600) << refusedAccount;
    EXPECT_FALSE(m_store->find("Club Member 6"));
    // Another address has a count of its own.
    EXPECT_EQ(createUser("Club Member 7", "10.8.0.2").find("FAILED"), std::string::npos);
    // An hour on, the first six leave the window, and the refused name can be made.
    m_now += 3600;
    EXPECT_EQ(createUser("Club Member 6", "10.8.0.1").find("FAILED"), std::string::npos);

    // Reset mails per account, from any address.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_dispatch.answer({ServiceSlotValues{{"", "Send Password by Mail", "", "", "", "Ann Lee"}},
                                     "10.8.1." + std::to_string(i)}).status,
                  200);
    // The account in another spelling still counts as the same one, so this sixth mail in the hour
    // gets 429 from any address.
    const ServiceAnswer refusedMail =
            m_dispatch.answer({ServiceSlotValues{{"", "Send Password by Mail", "", "", "", "ANN_LEE"}}, "10.8.2.1"});
    EXPECT_EQ(refusedMail.status, 429);
    EXPECT_EQ(namedWait(refusedMail.body), 3600) << refusedMail.body;
    // The refused request sent no mail.
    EXPECT_EQ(m_mails.size(), 5u);
    m_now += 1800;
    // Half the hour on, the wait named is the other half: 1800 seconds.
    EXPECT_EQ(namedWait(ask({{1, "Send Password by Mail"}, {5, "Ann Lee"}})), 1800);
    m_now += 1800;
    // At the full hour the five mails leave the window, so this request goes through and sends a
    // sixth mail.
    EXPECT_EQ(namedWait(ask({{1, "Send Password by Mail"}, {5, "Ann Lee"}})), -1);
    EXPECT_EQ(m_mails.size(), 6u);
}

TEST_F(AccountServiceTest, ChangePassword)
{
    struct Case {
        const char* name;
        // password signs in; old is the current password given again; fresh and confirmation are
        // the new one.
        std::string password, old, fresh, confirmation;
        std::string message; // empty: changed
    };
    const Case cases[] = {
        {"wrong login password", "nope", "first", "new", "new", "Login failed"},
        {"wrong old password", "first", "nope", "new", "new", "The old password is not right."},
        {"confirmation differs", "first", "first", "new", "New", "The new password and its confirmation differ."},
        {"empty new password", "first", "first", "", "", "The new password is empty."},
        {"changed", "first", "first", "second & more", "second & more", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Here slots 7, 8 and 9 carry old, new and confirmation, so slot 8 does not hold the text
        // login sends. Each case has an address of its own.
        const std::string reply = ask({{1, "CHANGEPASSWORD"}, {2, "Ann Lee"}, {3, c.password}, {7, c.old}, {8, c.fresh},
                                       {9, c.confirmation}}, std::string("10.3.0.") + c.name);
        // Only the last case changes the password; the refusals before it leave "first" in place.
        EXPECT_EQ(changeMessage(reply), c.message) << reply;
    }
    EXPECT_TRUE(refused(login("Ann Lee", "first", "10.4.0.1")));
    EXPECT_FALSE(refused(login("Ann Lee", "second & more", "10.4.0.2")));
}

TEST_F(AccountServiceTest, APasswordChangeVoidsThePendingResetLink)
{
    // The request mails a link, and its token is read before the password changes.
    ask({{1, "Send Password by Mail"}, {5, "Ann Lee"}});
    const std::string pending = tokenFromMail();
    ask({{1, "CHANGEPASSWORD"}, {2, "Ann Lee"}, {3, "first"}, {7, "first"}, {8, "second"}, {9, "second"}}, "10.6.0.1");
    // Whoever reads the old mail later cannot take the account back with it.
    EXPECT_EQ(m_service->resetPassword(pending, "stolen", "stolen").status, 404);
    EXPECT_FALSE(refused(login("Ann Lee", "second", "10.6.0.2")));
}

TEST_F(AccountServiceTest, ForgottenPasswordSendsAOneTimeLinkAndNeverAPassword)
{
    // Replies are upper-cased so their wording matches in any case.
    const auto upper = [](std::string text) {
        for (char& ch : text)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    // An unknown name and an account without a mail address each get a reply, and neither gets a
    // mail.
    EXPECT_NE(upper(ask({{1, "Send Password by Mail"}, {5, "Nobody Here"}})).find("NO PASSWORD"), std::string::npos);
    EXPECT_NE(upper(ask({{1, "Send Password by Mail"}, {5, "no mail here"}})).find("NO EMAIL"), std::string::npos);
    EXPECT_TRUE(m_mails.empty());

    // The name in lower case still finds the account.
    const std::string sent = upper(ask({{1, "Send Password by Mail"}, {5, "ann lee"}}));
    EXPECT_EQ(sent.find("NO EMAIL"), std::string::npos);
    EXPECT_EQ(sent.find("NO PASSWORD"), std::string::npos);
    ASSERT_EQ(m_mails.size(), 1u);
    EXPECT_EQ(m_mails[0].to, "ann@club.test");
    // The mail carries a link built on publicUrl, never the current password.
    EXPECT_EQ(m_mails[0].body.find("first"), std::string::npos);
    EXPECT_NE(m_mails[0].body.find("https://club.test:8443/reset?token="), std::string::npos);
    const std::string token = tokenFromMail();

    EXPECT_EQ(m_service->resetForm(token).status, 200);
    // A slip in the confirmation keeps the link.
    EXPECT_EQ(m_service->resetPassword(token, "brand new", "brand old").status, 400);
    EXPECT_EQ(m_service->resetPassword(token, "brand new", "brand new").status, 200);
    // A link that has been used is gone.
    EXPECT_EQ(m_service->resetPassword(token, "again", "again").status, 404);
    EXPECT_FALSE(refused(login("Ann Lee", "brand new", "10.5.0.1")));

    // A second request replaces the first link; an expired link does nothing.
    ask({{1, "Send Password by Mail"}, {5, "Ann Lee"}});
    const std::string first = tokenFromMail();
    ask({{1, "Send Password by Mail"}, {5, "Ann Lee"}});
    // The first link stops working once the second is sent.
    EXPECT_EQ(m_service->resetPassword(first, "x1", "x1").status, 404);
    const std::string second = tokenFromMail();
    // 3601 seconds on, the link is past its time, so it is refused and the password set earlier
    // still opens the account.
    m_now += 3601;
    EXPECT_EQ(m_service->resetPassword(second, "x2", "x2").status, 404);
    EXPECT_FALSE(refused(login("Ann Lee", "brand new", "10.5.0.2")));

    // A token shaped like a path is treated as an unknown token.
    EXPECT_EQ(m_service->resetForm("../../etc").status, 404);
    m_mailFails = true;
    // With the sender failing, the request does not answer 200.
    EXPECT_NE(m_dispatch.answer({ServiceSlotValues{{"", "Send Password by Mail", "", "", "", "Ann Lee"}}, "x"}).status, 200);
}

TEST(AccountRulesTest, Emails)
{
    struct Case {
        const char* email;
        bool valid;
    };
    // Valid only with a single @ and text on each side; a blank, a line break or angle brackets
    // make an address invalid.
    const Case cases[] = {{"ann@club.test", true}, {"a@b", true}, {"no-at.example", false}, {"@club.test", false},
                          {"ann@", false}, {"a@b@c", false}, {"ann lee@club.test", false},
                          {"ann@club.test\r\nBcc: x@y", false}, {"<ann@club.test>", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isValidEmail(c.email), c.valid) << c.email;
}

TEST(AccountRulesTest, ReplyPagesEscapeWhatTheyShow)
{
    // Each of < > & " ' becomes its entity, inside a fixed page where the text stands on its own
    // line, ended by <BR>.
    EXPECT_EQ(messagePage("a<b>&\"'"), "<HTML><HEAD><META charset=\"utf-8\"><TITLE>Telvaris</TITLE></HEAD><BODY>\r\n"
                                       "a&lt;b&gt;&amp;&quot;&#39;<BR>\r\n</BODY></HTML>\r\n");
}

} // namespace
} // namespace telvaris::service
