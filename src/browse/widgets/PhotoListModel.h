#pragma once
// The "List" view's rows: one per placement of the search result, by position, with the
// columns Name, Group and the photo's original name. Reads the catalogue on demand, so a
// large result costs nothing until its rows are shown. User-interface thread only.

#include <QAbstractTableModel>

namespace telvaris {

class Catalogue;

class PhotoListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PhotoListModel(Catalogue& catalogue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // After a search: the rows start again from the new result.
    void resultChanged();
    // After the translation changed.
    void retranslate();

private:
    Catalogue& m_catalogue;
};

} // namespace telvaris
