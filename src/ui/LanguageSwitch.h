#pragma once
// The language switch: every text of the program's windows passes through the lookup, so
// the same walk turns English into Portuguese and back. User-interface thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace telvaris {

// Translates `root` and everything it owns, depth first.
void TranslateComponentTree(QObject* root);

// Brings `windows` into "English" or "Portuguese"; nothing happens when that language is
// already applied.
void ApplyLanguage(const QString& language, const QList<QPointer<QWidget>>& windows);

// Sets every tab widget inside `window` to its first page (not in translator mode, where the
// maintainer keeps the page being translated).
void ResetPageControls(QWidget* window);

} // namespace telvaris
