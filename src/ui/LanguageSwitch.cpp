#include "LanguageSwitch.h"

#include "Translator.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <iterator>

namespace telvaris {

namespace {

// The program's ten windows, in the order a switch walks them.
const char* const WalkOrder[] = {
    "TFormPhotoManager", "TFormPeople",    "TFormTranslate", "TFormTakePicture",    "TFormPhotosEmail",
    "TFormNewUser",      "TformProgression", "TFormMentorix", "TsplashScreenPhotos", "TFormPhotoManagerhelp",
};

int walkRank(const QWidget* window)
{
    const QString name = window->objectName();
    for (int i = 0; i < int(std::size(WalkOrder)); ++i)
        if (name == QLatin1String(WalkOrder[i]))
            return i;
    return int(std::size(WalkOrder));
}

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

bool layoutHolds(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && layoutHolds(item->layout(), widget)))
            return true;
    }
    return false;
}

// Qt's buttons draw their caption on one line. A caption that no longer fits its button's
// fixed width is broken at its blanks; the unbroken caption is kept beside it so that the
// next switch looks up the text the dictionary holds. A button in a layout grows instead.
constexpr char WrappedCaption[] = "wrappedCaption";
constexpr char UnwrappedCaption[] = "unwrappedCaption";

QString captionOf(const QAbstractButton* button)
{
    const QVariant wrapped = button->property(WrappedCaption);
    if (wrapped.isValid() && wrapped.toString() == button->text())
        return button->property(UnwrappedCaption).toString();
    return button->text();
}

void setWrappedCaption(QAbstractButton* button, const QString& caption)
{
    button->setProperty(WrappedCaption, QVariant());
    button->setProperty(UnwrappedCaption, QVariant());
    button->setText(caption);
    const QWidget* parent = button->parentWidget();
    if (caption.contains(u'\n') || (parent && parent->layout() && layoutHolds(parent->layout(), button)))
        return;
    const QFontMetrics metrics = button->fontMetrics();
    const int room = button->width() - (button->sizeHint().width() - metrics.horizontalAdvance(caption));
    if (metrics.horizontalAdvance(caption) <= room || room <= 0)
        return;
    QStringList lines;
    for (const QString& word : caption.split(u' ', Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + u' ' + word) <= room)
            lines.last() += u' ' + word;
        else
            lines.append(word);
    }
    if (lines.size() < 2)
        return;
    const QString wrapped = lines.join(u'\n');
    button->setText(wrapped);
    button->setProperty(WrappedCaption, wrapped);
    button->setProperty(UnwrappedCaption, caption);
}

// Paragraph by paragraph, keeping each paragraph's alignment and look.
void translateLines(QTextDocument* document, const QString& context, bool lastToFirst)
{
    const int count = document->blockCount();
    for (int i = 0; i < count; ++i) {
        const QTextBlock block = document->findBlockByNumber(lastToFirst ? count - 1 - i : i);
        const QString text = block.text();
        const QString translated = lookup(text, context);
        if (translated == text)
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(translated);
    }
}

// Column titles of a grid. Models that take their titles from the lookup themselves only
// need their header drawn again.
void translateColumnTitles(QHeaderView* header, const QString& context)
{
    QAbstractItemModel* model = header->model();
    if (!model)
        return;
    const int columns = model->columnCount();
    for (int column = 0; column < columns; ++column) {
        const QVariant title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole);
        if (title.typeId() != QMetaType::QString)
            continue;
        const QString translated = lookup(title.toString(), context);
        if (translated != title.toString())
            model->setHeaderData(column, Qt::Horizontal, translated, Qt::DisplayRole);
    }
    if (columns > 0)
        header->headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

QTabWidget* tabWidgetOf(const QWidget* page)
{
    const QWidget* stack = page->parentWidget();
    if (!stack || !qobject_cast<const QStackedWidget*>(stack))
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(const_cast<QWidget*>(page)) >= 0 ? tabs : nullptr;
}

void translateByKind(QWidget* widget, const QString& name);

// One control by the rule of its kind, then its hint.
void translateOne(QObject* object)
{
    if (object->property(DataAwareProperty).toBool())
        return;
    const QString name = object->objectName();
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(lookup(menu->title(), {}));
        return;
    }
    if (auto* action = qobject_cast<QAction*>(object)) {
        // A sub-menu's own entry is its menu's title, translated with the menu.
        if (!action->menu() && !action->isSeparator())
            action->setText(lookup(action->text(), {}));
        return;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return;
    translateByKind(widget, name);
    // A hint is shown as much as a caption: the navigators' buttons and every other control's.
    if (!widget->toolTip().isEmpty())
        widget->setToolTip(lookup(widget->toolTip(), {}));
}

// The rule of the widget's kind; the kinds are tried in this order.
void translateByKind(QWidget* widget, const QString& name)
{
    if (widget->isWindow()) {
        widget->setWindowTitle(lookup(widget->windowTitle(), name));
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        // An item of a radio group; a radio button of its own keeps its text.
        if (auto* group = qobject_cast<QGroupBox*>(radio->parentWidget()))
            radio->setText(lookup(radio->text(), group->objectName()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        setWrappedCaption(button, lookup(captionOf(button), name));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(lookup(group->title(), name));
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        // An editable box holds what the user wrote, which no switch may change.
        if (rich->isReadOnly())
            translateLines(rich->document(), name, true);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        if (memo->isReadOnly())
            translateLines(memo->document(), name, false);
    } else if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) {
        return;
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (taggedForTranslation(list))
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setText(lookup(list->item(i)->text(), {}));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (!taggedForTranslation(combo))
            return;
        // New texts are not a choice of the user: no handler hears of them.
        const QSignalBlocker quiet(combo);
        const int selected = combo->currentIndex();
        const QString text = combo->currentText();
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, lookup(combo->itemText(i), {}));
        combo->setCurrentIndex(selected);
        if (combo->isEditable())
            combo->setEditText(lookup(text, {}));
    } else if (auto* table = qobject_cast<QTableView*>(widget)) {
        translateColumnTitles(table->horizontalHeader(), name);
    } else if (auto* tree = qobject_cast<QTreeView*>(widget)) {
        translateColumnTitles(tree->header(), name);
    } else if (QTabWidget* tabs = tabWidgetOf(widget)) {
        const int index = tabs->indexOf(widget);
        tabs->setTabText(index, lookup(tabs->tabText(index), name));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(lookup(label->text(), name));
    }
}

void walk(QObject* object, const QSet<const QObject*>& walkedOnTheirOwn)
{
    translateOne(object);
    // A copy: a rule may add or remove children (a combo box's view, a header's items).
    const QObjectList children = object->children();
    for (QObject* child : children)
        if (!walkedOnTheirOwn.contains(child))
            walk(child, walkedOnTheirOwn);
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
    if (root)
        walk(root, {});
}

void LanguageWindows::add(QWidget* window)
{
    if (window && !m_windows.contains(window))
        m_windows.append(window);
}

QList<QPointer<QWidget>> LanguageWindows::inOrder() const
{
    QList<QPointer<QWidget>> windows;
    for (const QPointer<QWidget>& window : m_windows)
        if (window)
            windows.append(window);
    std::stable_sort(windows.begin(), windows.end(),
                     [](const QPointer<QWidget>& a, const QPointer<QWidget>& b) { return walkRank(a) < walkRank(b); });
    return windows;
}

void ApplyLanguage(const QString& language, const QList<QPointer<QWidget>>& windows)
{
    Translator& translator = appTranslator();
    translator.setLanguageIsEnglish(language != QLatin1String("Portuguese"));
    translator.setTranslatorMode(translator.translatorAllowed());
    if (language == translator.appliedLanguage())
        return;
    QSet<const QObject*> walkedOnTheirOwn;
    for (const QPointer<QWidget>& window : windows)
        if (window)
            walkedOnTheirOwn.insert(window.data());
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        QSet<const QObject*> others = walkedOnTheirOwn;
        others.remove(window.data());
        walk(window.data(), others);
    }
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
