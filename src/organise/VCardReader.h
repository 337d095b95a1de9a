#pragma once
// Reads the contacts of a vCard file (.vcf) as mail programs and phones export them:
// versions 2.1, 3.0 and 4.0, several cards a file, folded lines, quoted-printable values
// with their charset, UTF-8 (or UTF-16 with a byte order mark). Only what the people
// register keeps is read: the display name and the first e-mail address. The time taken
// grows with the file's size, whatever its lines look like. Pure; any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace telvaris {

// Larger files are refused before they are read.
inline constexpr qint64 LargestVCardFile = 50LL * 1024 * 1024;

struct VCardContact {
    QString displayName; // FN, else the parts of N; else the e-mail address
    QString email;       // the card's first EMAIL; may be empty

    bool operator==(const VCardContact&) const = default;
};

enum class VCardError {
    None,
    Unreadable, // the file cannot be opened or read, or is not a regular file
    TooLarge,   // over LargestVCardFile
    Empty,      // nothing but blanks
    NotVCard,   // binary, or text without a card
};

struct VCardRead {
    VCardError error = VCardError::None;
    QList<VCardContact> contacts; // empty whenever error is set
    // The line (from 1) on which each card begins that never ended: cut short by the end of
    // the file or by the next card. Its contact is not taken; the other cards are read.
    QList<int> skippedCards;
};

VCardRead ReadVCards(const QByteArray& bytes);
VCardRead ReadVCardFile(const QString& path);

// The error for the user, translated; names the file.
QString VCardErrorText(VCardError error, const QString& path);
// The cards passed by, for the user, translated, in one message; empty when there were none.
QString VCardSkippedText(const QList<int>& skippedCards, const QString& path);

} // namespace telvaris
