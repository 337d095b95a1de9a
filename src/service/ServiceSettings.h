#pragma once
// Where the online service is: the keys "service.*" of the extra settings file and their
// defaults, a reserved example domain, so nothing is sent anywhere real until the user
// (or a test) names a service. Plain values; any thread.

#include <QString>

namespace telvaris {

class ExtraSettings;

struct ServiceSettings {
    static constexpr char BaseKey[] = "service.base";     // "https://host[:port]", no path
    static constexpr char HostKey[] = "service.host";     // for the browser addresses
    static constexpr char DomainKey[] = "service.domain"; // of the mailboxes and home pages
    static constexpr char WebKey[] = "service.web";       // overrides the browser addresses' "http://[www.]host"
    static constexpr char CaFileKey[] = "service.caFile"; // PEM certificates trusted besides the system's
    // "yes" lets a password go to a service address without https://, readable on the way.
    static constexpr char AllowHttpKey[] = "service.allowHttp";

    QString baseAddress;
    QString host;
    QString domain;
    QString webAddress;
    QString caFile;
    bool allowHttp = false;

    static ServiceSettings defaults();
    static ServiceSettings from(const ExtraSettings& extra);

    // The address every request posts to.
    QString requestUrl() const;
    // "http://www." + host + path, or the web address + path when one is set.
    QString wwwPage(const QString& path = QString()) const;
    // "http://" + host + path, or the web address + path when one is set.
    QString hostPage(const QString& path) const;
};

} // namespace telvaris
