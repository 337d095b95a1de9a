#pragma once
// Files holding a placement's picture for programs outside the catalogue (the mail
// composer's attachments): the source itself when it is still on disk, a source rebuilt
// from the document that contains it, or the reduced copy. The work files live in the
// e-mail attachments folder, which the program empties when it closes.
// Thread of the catalogue's owner.

#include "CatalogueRows.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace telvaris {

class PictureStore;

// A placement with the fields of its photo that the work files need.
struct WorkRow {
    qint32 Order = 0;
    QString Name;
    qint32 OrderPhotos = 0;
    QString extension;
    QString nameOrig;
    qint32 extraInt1 = 0;
    qint32 extraInt2 = 0;
    QString UID;

    static WorkRow of(const PlacementRow& placement, const PhotoRow* photo);
};

class WorkFiles {
public:
    WorkFiles(const QString& attachmentsFolder, const PictureStore& store)
        : m_folder(attachmentsFolder), m_store(store)
    {
    }

    // Reduced: "D<Order>/<name>.JPG" (a metafile keeps its extension). Not reduced: the source
    // when it exists, else "F<Order>/<name><extension>". The folder is made.
    QString WorkFileName(const WorkRow& row, bool reduced) const;

    // A file with the row's picture: the reduced copy when asked for (made again from the
    // source when the store lost it); else the source, a picture rebuilt from its document,
    // or, failing both, the reduced copy. Empty when neither the reduced copy nor a readable
    // source exists.
    QString ObtainPictureFile(const WorkRow& row, bool reduced) const;

    // Fetches an e-mailed picture's attachment again into `path`: set by the e-mail import,
    // which lives above the catalogue. Without it such pictures fall back on the reduced copy.
    using MailFetcher = std::function<bool(const QString& sourceName, const QString& path)>;
    static void setMailFetcher(MailFetcher fetcher);

private:
    QString copyReduced(const WorkRow& row, bool restoreMissing) const;
    QString rebuildSource(const WorkRow& row) const;
    std::optional<QByteArray> embeddedSource(const WorkRow& row) const;
    void restoreReduced(const WorkRow& row) const;

    QString m_folder;
    const PictureStore& m_store;
};

} // namespace telvaris
