#include "LanguageSwitch.h"

#include "Translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <QTranslator>

namespace telvaris {

namespace {

QString lookup(const QString& text, const QString& context)
{
    return text.isEmpty() ? text : TranslateText(text, false, context);
}

// Item lists are translated only where the window marks them with Tag 1: the others hold
// data (folder names, extensions) that must stay as they are.
bool taggedForTranslation(const QObject* object)
{
    return object->property("Tag").toInt() == 1;
}

void translateOne(QObject* object)
{
    const QString name = object->objectName();
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, lookup(tabs->tabText(i), tabs->widget(i)->objectName()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(lookup(button->text(), name));
        button->setToolTip(lookup(button->toolTip(), {})); // the navigators' hints
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(lookup(group->title(), name));
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(lookup(label->text(), name));
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(lookup(menu->title(), {}));
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        if (!action->isSeparator())
            action->setText(lookup(action->text(), {}));
    } else if (auto* text = qobject_cast<QTextEdit*>(object)) {
        if (text->isReadOnly()) {
            QStringList lines = text->toPlainText().split(u'\n');
            for (QString& line : lines)
                line = lookup(line, name);
            text->setPlainText(lines.join(u'\n'));
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(object); combo && taggedForTranslation(combo)) {
        const int selected = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, lookup(combo->itemText(i), {}));
        combo->setCurrentIndex(selected);
    } else if (auto* list = qobject_cast<QListWidget*>(object); list && taggedForTranslation(list)) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(lookup(list->item(i)->text(), {}));
    }
}

// Qt's own texts (the buttons of questions, file dialogs) in Portuguese: the European
// catalogue first, the Brazilian one for what it lacks.
const QList<QTranslator*>& qtPortugueseTranslators()
{
    static const QList<QTranslator*> translators = [] {
        QList<QTranslator*> loaded;
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const char* name : {"qtbase_pt_BR", "qt_pt_PT"}) {
            auto* translator = new QTranslator(qApp);
            if (translator->load(QLatin1String(name), folder))
                loaded.append(translator);
            else
                delete translator;
        }
        return loaded;
    }();
    return translators;
}

// Month and day names, date formats and Qt's own texts follow the program's language.
void applyQtLanguage(bool portuguese)
{
    if (!qApp)
        return;
    // Installed last is asked first.
    for (QTranslator* translator : qtPortugueseTranslators()) {
        QCoreApplication::removeTranslator(translator);
        if (portuguese)
            QCoreApplication::installTranslator(translator);
    }
    const QLocale system = QLocale::system();
    const QLocale locale = portuguese ? QLocale(QLocale::Portuguese, QLocale::Portugal)
                           : system.language() == QLocale::English ? system
                                                                    : QLocale(QLocale::English, QLocale::UnitedKingdom);
    QLocale::setDefault(locale);
    // Windows made earlier took the locale of their time; their controls follow their window.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setLocale(locale);
}

} // namespace

void TranslateComponentTree(QObject* root)
{
    if (!root)
        return;
    if (auto* window = qobject_cast<QWidget*>(root); window && window->isWindow())
        window->setWindowTitle(lookup(window->windowTitle(), window->objectName()));
    translateOne(root);
    for (QObject* child : root->children())
        TranslateComponentTree(child);
}

void ApplyLanguage(const QString& language, const QList<QPointer<QWidget>>& windows)
{
    Translator& translator = appTranslator();
    translator.setLanguageIsEnglish(language != QLatin1String("Portuguese"));
    translator.setTranslatorMode(translator.translatorAllowed());
    if (language == translator.appliedLanguage())
        return;
    for (const QPointer<QWidget>& window : windows)
        TranslateComponentTree(window.data());
    applyQtLanguage(language == QLatin1String("Portuguese"));
    translator.setAppliedLanguage(language);
}

void ResetPageControls(QWidget* window)
{
    if (!window || appTranslator().translatorAllowed())
        return;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        tabs->setCurrentIndex(0);
}

} // namespace telvaris
