// The service's request parsing: slots from a posted form, limits and malformed input.

#include "ServiceForm.h"
#include "StaticPages.h"

#include <gtest/gtest.h>

#include <map>

namespace telvaris::service {
namespace {

TEST(ServiceFormTest, Forms)
{
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::map<int, std::string> slots;
    };
    // One character over the accepted value length; the "value at the limit" case uses substr(1),
    // 4096 characters, as the longest value that passes.
    const std::string longValue(4097, 'a');
    // The cases fix the slot names as exactly h1 to h16: h0, h17, the zero-padded h01 and other
    // names are dropped without an error, and '+' decodes to a space only where it is not escaped
    // (%2B stays '+').
    const Case cases[] = {
        {"three slots", "h1=LOGIN&h2=ann&h3=secret", true, {{1, "LOGIN"}, {2, "ann"}, {3, "secret"}}},
        {"plus and escapes", "h1=Create+user&h3=a%20b%26c%3Dd%2Be", true, {{1, "Create user"}, {3, "a b&c=d+e"}}},
        {"UTF-8 escapes", "h5=Jo%C3%A3o", true, {{5, "Jo\xC3\xA3o"}}},
        {"other names ignored, h0 h17 h01 too", "x=1&h0=a&h17=b&h01=c&h16=z", true, {{16, "z"}}},
        {"a later slot wins", "h1=A&h1=B", true, {{1, "B"}}},
        {"empty parts and a name without value", "&&h1=LOGIN&&h2&", true, {{1, "LOGIN"}, {2, ""}}},
        {"empty body", "", true, {}},
        {"broken escape", "h1=%ZZ", false, {}},
        {"escape cut at the end", "h1=ab%4", false, {}},
        {"not UTF-8", "h2=%C3%28", false, {}},
        {"control character", "h2=a%00b", false, {}},
        {"overlong UTF-8", "h2=%C0%AF", false, {}},
        {"value too long", "h2=" + longValue, false, {}},
        {"value at the limit", "h2=" + longValue.substr(1), true, {{2, longValue.substr(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedForm form = parseServiceForm(c.body);
        // The parser's error text is streamed so that a failing case shows why it was refused.
        EXPECT_EQ(form.ok, c.ok) << form.error;
        // Refused bodies need only some non-empty error; their slot values are not inspected.
        if (!form.ok) {
            EXPECT_FALSE(form.error.empty());
            continue;
        }
        // Every slot from 1 to Count is compared, not just the expected ones, so a value landing
        // in a wrong slot fails; a slot missing from the expected map must come back empty.
        for (int number = 1; number <= ServiceSlotValues::Count; ++number) {
            const auto expected = c.slots.find(number);
            EXPECT_EQ(form.values[number], expected == c.slots.end() ? std::string() : expected->second) << number;
        }
    }
}

// 65 parameters are refused and 64 accepted, even though the name "x" fills no slot, so the limit
// counts fields before slot names are looked at.
TEST(ServiceFormTest, TooManyParametersAreRefused)
{
    std::string body;
    // The trailing '&' leaves an empty part, which the "empty parts" case shows is skipped, so the
    // body holds exactly 65 fields.
    for (int i = 0; i < 65; ++i)
        body += "x=1&";
    EXPECT_FALSE(parseServiceForm(body).ok);
    // The same limit is checked on already split fields: 65 identical "x=1" pairs fail and 64
    // pass.
    EXPECT_FALSE(slotsFromFields(FormFields(65, {"x", "1"})).ok);
    EXPECT_TRUE(slotsFromFields(FormFields(64, {"x", "1"})).ok);
}

TEST(StaticPagesTest, LanguageAndPages)
{
    struct Case {
        const char* lang;
        const char* accept;
        PageLanguage expected;
    };
    const Case languages[] = {
        {"", "", PageLanguage::English},
        {"", "pt-BR,pt;q=0.9,en;q=0.5", PageLanguage::Portuguese},
        {"", "en-GB,en;q=0.9,pt;q=0.5", PageLanguage::English},
        {"pt", "en", PageLanguage::Portuguese},
        {"en", "pt", PageLanguage::English},
        {"xx", "pt", PageLanguage::English},
    };
    for (const Case& c : languages)
        EXPECT_EQ(pageLanguage(c.lang, c.accept), c.expected) << c.lang << " / " << c.accept;

    // Each of these pages exists and its English and Portuguese texts differ.
    for (const char* path : {"/", "/exampleAllImages.html", "/exampleReceivingEmailWithPictures.html"}) {
        ASSERT_TRUE(staticPage(path, PageLanguage::English, "", "d"));
        EXPECT_NE(staticPage(path, PageLanguage::English, "", "d"), staticPage(path, PageLanguage::Portuguese, "", "d"))
                << path;
    }
    // For the two price tables the path decides the language: the English path served with
    // Portuguese still holds "FREE", and the Portuguese path served with English holds "GRÁTIS".
    EXPECT_NE(staticPage("/storagepricestable.html", PageLanguage::Portuguese, "", "d")->find("FREE"), std::string::npos);
    EXPECT_NE(staticPage("/tabeladeprecosarmazenagem.html", PageLanguage::English, "", "d")->find("GRÁTIS"), std::string::npos);
    // The third and fourth arguments build the address shown; the user part is HTML-escaped, so
    // "<ann>" appears only as "&lt;ann&gt;".
    const std::string instructions = *staticPage("/outlookinstructions.html", PageLanguage::English, "<ann>", "club.test");
    EXPECT_NE(instructions.find("&lt;ann&gt;@club.test"), std::string::npos);
    EXPECT_EQ(instructions.find("<ann>"), std::string::npos);
    // A path outside the known page set yields no page.
    EXPECT_FALSE(staticPage("/../etc/passwd", PageLanguage::English, "", "d"));
}

} // namespace
} // namespace telvaris::service
