#pragma once
// The register of people, places and events (people.txt) and the links from photos to its
// entries (photosPeople.txt): the rules of both tables, the entry being edited, linking an
// entry to a photo, and the links of the photo shown. One per catalogue, owned beside it
// by the window (or the command line); user-interface thread only. It hangs its rules on
// the two tables' hooks and takes them off again when destroyed.

#include "CatalogueRows.h"
#include "table/Status.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace telvaris {

class Catalogue;

// Column sizes of the two tables.
inline constexpr int PeopleNameSize = 255;
inline constexpr int PeopleTypeSize = 40;
inline constexpr int PeopleEmailSize = 120;
inline constexpr int LinkCommentsSize = 255;

// `text` up to its first line break, without surrounding blanks, cut to at most `size`
// characters (never inside a surrogate pair): what a one-line column of that size keeps.
QString OneLineOfSize(const QString& text, int size);

// The text of an entry in the search's list of links: its type upper-cased (letters a to
// z only), " - ", its name.
QString PeopleSearchText(const PersonRow& entry);

enum class LinkEntry {
    FindOrCreateByName, // the entry of that name, made with the given type when missing
    CurrentEntry,       // the register's current entry; name and type are not used
};

// What became of a contact taken from an address book.
enum class ContactImport {
    Added,        // a new entry
    AddressFilled, // the entry of that name had no e-mail address and got the contact's
    Present,      // the entry of that name stays as it was
};

class PeopleRegister : public QObject {
    Q_OBJECT
public:
    explicit PeopleRegister(Catalogue& catalogue, QObject* parent = nullptr);
    ~PeopleRegister() override;

    // Opens both tables from the photos table's folder; a missing file gives an empty table.
    Status open();
    Catalogue& catalogue() const { return m_catalogue; }

    // "Type of new records": the type an entry added in the window gets.
    QString newRecordType() const { return m_newRecordType; }
    void setNewRecordType(const QString& type) { m_newRecordType = type; }

    // ---- The register's current entry and the entry being edited ----

    std::optional<qint64> currentEntry() const;
    // Posts a pending edit first; false when there is no such entry.
    bool goToEntry(qint64 number);
    // The entry shown: the pending edit when there is one, else the current entry; null
    // when the register is empty.
    const PersonRow* shownEntry() const;
    bool editing() const { return m_pending.has_value(); }
    bool inserting() const { return m_pending && !m_pending->key; }
    // Starts a new entry (posting a pending one first); its type is "Type of new records".
    void insertEntry();
    // Changes the pending edit, starting one on the current entry when there is none.
    void editEntry(const std::function<void(PersonRow&)>& change);
    // Posts the pending edit. An entry whose name another entry has is refused: the edit is
    // cancelled and the register moves to that entry. False when the post was refused.
    bool postEntry();
    void cancelEntry();
    // Posts `entry` as a new entry, with the same rules; the register then stands on it, or
    // on the entry that has its name already. The number it stands on, none when neither.
    std::optional<qint64> appendEntry(const PersonRow& entry, bool* added = nullptr);
    std::optional<qint64> findByName(const QString& name) const;
    // A contact of an address book as an entry of type `type` (posting a pending edit
    // first). An entry that has the name already keeps everything but a missing e-mail
    // address. Only the same name fills it in: the contact's name as written, compared
    // before it is cut to the column or at a line break, so that an entry never gets the
    // address of someone whose name only begins like it. An address too long for the column
    // is left out, since a cut one would be wrong.
    ContactImport importContact(const QString& name, const QString& email, const QString& type);
    // Deletes the current entry and its links to photos (a link to no entry would show no
    // name and could only be deleted photo by photo). A new entry being typed is dropped.
    Status deleteCurrentEntry();
    // How many photos link to entry `number`: what deleting it takes along.
    qsizetype linkCountOfEntry(qint64 number) const;

    // The entry's picture, as stored; empty when it has none.
    QByteArray picture(qint64 number) const;
    // Stores the picture read from `source` (its file extension `extension`) through the
    // picture store routine, as imported pictures are; a picture that cannot be decoded is
    // stored as the placeholder. The entry is posted in every case.
    void storePicture(const QByteArray& source, const QString& extension);
    // The same from a file ("Load image from file", a picture taken); false when the file
    // cannot be read or is larger than any picture the import takes.
    bool storePictureFile(const QString& path);

    // ---- Links ----

    // Links the current photo to an entry (see LinkEntry) and returns the link's key. Nothing
    // is linked when there is no current photo or no such entry; a photo carries at most one
    // link to an entry, so linking again gives the link it has.
    std::optional<qint64> LinkEntryToPhoto(const QString& name, const QString& type, LinkEntry mode);
    // The same for photo `photo`; `created` tells whether a new link was made.
    std::optional<qint64> linkEntryToPhoto(qint32 photo, const QString& name, const QString& type, LinkEntry mode,
                                           bool* created = nullptr);
    // "Join selected to photo" and a double click on the register's list: posts the pending
    // edit, then links the entry the register stands on.
    std::optional<qint64> JoinSelectedToPhoto();

    // The photo whose links are shown (the current photo when followCurrentPhoto last ran).
    qint32 shownPhoto() const { return m_shownPhoto; }
    // The current placement changed: the links shown are those of its photo.
    void followCurrentPhoto();
    // Keys of the shown photo's links, in order of linking.
    QList<qint64> shownLinks() const;
    QList<qint64> linksOfPhoto(qint32 photo) const;
    // The link the links list stands on.
    std::optional<qint64> currentLink() const { return m_currentLink; }
    void setCurrentLink(std::optional<qint64> key) { m_currentLink = key; }
    const PhotoPersonRow* link(qint64 key) const;
    // "Name People": the linked entry's name, empty when the entry is gone.
    QString linkedName(const PhotoPersonRow& link) const;
    Status setLinkComments(qint64 key, const QString& comments);
    // No question: the links list deletes at once.
    Status removeLink(qint64 key);

    // The tables were reopened or replaced (a restore): everything shown is read again.
    void tablesReplaced();

signals:
    // An entry was posted; its search text may be new.
    void entryPosted(const telvaris::PersonRow& entry);
    // The register's rows, its current entry or the pending edit changed.
    void entriesChanged();
    // The links, or the photo whose links are shown, changed.
    void linksChanged();

private:
    void installHooks();
    void removeHooks();
    void indexLinks() const;
    void indexNames() const;
    std::optional<qint64> findLink(qint32 photo, qint32 entry) const;
    void notifyEntries();
    void notifyLinks();

    Catalogue& m_catalogue;
    QString m_newRecordType;
    struct Pending {
        std::optional<qint64> key; // none: a new entry
        PersonRow row;
    };
    std::optional<Pending> m_pending;
    qint32 m_shownPhoto = 0;
    std::optional<qint64> m_currentLink;
    // A post refused for its name moves to the entry that has it.
    QString m_refusedName;
    std::optional<std::pair<qint32, qint32>> m_refusedLink;

    // Look-ups kept beside the tables so that a link costs no walk of either; rebuilt after
    // the tables are read again or edited in a way the hooks cannot follow.
    mutable QHash<qint32, QList<qint64>> m_linksByPhoto;
    mutable bool m_linksIndexed = false;
    mutable QHash<QString, qint64> m_entryByName;
    mutable bool m_namesIndexed = false;
    bool m_notifyEntriesQueued = false;
    bool m_notifyLinksQueued = false;
};

} // namespace telvaris
