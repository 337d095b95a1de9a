/*
 * Builds a row of ten tool buttons over a table view and keeps them in an array indexed by the
 * Button enum. The constructor wires the four moving buttons to move, which changes the view's
 * current row within the model's bounds. The window attaches its own handlers to any button
 * through onClicked, and hideButtons and button let it hide or reach single buttons.
 */
#include "RecordNavigator.h"

#include "Translator.h"

#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>

namespace telvaris {

RecordNavigator::RecordNavigator(const QString& name, QTableView* view, QWidget* parent) : QFrame(parent), m_view(view)
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    const struct {
        const char* name;
        const char* symbol;
        const char* hint;
    } buttons[] = {
        {"First", "|<", "First item"}, {"Prior", "<", "Prior item"},        {"Next", ">", "Next item"},
        {"Last", ">|", "Last item"},   {"Insert", "+", "Insert item"},      {"Delete", "-", "Delete item"},
        {"Edit", "^", "Edit item"},    {"Post", "\u2713", "Post edit"},     {"Cancel", "x", "Cancel edit"},
        {"Refresh", "\u21bb", "Refresh data"},
    };
    // The table is walked by the enum's values, so its order must match First through Refresh;
    // adding a button means adding to both.
    for (int i = 0; i <= Refresh; ++i) {
        auto* tool = new QToolButton(this);
        tool->setObjectName(name + QLatin1String(buttons[i].name));
        tool->setText(QString::fromUtf8(buttons[i].symbol));
        tool->setToolTip(TranslateText(QLatin1String(buttons[i].hint)));
        tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(tool);
        m_buttons[i] = tool;
    }
    // Qt calls slots in the order they were connected, so for these buttons the move runs before
    // any handler added later through onClicked.
    for (Button moving : {First, Prior, Next, Last})
        connect(m_buttons[moving], &QToolButton::clicked, this, [this, moving] { move(moving); });
}

void RecordNavigator::hideButtons(std::initializer_list<Button> hidden)
{
    for (Button b : hidden)
        m_buttons[b]->hide();
}

void RecordNavigator::onClicked(Button button, std::function<void()> handler)
{
    connect(m_buttons[button], &QToolButton::clicked, this, std::move(handler));
}

QToolButton* RecordNavigator::button(Button button) const
{
    return m_buttons[button];
}

void RecordNavigator::move(Button button)
{
    const QAbstractItemModel* model = m_view->model();
    if (!model || model->rowCount() == 0)
        return;
    // With no current index the row counts as -1, so Next lands on row 0 and Prior clamps to 0.
    // With five rows and current 4, Next gives min(4, 5) = 4 and stays put.
    const int current = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    int row = 0;
    switch (button) {
    case First: row = 0; break;
    case Prior: row = std::max(0, current - 1); break;
    case Next: row = std::min(model->rowCount() - 1, current + 1); break;
    default: row = model->rowCount() - 1; break;
    }
    const int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
    m_view->setCurrentIndex(model->index(row, column));
}

} // namespace telvaris
