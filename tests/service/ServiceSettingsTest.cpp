// Where the service is: defaults, the extra settings file's keys and the browser addresses.

#include "ExtraSettings.h"
#include "ServiceSettings.h"

#include <gtest/gtest.h>

namespace telvaris {
namespace {

// Each case parses the bytes of an extra settings file and builds ServiceSettings from them. It
// then checks every derived address, plus domain, caFile and allowHttp. SCOPED_TRACE labels any
// failure with the case's name.
TEST(ServiceSettingsTest, DefaultsAndKeys)
{
    // One row of expectations. allowHttp defaults to false, so only the last row needs to set it.
    struct Case {
        const char* name;
        QByteArray file;
        QString requestUrl, home, example, prices, domain, caFile;
        bool allowHttp = false;
    };
    const Case cases[] = {
        {"defaults: a reserved example domain", "", QStringLiteral("https://www.telvaris.example/dllFunctionAsp.html"),
         QStringLiteral("http://www.telvaris.example"), QStringLiteral("http://www.telvaris.example/exampleAllImages.html"),
         QStringLiteral("http://telvaris.example/storagepricestable.html"), QStringLiteral("telvaris.example"), QString()},
        {"host only: the other addresses follow it", "service.host=photos.club.test\n",
         QStringLiteral("https://www.photos.club.test/dllFunctionAsp.html"), QStringLiteral("http://www.photos.club.test"),
         QStringLiteral("http://www.photos.club.test/exampleAllImages.html"),
         QStringLiteral("http://photos.club.test/storagepricestable.html"), QStringLiteral("photos.club.test"), QString()},
        {"a home server", "service.base=https://192.168.1.5:8443/\nservice.web=https://192.168.1.5:8443\n"
                          "service.domain=family.test\nservice.caFile=/etc/family-ca.pem\n",
         QStringLiteral("https://192.168.1.5:8443/dllFunctionAsp.html"), QStringLiteral("https://192.168.1.5:8443"),
         QStringLiteral("https://192.168.1.5:8443/exampleAllImages.html"),
         QStringLiteral("https://192.168.1.5:8443/storagepricestable.html"), QStringLiteral("family.test"),
         QStringLiteral("/etc/family-ca.pem")},
        {"plain http, allowed explicitly", "service.base=http://nas.family.test:8080\nservice.allowHttp=yes\n",
         QStringLiteral("http://nas.family.test:8080/dllFunctionAsp.html"), QStringLiteral("http://www.telvaris.example"),
         QStringLiteral("http://www.telvaris.example/exampleAllImages.html"),
         QStringLiteral("http://telvaris.example/storagepricestable.html"), QStringLiteral("telvaris.example"), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceSettings settings = ServiceSettings::from(ExtraSettings::parse(c.file));
        EXPECT_EQ(settings.requestUrl(), c.requestUrl);
        // With no argument, wwwPage gives the bare site address; with a path, it appends that path
        // to the same address.
        EXPECT_EQ(settings.wwwPage(), c.home);
        EXPECT_EQ(settings.wwwPage(QStringLiteral("/exampleAllImages.html")), c.example);
        EXPECT_EQ(settings.hostPage(QStringLiteral("/storagepricestable.html")), c.prices);
        EXPECT_EQ(settings.domain, c.domain);
        EXPECT_EQ(settings.caFile, c.caFile);
        EXPECT_EQ(settings.allowHttp, c.allowHttp);
    }
}

} // namespace
} // namespace telvaris
