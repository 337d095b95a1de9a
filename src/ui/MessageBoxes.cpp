#include "MessageBoxes.h"

#include "Translator.h"

#include <QApplication>
#include <QGridLayout>

namespace telvaris {

void KeepTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // Room beside the title for the window's icon and its buttons, which the title bar's
    // own font cannot tell from here.
    constexpr int titleBarButtons = 160;
    const int width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle())
                      + titleBarButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::StandardButton defaultAnswer)
{
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultAnswer);
    KeepTitleWhole(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace telvaris
