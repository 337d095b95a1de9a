/*
 * Builds the Search tab's controls: name text, folder tree and folder list, five value lists,
 * people and recipient lists with their match mode, and the date mode with its calendars. A change
 * in any control reads every control afresh into the catalogue's Search through readCriteria. When
 * the Search answers that the result changed, the placements are saved, reopened and moved to the
 * first, and the views are told. FillSearchControls refills every list from the index and tables
 * while m_filling mutes the change handlers, then selects again by each item's key. It then reads
 * the criteria once more, so a choice that is no longer listed leaves the search.
 */
#include "SearchPage.h"

#include "Catalogue.h"
#include "PeopleRegister.h"
#include "PhotoViews.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <functional>

namespace telvaris {

namespace {

// What a list item stands for: its value in a value list, its entry number in the links,
// its case-folded address among the recipients. A refill selects again by this key.
constexpr int ValueRole = Qt::UserRole;
// Items without this role fall back to their shown text as the key, so value-list and folder-list
// items are matched again by text.
constexpr int KeyRole = Qt::UserRole + 1;
// On a tree node: whether, when it was selected, it stood for its whole subtree.
constexpr int SubtreeRole = Qt::UserRole + 2;

// A recipient item's key is the case-folded address, so "Ann@x" selected before a refill still
// selects "ann@x" afterwards.
QString selectionKey(const QListWidgetItem* item)
{
    const QVariant key = item->data(KeyRole);
    return key.isValid() ? key.toString() : item->text();
}

QListWidget* multiSelectList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// Modes get ids 0, 1, … in caption order, and the first starts checked; modeOf reads id 1 as "at
// least one".
QButtonGroup* modeGroup(QGroupBox* box, const QString& namePrefix, std::initializer_list<const char*> captions)
{
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    int index = 0;
    for (const char* caption : captions) {
        auto* mode = new QRadioButton(TranslateText(QLatin1String(caption)), box);
        mode->setObjectName(namePrefix + QString::number(index));
        mode->setChecked(index == 0);
        group->addButton(mode, index++);
        column->addWidget(mode);
    }
    return group;
}

// Builds the tree recursively, keeping each node's folder path under Qt::UserRole on column 0,
// where pathOf reads it.
void addFolderNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<FolderNode>& nodes)
{
    for (const FolderNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.path);
        addFolderNodes(item, tree, node.children);
    }
}

QString pathOf(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).toString();
}

// Adds the paths depth first, each child before its own children: under A with children B (which
// holds D) and C, this adds B, D, C.
void addDescendantPaths(const QTreeWidgetItem* item, QStringList& paths)
{
    for (int i = 0; i < item->childCount(); ++i) {
        paths << pathOf(item->child(i));
        addDescendantPaths(item->child(i), paths);
    }
}

// A folder selected while collapsed stands for its whole subtree, depth first; one
// selected while expanded for itself alone. Opening or closing it afterwards, to look
// inside, leaves that as it was.
void addSelectedPaths(QTreeWidgetItem* item, QStringList& paths)
{
    // The subtree meaning is fixed the first time a selected node is read. selectedFolders clears
    // it on unselected nodes, so the next selection takes the expanded state of that moment. For
    // example, collapsed A gives A, B, D, C; expanded A gives A alone.
    if (!item->data(0, SubtreeRole).isValid())
        item->setData(0, SubtreeRole, !item->isExpanded());
    paths << pathOf(item);
    if (item->data(0, SubtreeRole).toBool())
        addDescendantPaths(item, paths);
}

template <typename T>
QList<T> selectedValues(const QListWidget* list)
{
    // Reads each selected item's ValueRole as T; the caller must pick the T that the list was
    // filled with.
    QList<T> chosen;
    for (const QListWidgetItem* item : list->selectedItems())
        chosen << item->data(ValueRole).value<T>();
    return chosen;
}

// Width-and-height items store a QSize, so they are turned back into WidthHeight here.
QList<WidthHeight> selectedWidthHeights(const QListWidget* list)
{
    QList<WidthHeight> chosen;
    for (const QSize size : selectedValues<QSize>(list))
        chosen << WidthHeight{size.width(), size.height()};
    return chosen;
}

template <typename T>
void fillValueList(QListWidget* list, const ValueList<T>& values, const std::function<QVariant(const T&)>& toVariant)
{
    // The list is emptied and refilled; any selection is restored afterwards by the caller,
    // through the saved keys.
    list->clear();
    for (qsizetype i = 0; i < values.size(); ++i) {
        auto* item = new QListWidgetItem(values.text(i), list);
        item->setData(ValueRole, toVariant(values.value(i)));
    }
}

QSet<QString> selectedKeys(const QListWidget* list)
{
    QSet<QString> keys;
    for (const QListWidgetItem* item : list->selectedItems())
        keys.insert(selectionKey(item));
    return keys;
}

void selectKeys(QListWidget* list, const QSet<QString>& keys)
{
    // Only selects and never deselects, which is enough on a list that was just refilled; with no
    // keys it stops at once.
    for (int i = 0; i < list->count() && !keys.isEmpty(); ++i)
        if (keys.contains(selectionKey(list->item(i))))
            list->item(i)->setSelected(true);
}

MultipleSelectionMode modeOf(const QButtonGroup* modes)
{
    // Any id other than 1, including -1 when nothing is checked, means "all together".
    return modes->checkedId() == 1 ? MultipleSelectionMode::AtLeastOne : MultipleSelectionMode::AllTogether;
}

} // namespace

SearchPage::SearchPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_views(views)
{
    // The controls must exist before FillSearchControls fills them and reads them back into the
    // search.
    buildControls();
    FillSearchControls();
    // Showing an album range drops "Apply all the search criteria" outside this page.
    connect(&views, &PhotoViews::statusLineChanged, this, &SearchPage::showApplyAll);
}

void SearchPage::buildControls()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    auto* page = new QGridLayout(ui.TabSheetSearch);
    page->addWidget(ui.LabelPhotoName, 0, 0);
    auto* wizard = new QPushButton(TranslateText(QStringLiteral("Wizard")), ui.TabSheetSearch);
    wizard->setObjectName(QStringLiteral("ButtonSearchWizard"));
    wizard->setEnabled(false); // until the guided assistant takes it
    page->addWidget(wizard, 0, 1, Qt::AlignRight);
    page->addWidget(ui.EditSearchName, 1, 0);
    page->addWidget(ui.CheckBoxSearches, 1, 1);
    page->addWidget(ui.ButtonClearAllSearchCriteria, 2, 0);
    page->addWidget(ui.ButtonRefresh, 2, 1);
    page->addWidget(ui.PageControlDirectories, 3, 0, 1, 2);
    // Only the row holding the folder page control grows with the tab.
    page->setRowStretch(3, 1);

    buildFolderPages();
    buildValueLists();
    m_people = buildChoiceList(ui.TabSheetSearchLinks, "ListBoxSearchPeople", "RadioGroupSearchPeople",
                               {"photos with all together", "photos with at least one"}, m_peopleModes);
    auto* sendToPeople = new QPushButton(TranslateText(QStringLiteral("Send photos by e-mail to selected people")), ui.TabSheetSearchLinks);
    sendToPeople->setObjectName(QStringLiteral("ButtonSendToSelectedPeople"));
    sendToPeople->setEnabled(false); // sending comes with the e-mail window
    // TabSheetSearchLinks has a layout only after buildChoiceList built it just above, so this
    // line must stay after that call.
    ui.TabSheetSearchLinks->layout()->addWidget(sendToPeople);
    m_recipients = buildChoiceList(ui.TabSheetEmailed, "ListBoxPhotosSentTo", "RadioGroupSentToPeople",
                                   {"photos sent to all", "photos sent at least to one"}, m_recipientModes);
    buildDatePage();

    connect(ui.EditSearchName, &QLineEdit::textChanged, this, &SearchPage::criteriaChanged);
    // clicked comes only from the user, and the criteria are read first so the Search decides on
    // what the controls show.
    connect(ui.CheckBoxSearches, &QCheckBox::clicked, this, [this](bool checked) {
        readCriteria();
        if (m_catalogue.search().CheckBoxSearchesClick(checked))
            reopenPlacements();
        showApplyAll();
    });
    connect(ui.ButtonClearAllSearchCriteria, &QPushButton::clicked, this, &SearchPage::ClearAllSearchCriteria);
    connect(ui.ActionSearchClearAllSearchCriteria, &QAction::triggered, this, &SearchPage::ClearAllSearchCriteria);
    ui.ActionSearchClearAllSearchCriteria->setEnabled(true);
    // The wait cursor and disabled button cover the refresh. Controls are refilled from the new
    // data before the views are told, and the refill may already have reopened the placements.
    connect(ui.ButtonRefresh, &QPushButton::clicked, this, [this] {
        QPushButton* refresh = m_window.ui().ButtonRefresh;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        refresh->setEnabled(false);
        m_catalogue.RefreshSearchData();
        FillSearchControls();
        m_views.ResultChanged();
        refresh->setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
}

void SearchPage::buildFolderPages()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    // The tree and the flat list are two views of the folders; selectedFolders reads whichever tab
    // of PageControl3 is shown, so switching tabs re-runs the search.
    m_tree = new QTreeWidget(ui.TabSheetTree);
    m_tree->setObjectName(QStringLiteral("TreeViewDirectories"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    (new QVBoxLayout(ui.TabSheetTree))->addWidget(m_tree);
    m_folderList = multiSelectList(ui.TabSheetList, "ListBoxSearchDir");
    (new QVBoxLayout(ui.TabSheetList))->addWidget(m_folderList);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &SearchPage::criteriaChanged);
    connect(m_folderList, &QListWidget::itemSelectionChanged, this, &SearchPage::criteriaChanged);
    connect(ui.PageControl3, &QTabWidget::currentChanged, this, &SearchPage::criteriaChanged);

    m_findFolder = new QLineEdit(ui.TabSheetFolders);
    m_findFolder->setObjectName(QStringLiteral("EditSearchDirectory"));
    auto* unselectFolders = new QPushButton(TranslateText(QStringLiteral("Unselect all")), ui.TabSheetFolders);
    unselectFolders->setObjectName(QStringLiteral("ButtonUnselectFolders"));
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(m_findFolder, 1);
    findRow->addWidget(unselectFolders);
    if (auto* foldersPage = qobject_cast<QBoxLayout*>(ui.TabSheetFolders->layout()))
        foldersPage->insertLayout(0, findRow);
    connect(m_findFolder, &QLineEdit::textChanged, this, &SearchPage::EditSearchDirectoryChange);
    // Blocking both views keeps each clear from running the search on its own; once the blockers
    // are gone, the search runs once.
    connect(unselectFolders, &QPushButton::clicked, this, [this] {
        {
            const QSignalBlocker quietTree(m_tree);
            const QSignalBlocker quietList(m_folderList);
            m_tree->clearSelection();
            m_folderList->clearSelection();
        }
        ApplySearch();
    });
}

void SearchPage::buildValueLists()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    auto* sizes = new QGridLayout(ui.TabSheetSizesTypes);
    const struct {
        const char* list;
        const char* clear;
    } valueLists[] = {
        {"ListBoxSearchExt", "Unselect All Extensions"},   {"ListBoxSearchSizes", "Unselect all pixel sizes"},
        {"ListBoxSearchWidthHeight", "Unselect all width x height"}, {"ListBoxSearchColor", "Unselect all color depth"},
        {"ListBoxSearchBytesize", "Unselect all byte sizes"},
    };
    int at = 0;
    // The five lists are kept in this order (extensions, pixel counts, width x height, colour
    // depth, byte size); readCriteria and FillSearchControls use their positions in m_valueLists.
    for (const auto& valueList : valueLists) {
        QListWidget* list = multiSelectList(ui.TabSheetSizesTypes, valueList.list);
        list->setFont(QFont(QStringLiteral("Monospace")));
        auto* clear = new QPushButton(TranslateText(QLatin1String(valueList.clear)), ui.TabSheetSizesTypes);
        clear->setObjectName(QLatin1String(valueList.list) + QStringLiteral("Clear"));
        // One above the other: beside each other, the Portuguese button texts do not fit.
        sizes->addWidget(list, at * 2, 0);
        sizes->addWidget(clear, at * 2 + 1, 0);
        sizes->setRowStretch(at * 2, 1);
        connect(list, &QListWidget::itemSelectionChanged, this, &SearchPage::criteriaChanged);
        // Clearing is not blocked here, so the selection signal runs criteriaChanged.
        connect(clear, &QPushButton::clicked, list, &QListWidget::clearSelection);
        m_valueLists << list;
        ++at;
    }
}

QListWidget* SearchPage::buildChoiceList(QWidget* page, const char* listName, const char* modesName,
                                         std::initializer_list<const char*> modeCaptions, QButtonGroup*& modes)
{
    auto* column = new QVBoxLayout(page);
    QListWidget* list = multiSelectList(page, listName);
    auto* modeBox = new QGroupBox(TranslateText(QStringLiteral("When multiple selection show")), page);
    modeBox->setObjectName(QLatin1String(modesName));
    modes = modeGroup(modeBox, QLatin1String(modesName), modeCaptions);
    auto* unselectAll = new QPushButton(TranslateText(QStringLiteral("Unselect all")), page);
    unselectAll->setObjectName(QLatin1String(listName) + QStringLiteral("Unselect"));
    column->addWidget(list, 1);
    column->addWidget(modeBox);
    column->addWidget(unselectAll);
    connect(list, &QListWidget::itemSelectionChanged, this, &SearchPage::criteriaChanged);
    // idClicked comes only from the user, so setting a mode in code does not run the search.
    connect(modes, &QButtonGroup::idClicked, this, &SearchPage::criteriaChanged);
    // Unlike a value list's clear button, this mutes the list and runs ApplySearch once.
    connect(unselectAll, &QPushButton::clicked, this, [this, list] { unselect(list); });
    return list;
}

void SearchPage::buildDatePage()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    auto* dates = new QGridLayout(ui.TabSheetDate);
    auto* modes = new QGroupBox(TranslateText(QStringLiteral("Date search")), ui.TabSheetDate);
    modes->setObjectName(QStringLiteral("RadioGroupSearchDates"));
    // readCriteria casts the checked id straight to DateMode and the handlers compare with it, so
    // these captions must keep the enum's order.
    m_dateModes = modeGroup(modes, QStringLiteral("RadioButtonSearchDate"),
                            {"None", "This date", "Until this date", "From this date", "Between Dates"});
    m_firstCalendar = new QCalendarWidget(ui.TabSheetDate);
    m_firstCalendar->setObjectName(QStringLiteral("MonthCalendarSearchFirst"));
    m_secondCalendar = new QCalendarWidget(ui.TabSheetDate);
    m_secondCalendar->setObjectName(QStringLiteral("MonthCalendarSearchSecond"));
    m_secondCalendar->hide();
    // The current photo's date beside the calendars: shown while the second calendar is not.
    m_activePhoto = new QWidget(ui.TabSheetDate);
    m_activePhoto->setObjectName(QStringLiteral("PanelActivePhotoDate"));
    // The two buttons one above the other, the picker beside the first: in one row their
    // texts do not fit the page.
    auto* activeRow = new QGridLayout(m_activePhoto);
    activeRow->setContentsMargins(0, 0, 0, 0);
    auto* setTo = new QPushButton(TranslateText(QStringLiteral("--------> Set to active photo")), m_activePhoto);
    setTo->setObjectName(QStringLiteral("ButtonSetToActivePhoto"));
    m_activeDate = new QDateEdit(m_activePhoto);
    m_activeDate->setObjectName(QStringLiteral("DateTimeActivePhotoInSearch"));
    m_activeDate->setCalendarPopup(true);
    auto* setFrom = new QPushButton(TranslateText(QStringLiteral("<------- Set from active photo")), m_activePhoto);
    setFrom->setObjectName(QStringLiteral("ButtonSetFromActivePhoto"));
    activeRow->addWidget(setTo, 0, 0);
    activeRow->addWidget(m_activeDate, 0, 1);
    activeRow->addWidget(setFrom, 1, 0);
    dates->addWidget(modes, 0, 0);
    dates->addWidget(m_firstCalendar, 1, 0);
    dates->addWidget(m_activePhoto, 2, 0);
    dates->addWidget(m_secondCalendar, 3, 0);
    dates->setRowStretch(4, 1);

    // The calendars shown follow the chosen mode however it was chosen, also by "Clear all".
    connect(m_dateModes, &QButtonGroup::idToggled, this, [this](int mode, bool checked) {
        if (!checked)
            return;
        m_secondCalendar->setVisible(mode == int(DateMode::BetweenDates));
        // The active photo's date panel shows exactly while the second calendar is hidden.
        m_activePhoto->setVisible(m_secondCalendar->isHidden());
    });
    connect(m_dateModes, &QButtonGroup::idClicked, this, &SearchPage::criteriaChanged);
    connect(m_firstCalendar, &QCalendarWidget::selectionChanged, this, &SearchPage::datesChanged);
    connect(m_secondCalendar, &QCalendarWidget::selectionChanged, this, &SearchPage::datesChanged);

    // Editing this picker writes the date into the current photo; showActiveDate mutes the picker,
    // so showing a photo's date does not write it back.
    connect(m_activeDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        m_catalogue.changeCurrentPhoto([date](PhotoRow& photo) { photo.Date = date; });
    });
    // Copying into the picker writes the current photo's date; copying into the first calendar
    // fires its selectionChanged, which runs datesChanged.
    connect(setTo, &QPushButton::clicked, this, [this] { m_activeDate->setDate(m_firstCalendar->selectedDate()); });
    connect(setFrom, &QPushButton::clicked, this, [this] { m_firstCalendar->setSelectedDate(m_activeDate->date()); });
    auto showActiveDate = [this] {
        // Without a current photo, the picker keeps the date it had.
        if (const PhotoRow* photo = m_catalogue.currentPhoto()) {
            const QSignalBlocker quiet(m_activeDate);
            m_activeDate->setDate(photo->Date);
        }
    };
    connect(&m_views, &PhotoViews::currentRowChanged, this, showActiveDate);
    connect(&m_views, &PhotoViews::rowEdited, this, showActiveDate);
}

// ---- From the controls to the search ----

QStringList SearchPage::selectedFolders()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    QStringList selected;
    if (ui.PageControl3->currentWidget() == ui.TabSheetList) {
        for (const QListWidgetItem* item : m_folderList->selectedItems())
            selected << item->data(ValueRole).toString();
    } else {
        // Clearing the subtree meaning on every unselected node lets a node selected later take
        // its expanded state at that time.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if (!(*it)->isSelected())
                (*it)->setData(0, SubtreeRole, QVariant());
        for (QTreeWidgetItem* item : m_tree->selectedItems())
            addSelectedPaths(item, selected);
    }
    return selected;
}

void SearchPage::readCriteria()
{
    Search& search = m_catalogue.search();
    search.setNameText(m_window.ui().EditSearchName->text());
    search.setSelectedFolders(selectedFolders());
    search.setSelectedExtensions(selectedValues<QString>(m_valueLists[0]));
    search.setSelectedPixelCounts(selectedValues<qint64>(m_valueLists[1]));
    search.setSelectedWidthHeights(selectedWidthHeights(m_valueLists[2]));
    search.setSelectedColorDepths(selectedValues<qint32>(m_valueLists[3]));
    search.setSelectedByteSizes(selectedValues<qint32>(m_valueLists[4]));
    // No checked mode (-1) is read as mode 0.
    search.setDateMode(DateMode(std::max(0, m_dateModes->checkedId())));
    search.setFirstDate(m_firstCalendar->selectedDate());
    // The second date is stored whatever the mode, so switching to "Between Dates" already has it.
    search.setSecondDate(m_secondCalendar->selectedDate());

    // The counts are made afresh from the selection shown and the tables as they are now.
    const QList<qint64> entries = selectedValues<qint64>(m_people);
    if (entries.isEmpty()) {
        search.setLinkCriterion(0, modeOf(m_peopleModes), {});
    } else {
        std::vector<PhotoPersonRow> links;
        for (const auto& entry : m_catalogue.photosPeople().rows())
            links.push_back(entry.row);
        search.BuildLinkCounts(links, entries, modeOf(m_peopleModes));
    }
    QStringList addresses;
    // Recipients are matched by their shown, trimmed address, not by the case-folded key.
    for (const QListWidgetItem* item : m_recipients->selectedItems())
        addresses << item->text();
    if (addresses.isEmpty()) {
        search.setEmailedCriterion(0, modeOf(m_recipientModes), {});
    } else {
        std::vector<PhotoSentRow> sent;
        for (const auto& entry : m_catalogue.photosSent().rows())
            sent.push_back(entry.row);
        search.BuildEmailedCounts(sent, addresses, modeOf(m_recipientModes));
    }
}

void SearchPage::criteriaChanged()
{
    // While controls are being filled or cleared, their change signals are ignored; the filler
    // reads the criteria once at the end.
    if (m_filling)
        return;
    readCriteria();
    // Placements are reopened only when the Search returns true.
    if (m_catalogue.search().SearchCriteriaChanged())
        reopenPlacements();
    showApplyAll();
}

void SearchPage::ApplySearch()
{
    if (m_filling)
        return;
    readCriteria();
    if (m_catalogue.search().ApplySearch())
        reopenPlacements();
    showApplyAll();
}

void SearchPage::reopenPlacements()
{
    // Save and reopen come first, then the move to the first placement, and only then are the
    // views told to show the new result.
    m_catalogue.SaveAndReopenPlacements();
    m_catalogue.placements().first();
    m_views.ResultChanged();
}

void SearchPage::showApplyAll()
{
    QCheckBox* applyAll = m_window.ui().CheckBoxSearches;
    // The box is set from the Search without emitting its signals.
    const QSignalBlocker quiet(applyAll);
    applyAll->setChecked(m_catalogue.search().applyAllCriteria());
}

// A calendar changes the search only while a date mode is chosen.
void SearchPage::datesChanged()
{
    // With mode None, a calendar change only stores the dates (unless filling) and does not change
    // the search.
    if (m_dateModes->checkedId() > int(DateMode::None))
        criteriaChanged();
    else if (!m_filling)
        readCriteria();
}

void SearchPage::unselect(QListWidget* list)
{
    {
        const QSignalBlocker quiet(list);
        list->clearSelection();
    }
    ApplySearch();
}

void SearchPage::EditSearchDirectoryChange()
{
    if (m_filling)
        return;
    Ui::TFormPhotoManager& ui = m_window.ui();
    // Matching is case-insensitive and on trimmed text; an empty text selects nothing, which
    // clears the folder selection.
    const QString text = m_findFolder->text().trimmed().toLower();
    bool any = false;
    {
        const QSignalBlocker quietTree(m_tree);
        const QSignalBlocker quietList(m_folderList);
        if (ui.PageControl3->currentWidget() == ui.TabSheetList) {
            for (int i = 0; i < m_folderList->count(); ++i) {
                const bool match = !text.isEmpty() && m_folderList->item(i)->text().toLower().contains(text);
                m_folderList->item(i)->setSelected(match);
                any = any || match;
            }
        } else {
            // Each matching folder shows beside its parent, collapsed, so it stands for its subtree.
            m_tree->collapseAll();
            m_tree->clearSelection();
            for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
                (*it)->setData(0, SubtreeRole, QVariant());
            QList<QTreeWidgetItem*> matches;
            // With empty text the loop does not run, so there are no matches.
            for (QTreeWidgetItemIterator it(m_tree); !text.isEmpty() && *it; ++it)
                if ((*it)->text(0).toLower().contains(text))
                    matches << *it;
            for (QTreeWidgetItem* match : matches) {
                for (QTreeWidgetItem* parent = match->parent(); parent; parent = parent->parent())
                    parent->setExpanded(true);
                match->setExpanded(false);
                match->setSelected(true);
            }
            any = !matches.isEmpty();
        }
    }
    // A non-empty text that matches no folder beeps, and the search still runs with the now empty
    // folder selection.
    if (!text.isEmpty() && !any)
        QApplication::beep();
    // The search runs once, after both folder views are unmuted.
    criteriaChanged();
}

// ---- Filling and clearing ----

void SearchPage::FillSearchControls()
{
    // The value lists are rebuilt only when the index reports that the photos changed.
    if (m_catalogue.index().PhotosChanged())
        m_catalogue.BuildValueLists();
    const SearchIndex& index = m_catalogue.index();
    // Both this page and the views are told that filling is under way, and both flags are cleared
    // again in reverse order.
    m_filling = true;
    m_views.setFillingSearchControls(true);

    // Selection and expansion are saved by path before the tree is rebuilt, and each selected
    // folder keeps its subtree meaning, so it means the same afterwards.
    QHash<QString, QVariant> selectedPaths; // path -> whether it stood for its subtree
    QSet<QString> expandedPaths;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->isSelected())
            selectedPaths.insert(pathOf(*it), (*it)->data(0, SubtreeRole));
        if ((*it)->isExpanded())
            expandedPaths.insert(pathOf(*it));
    }
    m_tree->clear();
    addFolderNodes(nullptr, m_tree, index.BuildFolderTree());
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QString path = pathOf(*it);
        if (expandedPaths.contains(path))
            (*it)->setExpanded(true);
        if (selectedPaths.contains(path)) {
            (*it)->setSelected(true);
            (*it)->setData(0, SubtreeRole, selectedPaths.value(path));
        }
    }

    // Each list item is the folder as the placements' groups spell it, without the
    // separator the folder list keeps, so that a selected item finds its placements.
    const QSet<QString> folders = selectedKeys(m_folderList);
    m_folderList->clear();
    for (const QString& folder : index.FolderListTexts()) {
        auto* item = new QListWidgetItem(folder, m_folderList);
        item->setData(ValueRole, folder);
    }
    selectKeys(m_folderList, folders);

    // Each value list's selected texts are saved before refilling; for example, "jpg" is selected
    // again only if it is still listed.
    QList<QSet<QString>> values;
    for (QListWidget* list : std::as_const(m_valueLists))
        values << selectedKeys(list);
    fillValueList<QString>(m_valueLists[0], index.ExtensionList(), [](const QString& v) { return QVariant(v); });
    fillValueList<qint64>(m_valueLists[1], index.PixelCountList(), [](const qint64& v) { return QVariant(v); });
    fillValueList<WidthHeight>(m_valueLists[2], index.WidthHeightList(),
                               [](const WidthHeight& v) { return QVariant(QSize(v.width, v.height)); });
    fillValueList<qint32>(m_valueLists[3], index.ColorDepthList(), [](const qint32& v) { return QVariant(v); });
    fillValueList<qint32>(m_valueLists[4], index.ByteSizeList(), [](const qint32& v) { return QVariant(v); });
    for (int i = 0; i < m_valueLists.size(); ++i)
        selectKeys(m_valueLists[i], values[i]);

    // The people key joins the entry number and its text, so a number now given to someone else is
    // not selected again.
    const QSet<QString> entries = selectedKeys(m_people);
    m_people->clear();
    for (const auto& entry : m_catalogue.people().rows()) {
        appendPeopleItem(entry.row);
    }
    selectKeys(m_people, entries);

    const QSet<QString> addresses = selectedKeys(m_recipients);
    m_recipients->clear();
    // Addresses are listed once each by their trimmed, case-folded form, under the first spelling
    // met; empty ones are skipped.
    QSet<QString> seen;
    for (const auto& entry : m_catalogue.photosSent().rows()) {
        const QString address = entry.row.Email.trimmed();
        const QString key = address.toCaseFolded();
        if (!address.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            auto* item = new QListWidgetItem(address, m_recipients);
            item->setData(KeyRole, key);
        }
    }
    selectKeys(m_recipients, addresses);

    m_views.setFillingSearchControls(false);
    m_filling = false;

    // A selection that is no longer listed has gone from the criteria with it.
    readCriteria();
    showApplyAll();
    // The search is applied again only when the current result no longer matches the criteria.
    if (!m_catalogue.search().resultMatchesCriteria() && m_catalogue.search().ApplySearch())
        reopenPlacements();
    emit searchControlsFilled();
}

void SearchPage::addPeopleItem(const PersonRow& entry)
{
    const QString key = peopleItemKey(entry);
    // An entry whose key is already listed is not added twice.
    for (int i = 0; i < m_people->count(); ++i)
        if (m_people->item(i)->data(KeyRole).toString() == key)
            return;
    appendPeopleItem(entry);
}

QString SearchPage::peopleItemKey(const PersonRow& entry)
{
    // A restored register may give the number to someone else.
    return QString::number(entry.Order) + u'\n' + PeopleSearchText(entry);
}

void SearchPage::appendPeopleItem(const PersonRow& entry)
{
    // Entries without a name are never listed.
    if (entry.Name.isEmpty())
        return;
    auto* item = new QListWidgetItem(PeopleSearchText(entry), m_people);
    item->setData(ValueRole, qint64(entry.Order));
    item->setData(KeyRole, peopleItemKey(entry));
}

void SearchPage::ClearAllSearchCriteria()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    // The Search's ClearAllSearchCriteria calls back to empty the controls under m_filling and
    // returns whether the placements must be reopened. Clearing the find text is ignored by its
    // muted handler. Checking None still hides the second calendar through idToggled.
    const bool apply = m_catalogue.search().ClearAllSearchCriteria([&] {
        m_filling = true;
        for (QListWidget* list : {m_valueLists[4], m_people, m_recipients, m_folderList, m_valueLists[0],
                                  m_valueLists[1], m_valueLists[2], m_valueLists[3]})
            list->clearSelection();
        m_tree->clearSelection();
        m_findFolder->clear();
        m_dateModes->button(int(DateMode::None))->setChecked(true);
        ui.EditSearchName->clear();
        m_filling = false;
    });
    // The cleared controls are read back after the callback, so the Search matches what the page
    // shows.
    readCriteria();
    if (apply)
        reopenPlacements();
    showApplyAll();
}

} // namespace telvaris
