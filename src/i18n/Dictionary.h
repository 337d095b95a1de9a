#pragma once
// The English/Portuguese dictionary: two hashed maps filled in pairs, read from and
// written to inglPort.tra (Windows-1252, CR LF, English and Portuguese lines in turn).
// Owned by the user-interface thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace telvaris {

class Dictionary {
public:
    // Replaces the content with the pairs in `fileBytes`; a last English line without
    // its Portuguese line gets an empty translation. Clears changed().
    void parse(const QByteArray& fileBytes);
    // The file's bytes: entries sorted by English key (locale-aware, case-sensitive),
    // the trimmed key then its stored value.
    QByteArray serialize() const;

    // Reads `path`; a missing or unreadable file leaves the dictionary empty. Returns
    // whether the file was read.
    bool load(const QString& path);
    // Writes the file atomically when entries were added since it was read; a failed
    // write leaves the previous file as it was. Returns false only on a failed write.
    bool saveIfChanged(const QString& path);

    // Adds (english -> portuguese) and (portuguese -> english); a key already present in
    // a map keeps its value there. Marks the dictionary changed when either map grew. A
    // pair holding a line break is refused: the file has no way to keep one.
    void add(const QString& english, const QString& portuguese);

    std::optional<QString> portugueseFor(const QString& trimmedEnglish) const;
    std::optional<QString> englishFor(const QString& trimmedPortuguese) const;

    bool changed() const { return m_changed; }
    qsizetype size() const { return m_englishToPortuguese.size(); }

private:
    void insertPair(const QString& english, const QString& portuguese);

    QHash<QString, QString> m_englishToPortuguese;
    QHash<QString, QString> m_portugueseToEnglish;
    bool m_changed = false;
};

// Windows-1252 at the file's boundary.
QString fromWindows1252(const QByteArray& bytes);
QByteArray toWindows1252(const QString& text);

// Removes every leading and trailing character whose code is 32 or less.
QString trimControl(const QString& text);

} // namespace telvaris
