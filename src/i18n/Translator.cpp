#include "Translator.h"

namespace telvaris {

namespace {

bool isAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

bool isNeutral(QChar ch)
{
    switch (ch.unicode()) {
    case u' ': case u'$': case u'%': case u'&': case u'(': case u')': case u'*': case u'+':
    case u'-': case u'/': case u'=': case u'\\':
    case 0x20AC: // euro sign
    case 0x00AA: // feminine ordinal indicator
    case 0x00BA: // masculine ordinal indicator
        return true;
    default:
        return isAsciiDigit(ch);
    }
}

// An x between numbers is a multiplication sign ("640 x 480", "4x7"), not a word.
bool isMultiplicationX(const QString& core, qsizetype i)
{
    const QChar ch = core.at(i);
    if (ch != u'x' && ch != u'X')
        return false;
    if (i == 0 || i == core.size() - 1)
        return false;
    const auto spaceOrDigit = [](QChar c) { return c == u' ' || isAsciiDigit(c); };
    return spaceOrDigit(core.at(i - 1)) && spaceOrDigit(core.at(i + 1));
}

// Numbers, sizes, dates and amounts read the same in both languages; looking them up
// would only offer the maintainer prompts for them.
bool isTranslatable(const QString& core)
{
    for (qsizetype i = 0; i < core.size(); ++i) {
        if (!isNeutral(core.at(i)) && !isMultiplicationX(core, i))
            return true;
    }
    return false;
}

qsizetype leadingSpaces(const QString& text)
{
    qsizetype count = 0;
    while (count < text.size() && text.at(count) == u' ')
        ++count;
    return count;
}

qsizetype trailingSpaces(const QString& text)
{
    qsizetype count = 0;
    while (count < text.size() && text.at(text.size() - 1 - count) == u' ')
        ++count;
    return count;
}

} // namespace

QString Translator::translate(const QString& text, bool englishSource, const QString& context) const
{
    if (englishSource && m_languageIsEnglish)
        return text;

    const qsizetype lead = leadingSpaces(text);
    const qsizetype trail = trailingSpaces(text);
    const QString core = trimControl(text);
    QString result = core;

    if (isTranslatable(core)) {
        if (m_languageIsEnglish) {
            if (auto english = m_dictionary.englishFor(core))
                result = *english;
        } else if (auto portuguese = m_dictionary.portugueseFor(core)) {
            result = *portuguese;
        } else {
            result = askMaintainer(core, context);
        }
    }

    // An empty stored translation shows the English text, without the caller's spacing.
    if (result.isEmpty())
        return core;
    return QString(lead, u' ') + result + QString(trail, u' ');
}

QString Translator::askMaintainer(const QString& core, const QString& context) const
{
    // A line break cannot be kept in the dictionary file, so an answer could not be stored.
    const bool storable = !core.contains(u'\n') && !core.contains(u'\r');
    if (!m_translatorMode || !m_translatorAllowed || !m_promptHook || !storable)
        return core;

    // The editor runs a nested event loop; a copy keeps the hook alive should anything
    // replace it while the prompt is open.
    const PromptHook hook = m_promptHook;
    const TranslationPrompt answer = hook(core, context);
    switch (answer.outcome) {
    case TranslationPrompt::Outcome::AlreadyShowing:
    case TranslationPrompt::Outcome::Dismissed:
        return core;
    case TranslationPrompt::Outcome::NoMore:
        m_translatorMode = false;
        return core;
    case TranslationPrompt::Outcome::Accepted:
        break;
    }
    // The editor may have left translator mode on its own while it was open.
    if (!m_translatorMode)
        return core;
    m_dictionary.add(core, answer.text);
    return answer.text;
}

Translator& appTranslator()
{
    static Translator translator;
    return translator;
}

bool decideTranslatorAllowed()
{
    return !qEnvironmentVariableIsEmpty("TELVARIS_TRANSLATOR");
}

} // namespace telvaris

QString TranslateText(const QString& text, bool englishSource, const QString& context)
{
    return telvaris::appTranslator().translate(text, englishSource, context);
}
