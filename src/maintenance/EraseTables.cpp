#include "EraseTables.h"

#include "Catalogue.h"
#include "PictureStore.h"

#include <QDir>

#include <vector>

namespace telvaris {

namespace {

template <class Row>
bool emptyTable(Table<Row>& table)
{
    if (!table.isOpen())
        return false;
    std::vector<qint64> keys;
    keys.reserve(size_t(table.count()));
    for (const auto& entry : table.rows())
        keys.push_back(entry.key);
    for (qint64 key : keys)
        if (!table.remove(key))
            return false;
    return true;
}

// The rule that deletes a photo with its last placement would also delete the photo's
// picture, which erasing keeps; the photos are emptied on their own afterwards.
bool emptyPlacements(Catalogue& catalogue)
{
    auto& hooks = catalogue.placements().hooks();
    const auto afterDelete = std::move(hooks.afterDelete);
    hooks.afterDelete = nullptr;
    const bool emptied = emptyTable(catalogue.placements());
    hooks.afterDelete = afterDelete;
    return emptied;
}

} // namespace

bool Button28Click(Catalogue& catalogue)
{
    const bool emptied = emptyPlacements(catalogue) && emptyTable(catalogue.photosSent())
        && emptyTable(catalogue.photosPeople()) && emptyTable(catalogue.photos());
    catalogue.RefreshSearchData();
    if (!emptied || !catalogue.SaveChangedTables())
        return false;
    // With no photo left every picture of the store is unowned.
    const PictureStore store(catalogue.pictureStore());
    const QStringList files = QDir(store.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files)
        store.remove(file);
    return true;
}

bool Button29Click(Catalogue& catalogue)
{
    return emptyTable(catalogue.photosPeople()) && emptyTable(catalogue.people());
}

} // namespace telvaris
