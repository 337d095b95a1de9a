/*
 * Classifies a group text by its prefix, splits a source name into group and name at its last
 * separator, and lower-cases a Windows drive letter; the functions share no state.
 */
#include "GroupNames.h"

namespace telvaris {

namespace {
// Only the text is upper-cased, so the prefix must be given in capitals; "album:\x" matches
// "ALBUM:".
bool startsWithUpperCased(const QString& text, QLatin1String prefix)
{
    return text.size() >= prefix.size() && text.left(prefix.size()).toUpper() == prefix;
}
} // namespace

bool isPosixGroup(const QString& group)
{
    return group.startsWith(QLatin1Char('/'));
}

GroupKind groupKindOf(const QString& group)
{
    if (group.startsWith(QLatin1String("EMAIL:")))
        return GroupKind::Email;
    if (startsWithUpperCased(group, QLatin1String("ALBUM:")))
        return GroupKind::Album;
    // Tested before the general prefix, which would also match it; this one matches
    // case-sensitively.
    if (group.startsWith(QLatin1String("TELVARIS:\\Deleted\\")))
        return GroupKind::DeletedServiceAlbum;
    if (startsWithUpperCased(group, QLatin1String("TELVARIS:")))
        return GroupKind::ServiceAlbum;
    return GroupKind::DiskFolder;
}

GroupAndName splitSourceName(const QString& sourceName)
{
    if (isPosixGroup(sourceName)) {
        const qsizetype slash = sourceName.lastIndexOf(QLatin1Char('/'));
        // For "/a.jpg" the slash is at 0, giving group "/" and name "a.jpg".
        return {slash == 0 ? QStringLiteral("/") : sourceName.left(slash), sourceName.mid(slash + 1)};
    }
    qsizetype at = sourceName.size() - 1;
    while (at >= 0 && sourceName[at] != QLatin1Char('\\') && sourceName[at] != QLatin1Char(':'))
        --at;
    if (at < 0)
        return {QString(), sourceName};
    // For "c:\a.jpg" the backslash at 2 follows a colon, so the group is "c:\"; for "d\e.jpg" it
    // is "d".
    const bool keepSeparator = sourceName[at] == QLatin1Char(':') || (at > 0 && sourceName[at - 1] == QLatin1Char(':'));
    return {sourceName.left(keepSeparator ? at + 1 : at), sourceName.mid(at + 1)};
}

QString diskSourceName(const QString& absolutePath)
{
    QString name = absolutePath;
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        name[0] = name[0].toLower();
    return name;
}

} // namespace telvaris
