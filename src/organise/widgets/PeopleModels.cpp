/*
 * Two table models that show the people register through the catalogue. PeopleTableModel keeps
 * only the entries' keys, taken in reload, and looks each row up again on every read, in the
 * columns the caller picks; its edits go through the register's current entry. LinksTableModel
 * keeps the keys of the register's shown links in two fixed columns, name and comment, of which
 * only the comment can be edited. Neither follows the register by itself: the owner calls reload
 * after it changes.
 */
#include "PeopleModels.h"

#include "Catalogue.h"
#include "PeopleRegister.h"
#include "Translator.h"

namespace telvaris {

PeopleTableModel::PeopleTableModel(PeopleRegister& people, QList<Column> columns, bool editable, QObject* parent)
    : QAbstractTableModel(parent), m_people(people), m_columns(std::move(columns)), m_editable(editable)
{
    reload();
}

void PeopleTableModel::reload()
{
    // A full reset, so views drop their selection and current row and must set them again
    // afterwards.
    beginResetModel();
    m_keys.clear();
    for (const auto& entry : m_people.catalogue().people().rows())
        m_keys.append(entry.key);
    endResetModel();
}

int PeopleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int PeopleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant PeopleTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A key whose entry has gone since the last reload gives an empty cell instead of a stale
    // value.
    const PersonRow* row = m_people.catalogue().people().find(entryAt(index.row()));
    if (!row || index.column() >= m_columns.size())
        return {};
    switch (m_columns[index.column()]) {
    case Column::Name: return row->Name;
    case Column::Type: return row->Tipo;
    case Column::Email: return row->Email;
    // Editors get the QDate itself; the display uses the locale's short date form.
    case Column::Birthday: return role == Qt::EditRole ? QVariant(row->Birthday) : QVariant(QLocale().toString(row->Birthday, QLocale::ShortFormat));
    }
    return {};
}

QVariant PeopleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections past the chosen columns fall back to the base
    // class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (m_columns[section]) {
    case Column::Name: return TranslateText(QStringLiteral("Name"));
    case Column::Type: return TranslateText(QStringLiteral("Type"));
    case Column::Email: return TranslateText(QStringLiteral("Email"));
    case Column::Birthday: return TranslateText(QStringLiteral("Birthday"));
    }
    return {};
}

Qt::ItemFlags PeopleTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool PeopleTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Editing goes through the register: the row's entry is made current first, and a failure
    // there refuses the edit.
    if (role != Qt::EditRole || !m_editable || !m_people.goToEntry(entryAt(index.row())))
        return false;
    // value() keeps an index past the last column from reading outside m_columns.
    const Column column = m_columns.value(index.column());
    m_people.editEntry([&](PersonRow& row) {
        switch (column) {
        case Column::Name: row.Name = value.toString(); break;
        case Column::Type: row.Tipo = value.toString(); break;
        case Column::Email: row.Email = value.toString(); break;
        case Column::Birthday: row.Birthday = value.toDate(); break;
        }
    });
    // The edit counts only if posting the entry succeeds.
    return m_people.postEntry();
}

LinksTableModel::LinksTableModel(PeopleRegister& people, QObject* parent) : QAbstractTableModel(parent), m_people(people)
{
    reload();
}

void LinksTableModel::reload()
{
    beginResetModel();
    // The keys are the register's shownLinks at this moment; rows are looked up by key on each
    // read, so a removed link gives empty cells until the next reload.
    m_keys = m_people.shownLinks();
    endResetModel();
}

int LinksTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int LinksTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LinksTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const PhotoPersonRow* link = m_people.link(linkAt(index.row()));
    if (!link)
        return {};
    // Column 0 is the linked entry's name as the register gives it, column 1 the link's own
    // comment.
    return index.column() == 0 ? m_people.linkedName(*link) : link->Comments;
}

QVariant LinksTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? TranslateText(QStringLiteral("People, Place, Event, etc.")) : TranslateText(QStringLiteral("Comments"));
}

Qt::ItemFlags LinksTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The entry of a link is chosen by linking; only the comment is written here.
    if (index.isValid() && index.column() == 1)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool LinksTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 1)
        return false;
    // A refused comment returns false, so the view keeps no change.
    if (!m_people.setLinkComments(linkAt(index.row()), value.toString()))
        return false;
    // The register is written directly, so the model announces the changed cell itself.
    emit dataChanged(index, index);
    return true;
}

} // namespace telvaris
