#pragma once
// The translation editor: asks the maintainer for the Portuguese text of an English one
// that the dictionary lacks. Shown modally by the translator's prompt; created once by
// the start-up. User-interface thread only.

#include "Translator.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormTranslate;
}

namespace telvaris {

class TFormTranslate : public QDialog {
    Q_OBJECT
public:
    explicit TFormTranslate(QWidget* parent = nullptr);
    ~TFormTranslate() override;

    // Shows the editor for `core` with `context` in its title and waits for an answer.
    // While the editor is open already, answers AlreadyShowing without a second editor.
    TranslationPrompt prompt(const QString& core, const QString& context);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ButtonAcceptTranslationClick();
    void Button2Click();
    void Button1Click();

    std::unique_ptr<Ui::TFormTranslate> ui;
    TranslationPrompt::Outcome m_outcome = TranslationPrompt::Outcome::Dismissed;
};

// Makes `translator` ask the maintainer through `editor`. The program calls it once at
// start; prompts are offered only when the translator allows them. A destroyed editor
// answers as if dismissed.
void installTranslationPrompt(TFormTranslate* editor, Translator& translator = appTranslator());

} // namespace telvaris
