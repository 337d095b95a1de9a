#pragma once
// The language switch: every text of the program's windows passes through the lookup, so
// the same walk turns English into Portuguese and back. User-interface thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace telvaris {

// Translates `root` and everything it owns, depth first, by the rule of each control's kind.
void TranslateComponentTree(QObject* root);

// The windows a language switch walks. The program's ten keep their fixed order whatever
// the order they were added in (main, people, translation editor, webcam, e-mail, new user,
// progress, assistant, splash, help); any other window follows them in the order added.
// A window that belongs to another walked window is walked once, as itself.
class LanguageWindows {
public:
    void add(QWidget* window);
    QList<QPointer<QWidget>> inOrder() const;

private:
    QList<QPointer<QWidget>> m_windows;
};

// Brings `windows` into "English" or "Portuguese"; nothing is walked when that language is
// already applied.
void ApplyLanguage(const QString& language, const QList<QPointer<QWidget>>& windows);

// Sets every tab widget inside `window` to its first page (not in translator mode, where the
// maintainer keeps the page being translated).
void ResetPageControls(QWidget* window);

} // namespace telvaris
