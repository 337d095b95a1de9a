#pragma once
// TelvarisExtra.ini: the settings that TelvarisPhoto.ini's fifteen positional lines have no
// place for (service address, mail source, DNS server...). One "key=value" per line, UTF-8;
// lines this version does not know are kept as they were, so an older program never drops
// what a newer one wrote. Each subsystem names its keys ("service.host", "mail.source") and
// keeps their defaults itself. Plain values; any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace telvaris {

class ExtraSettings {
public:
    // A missing file reads as empty; an unreadable one too, with `error` saying why.
    static ExtraSettings read(const QString& path, QString* error = nullptr);
    static ExtraSettings parse(const QByteArray& bytes);

    // The value stored under `key`, else `fallback`; the last line for a key wins.
    QString value(const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& key) const;
    // Line breaks in the value become spaces: they would start a line of their own.
    // An empty value removes the key.
    void setValue(const QString& key, const QString& value);

    QByteArray serialize() const;
    // Replaces the file atomically with owner-only access; on failure the previous file stays.
    bool write(const QString& path, QString* error) const;

    // A key is letters, digits, '.', '_' and '-'.
    static bool isValidKey(const QString& key);

private:
    int lineOf(const QString& key) const;

    QStringList m_lines; // as read, comments and unknown lines included
};

} // namespace telvaris
