#pragma once
// A record navigator over a table view: first, prior, next, last, insert, delete, edit,
// post, cancel and refresh, with their hints. The window says what each button does; the
// moving buttons move the view's current row. User-interface thread only.

#include <QFrame>

#include <initializer_list>

#include <functional>

class QTableView;
class QToolButton;

namespace telvaris {

class RecordNavigator : public QFrame {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    // Buttons named `name` + "First" and so on; the moving buttons move `view`'s current row.
    RecordNavigator(const QString& name, QTableView* view, QWidget* parent);

    void hideButtons(std::initializer_list<Button> buttons);
    void onClicked(Button button, std::function<void()> handler);
    QToolButton* button(Button button) const;

private:
    void move(Button button);
    QTableView* m_view;
    QToolButton* m_buttons[Refresh + 1] = {};
};

} // namespace telvaris
