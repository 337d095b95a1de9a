#pragma once
// The "List" view: a table of the result whose selected row is the current row. A press
// on a row makes it current before anything else (a right click then opens the photo
// menu on it). User-interface thread only.

#include <QTableView>

class QMenu;

namespace telvaris {

class PanelSource;

class PhotoListView : public QTableView {
    Q_OBJECT
public:
    // Rows are this high; the view's page is its height divided by it.
    static constexpr int rowHeight = 20;

    PhotoListView(PanelSource& source, QWidget* parent);
    void setPhotoMenu(QMenu* menu) { m_menu = menu; }
    // Selects and shows the current row.
    void followCurrent();

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    PanelSource& m_source;
    QMenu* m_menu = nullptr;
    bool m_following = false;
};

} // namespace telvaris
