#pragma once
// The single-line input window: its caption is the prompt, Edit1 the text, "Accept" or Enter
// accepts, Cancel cancels. Created once, owned by the main window; user-interface thread only.

#include <QDialog>

#include <optional>

class QLineEdit;

namespace telvaris {

class TFormInputText : public QDialog {
    Q_OBJECT
public:
    explicit TFormInputText(QWidget* parent);

    // Shows the window with `prompt` (already translated) and `text`; the edited text when
    // accepted, nothing when cancelled.
    std::optional<QString> ask(const QString& prompt, const QString& text = QString());

    QLineEdit* Edit1() const { return m_Edit1; }

private:
    QLineEdit* m_Edit1 = nullptr;
};

} // namespace telvaris
