#include "ServiceSettings.h"

#include "ExtraSettings.h"

namespace telvaris {

namespace {

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace

ServiceSettings ServiceSettings::defaults()
{
    ServiceSettings settings;
    settings.host = QStringLiteral("telvaris.example");
    settings.domain = settings.host;
    settings.baseAddress = QStringLiteral("https://www.") + settings.host;
    return settings;
}

ServiceSettings ServiceSettings::from(const ExtraSettings& extra)
{
    // The defaults are only needed here for the host. Every other default is built from the host
    // actually read.
    const ServiceSettings fallback = defaults();
    ServiceSettings settings;
    settings.host = extra.value(QLatin1String(HostKey), fallback.host).trimmed();
    // The default is the trimmed host just read, not the default host.
    settings.domain = extra.value(QLatin1String(DomainKey), settings.host).trimmed();
    settings.baseAddress = withoutTrailingSlash(
            extra.value(QLatin1String(BaseKey), QStringLiteral("https://www.") + settings.host).trimmed());
    // Empty when unset. wwwPage and hostPage then build their addresses from the host.
    settings.webAddress = withoutTrailingSlash(extra.value(QLatin1String(WebKey)).trimmed());
    settings.caFile = extra.value(QLatin1String(CaFileKey)).trimmed();
    const QString allowHttp = extra.value(QLatin1String(AllowHttpKey)).trimmed();
    // Only "yes" or "true" in any letter case, or "1", turn it on. Anything else, including an
    // empty value, leaves it off.
    settings.allowHttp = allowHttp.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
                         || allowHttp.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || allowHttp == QLatin1String("1");
    return settings;
}

QString ServiceSettings::requestUrl() const
{
    // The base address has no trailing slash, so exactly one slash separates it from the page
    // name.
    return baseAddress + QStringLiteral("/dllFunctionAsp.html");
}

QString ServiceSettings::wwwPage(const QString& path) const
{
    return (webAddress.isEmpty() ? QStringLiteral("http://www.") + host : webAddress) + path;
}

QString ServiceSettings::hostPage(const QString& path) const
{
    return (webAddress.isEmpty() ? QStringLiteral("http://") + host : webAddress) + path;
}

} // namespace telvaris
