#pragma once
// How a source name becomes a placement's group and name, and what kind of group a
// text names. Pure functions; any thread.

#include <QString>

namespace telvaris {

enum class GroupKind {
    DiskFolder,          // "/home/u/Photos", "c:\Photos" (also a presentation document's path)
    Email,               // "EMAIL:\..."
    Album,               // "ALBUM:\name"
    ServiceAlbum,        // "TELVARIS:\user\Images\album"
    DeletedServiceAlbum, // "TELVARIS:\Deleted\user\Images\album"
};

GroupKind groupKindOf(const QString& group);

// A group of the local file system on POSIX: an absolute path with "/".
bool isPosixGroup(const QString& group);

struct GroupAndName {
    QString group;
    QString name;
};

// Splits at the last separator: "/" for a POSIX path (the root keeps its "/"), else the
// last backslash or colon, where a backslash is dropped unless it follows a colon
// ("c:\" keeps it).
GroupAndName splitSourceName(const QString& sourceName);

// The source name stored for a file on disk: the native absolute path, with a Windows
// drive letter lower-cased.
QString diskSourceName(const QString& absolutePath);

} // namespace telvaris
