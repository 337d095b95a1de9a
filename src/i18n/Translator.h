#pragma once
// The process-wide translation state and TranslateText, the lookup every shown text
// passes through. Owned by the user-interface thread; not thread-safe.

#include "Dictionary.h"

#include <QString>
#include <functional>

namespace telvaris {

// What the translation editor answered when a Portuguese text was missing.
struct TranslationPrompt {
    enum class Outcome {
        Accepted,       // `text` holds the maintainer's translation
        AlreadyShowing, // a prompt is open already; no nested editor was shown
        NoMore,         // "No more translations": stop prompting until the next switch
        Dismissed,      // the editor was closed without an answer: nothing is stored
    };
    Outcome outcome = Outcome::NoMore;
    QString text;
};

class Translator {
public:
    // Shows the editor for `core` (the trimmed English text) with `context` in its title.
    using PromptHook = std::function<TranslationPrompt(const QString& core, const QString& context)>;

    Dictionary& dictionary() { return m_dictionary; }
    const Dictionary& dictionary() const { return m_dictionary; }

    bool languageIsEnglish() const { return m_languageIsEnglish; }
    void setLanguageIsEnglish(bool english) { m_languageIsEnglish = english; }

    // "English" or "Portuguese": the language the windows were last translated into.
    QString appliedLanguage() const { return m_appliedLanguage; }
    void setAppliedLanguage(const QString& language) { m_appliedLanguage = language; }

    bool translatorAllowed() const { return m_translatorAllowed; }
    void setTranslatorAllowed(bool allowed) { m_translatorAllowed = allowed; }
    bool translatorMode() const { return m_translatorMode; }
    void setTranslatorMode(bool on) { m_translatorMode = on; }
    void setPromptHook(PromptHook hook) { m_promptHook = std::move(hook); }

    // The text in the current language. `englishSource` is true for the program's own
    // English texts and false when a window walk brings a control's text (in either
    // language) into the current one.
    QString translate(const QString& text, bool englishSource, const QString& context) const;

private:
    // Step of translate() for a Portuguese text that has no entry: offers the editor in
    // translator mode and records an accepted answer. Returns the text to show.
    QString askMaintainer(const QString& core, const QString& context) const;

    // translate() is logically const for its callers; only translator mode grows the
    // dictionary or leaves it.
    mutable Dictionary m_dictionary;
    bool m_languageIsEnglish = true;
    QString m_appliedLanguage = QStringLiteral("English");
    bool m_translatorAllowed = true;
    mutable bool m_translatorMode = false;
    PromptHook m_promptHook;
};

// A control with this property set to true shows data (a photo's name, a count), never a
// text of the program: the language switch leaves it as it is.
inline constexpr char DataAwareProperty[] = "dataAware";

// The one translator of the process.
Translator& appTranslator();

// Decides once at start whether translation prompts may ever be offered: only in the
// maintainers' environment, named by the environment variable TELVARIS_TRANSLATOR.
bool decideTranslatorAllowed();

} // namespace telvaris

// The lookup of the whole program, on appTranslator().
QString TranslateText(const QString& text, bool englishSource = true, const QString& context = {});
