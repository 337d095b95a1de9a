#pragma once
// The table models of the people register's grids and of the links grid. They show what the
// register holds and forward edits to it; they keep no rows of their own beyond the keys of
// what they show. User-interface thread only.

#include <QAbstractTableModel>
#include <QList>

namespace telvaris {

class PeopleRegister;

// The register's entries in number order. Editing a cell edits and posts that entry.
class PeopleTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Name, Type, Email, Birthday };
    PeopleTableModel(PeopleRegister& people, QList<Column> columns, bool editable, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    qint64 entryAt(int row) const { return m_keys.value(row, -1); }
    int rowOf(qint64 entry) const { return int(m_keys.indexOf(entry)); }
    // The register's rows were changed: read them again.
    void reload();
    // The texts of the header follow the language.
    void languageChanged() { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }

private:
    PeopleRegister& m_people;
    QList<Column> m_columns;
    bool m_editable;
    QList<qint64> m_keys;
};

// The links of the photo shown: "People, Place, Event, etc." (the entry's name) and the
// comment, which can be edited.
class LinksTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LinksTableModel(PeopleRegister& people, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    qint64 linkAt(int row) const { return m_keys.value(row, -1); }
    int rowOf(qint64 link) const { return int(m_keys.indexOf(link)); }
    void reload();
    void languageChanged() { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }

private:
    PeopleRegister& m_people;
    QList<qint64> m_keys;
};

} // namespace telvaris
