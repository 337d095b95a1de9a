/*
 * Serves the list view's table straight from the catalogue's current search result. Each row is a
 * position in the result: its entry's order looks up a placement row, and for the third column
 * that placement's photo. Nothing is cached, so resultChanged must reset the model after each
 * search, and retranslate only re-announces the header texts.
 */
#include "PhotoListModel.h"

#include "Catalogue.h"
#include "Translator.h"

namespace telvaris {

namespace {
enum Column { NameColumn, GroupColumn, NameOriginalColumn, ColumnCount };
}

PhotoListModel::PhotoListModel(Catalogue& catalogue, QObject* parent)
    : QAbstractTableModel(parent), m_catalogue(catalogue)
{
}

int PhotoListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children, so only the invisible root has rows; the result count is narrowed
    // to int as Qt's model interface requires.
    return parent.isValid() ? 0 : int(m_catalogue.search().result().count());
}

int PhotoListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const
{
    const SearchResult& result = m_catalogue.search().result();
    // Only display text is given; a row at or past the result's end gives an empty value instead
    // of reading out of range.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= result.count())
        return {};
    // A result entry whose placement is not found shows as an empty row.
    const PlacementRow* placement = m_catalogue.placements().find(result.at(index.row()).order);
    if (!placement)
        return {};
    switch (index.column()) {
    case NameColumn: return placement->Name;
    case GroupColumn: return placement->Group;
    case NameOriginalColumn:
        if (const PhotoRow* photo = m_catalogue.photoOf(*placement))
            return photo->NameOriginal;
        return {};
    }
    return {};
}

QVariant PhotoListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case NameColumn: return TranslateText(QStringLiteral("Name"));
    case GroupColumn: return TranslateText(QStringLiteral("Group"));
    case NameOriginalColumn: return TranslateText(QStringLiteral("Name Original"));
    }
    return {};
}

Qt::ItemFlags PhotoListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void PhotoListModel::resultChanged()
{
    // Begin and end with nothing between: the data is read on demand, so a reset is enough for
    // views to drop every row they know and ask for the new count.
    beginResetModel();
    endResetModel();
}

void PhotoListModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

} // namespace telvaris
