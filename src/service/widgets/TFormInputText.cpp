/*
 * A reusable modal prompt for one line of text. The constructor builds the edit and the two
 * buttons once, and ask() reuses them for each question: it sets the caption and the starting
 * text, runs the dialog's own event loop, and hands back the text only when the dialog is
 * accepted.
 */
#include "TFormInputText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace telvaris {

TFormInputText::TFormInputText(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormInputText"));
    setModal(true);
    m_Edit1 = new QLineEdit(this);
    m_Edit1->setObjectName(QStringLiteral("Edit1"));
    m_Edit1->setMinimumWidth(300);
    auto* accept = new QPushButton(QStringLiteral("Accept"), this);
    accept->setObjectName(QStringLiteral("BitBtn1"));
    // As the default button, Accept is pressed by Enter typed in the edit.
    accept->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    // Without autoDefault, Cancel does not become the Enter target when it has focus.
    cancel->setAutoDefault(false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TFormInputText::ask(const QString& prompt, const QString& text)
{
    setWindowTitle(prompt);
    m_Edit1->setText(text);
    m_Edit1->setFocus();
    // exec() blocks until the dialog closes, so Cancel, Escape or closing the window all give
    // nullopt.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_Edit1->text();
}

} // namespace telvaris
