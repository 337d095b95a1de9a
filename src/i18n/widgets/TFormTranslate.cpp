/*
 * A modal editor for one missing translation. prompt sets the title and the English text, resets
 * the outcome to Dismissed, runs exec and returns the typed text only when the outcome is
 * Accepted. The accept button and Return accept a non-empty trimmed text; Button2 copies the
 * original into the edit and Button1 answers NoMore. installTranslationPrompt routes the
 * translator's prompts to prompt through a guarded pointer.
 */
#include "TFormTranslate.h"
#include "ui_TFormTranslate.h"

#include <QPointer>
#include <QShowEvent>

namespace telvaris {

TFormTranslate::TFormTranslate(QWidget* parent)
    // No buttons in the title bar: the maintainer answers with the three buttons.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TFormTranslate>())
{
    ui->setupUi(this);
    setFixedSize(718, 354);
    QFont labelFont = ui->LabelOriginal->font();
    labelFont.setPixelSize(13);
    ui->LabelOriginal->setFont(labelFont);

    setWindowTitle(TranslateText(windowTitle(), true, objectName()));
    for (QPushButton* button : {ui->ButtonAcceptTranslation, ui->Button2, ui->Button1})
        button->setText(TranslateText(button->text(), true, button->objectName()));

    connect(ui->ButtonAcceptTranslation, &QPushButton::clicked, this, &TFormTranslate::ButtonAcceptTranslationClick);
    connect(ui->EditTranslation, &QLineEdit::returnPressed, this, &TFormTranslate::ButtonAcceptTranslationClick);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormTranslate::Button2Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormTranslate::Button1Click);
}

TFormTranslate::~TFormTranslate() = default;

TranslationPrompt TFormTranslate::prompt(const QString& core, const QString& context)
{
    // A translation asked while the editor is open, as from within its own exec, gets
    // AlreadyShowing and no text.
    if (isVisible())
        return {TranslationPrompt::Outcome::AlreadyShowing, {}};
    // The title stays untranslated: translating it here could ask for itself.
    setWindowTitle(QStringLiteral("TRANSLATE FROM ENGLISH TO PORTUGUESE (") + context + u')');
    ui->LabelOriginal->setText(core);
    // Reset so that closing by Escape or any other reject returns Dismissed.
    m_outcome = TranslationPrompt::Outcome::Dismissed;
    exec();
    if (m_outcome != TranslationPrompt::Outcome::Accepted)
        return {m_outcome, {}};
    return {m_outcome, ui->EditTranslation->text()};
}

void TFormTranslate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show from the program, not one from the window system, clears the edit, so typed text
    // survives a window being restored.
    if (event->spontaneous())
        return;
    ui->EditTranslation->clear();
    ui->EditTranslation->setFocus();
}

void TFormTranslate::ButtonAcceptTranslationClick()
{
    const QString trimmed = trimControl(ui->EditTranslation->text());
    ui->EditTranslation->setText(trimmed);
    // An empty text after trimming keeps the editor open.
    if (trimmed.isEmpty())
        return;
    m_outcome = TranslationPrompt::Outcome::Accepted;
    accept();
}

void TFormTranslate::Button2Click()
{
    ui->EditTranslation->setText(ui->LabelOriginal->text());
    ui->EditTranslation->setFocus();
}

void TFormTranslate::Button1Click()
{
    // Accepted as a dialog, but the outcome is NoMore, so prompt returns no text.
    m_outcome = TranslationPrompt::Outcome::NoMore;
    accept();
}

void installTranslationPrompt(TFormTranslate* editor, Translator& translator)
{
    // The QPointer turns a deleted editor into Dismissed instead of a call on a destroyed object.
    translator.setPromptHook([editor = QPointer<TFormTranslate>(editor)](const QString& core, const QString& context) {
        if (!editor)
            return TranslationPrompt{TranslationPrompt::Outcome::Dismissed, {}};
        return editor->prompt(core, context);
    });
}

} // namespace telvaris
