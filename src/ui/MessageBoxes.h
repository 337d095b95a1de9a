#pragma once
// Message boxes with the program's name as their title. A box as narrow as a short question
// leaves the window manager too little room for that title, which it then cuts short; these
// are made wide enough for it. User-interface thread only.

#include <QMessageBox>

namespace telvaris {

// Widens `box` so that its title bar can show its whole title.
void KeepTitleWhole(QMessageBox& box);

// Asks `text` with Yes and No under the program's name; true for Yes. Enter gives
// `defaultAnswer`: No for a question whose Yes loses data.
bool AskYesNo(QWidget* parent, const QString& text, QMessageBox::StandardButton defaultAnswer = QMessageBox::Yes);

} // namespace telvaris
