#include "SearchPage.h"

#include "Catalogue.h"
#include "PhotoViews.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace telvaris {

namespace {

QListWidget* multiSelectList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

void addFolderNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<FolderNode>& nodes)
{
    for (const FolderNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.path);
        addFolderNodes(item, tree, node.children);
    }
}

void addDescendantPaths(const QTreeWidgetItem* item, QStringList& paths)
{
    for (int i = 0; i < item->childCount(); ++i) {
        paths << item->child(i)->data(0, Qt::UserRole).toString();
        addDescendantPaths(item->child(i), paths);
    }
}

// A collapsed folder stands for its whole subtree, depth first.
void addSelectedPaths(const QTreeWidgetItem* item, QStringList& paths)
{
    paths << item->data(0, Qt::UserRole).toString();
    if (!item->isExpanded())
        addDescendantPaths(item, paths);
}

template <typename T>
QList<T> selectedValues(const QListWidget* list, const std::vector<T>& values)
{
    QList<T> chosen;
    for (const QListWidgetItem* item : list->selectedItems())
        chosen << values[size_t(list->row(item))];
    return chosen;
}

} // namespace

SearchPage::SearchPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_views(views)
{
    buildControls();
    FillSearchControls();
}

void SearchPage::buildControls()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    auto* page = new QGridLayout(ui.TabSheetSearch);
    page->addWidget(ui.LabelPhotoName, 0, 0);
    page->addWidget(ui.EditSearchName, 1, 0);
    page->addWidget(ui.CheckBoxSearches, 1, 1);
    page->addWidget(ui.ButtonClearAllSearchCriteria, 2, 0);
    page->addWidget(ui.ButtonRefresh, 2, 1);
    page->addWidget(ui.PageControlDirectories, 3, 0, 1, 2);
    page->setRowStretch(3, 1);

    auto* tree = new QTreeWidget(ui.TabSheetTree);
    tree->setObjectName(QStringLiteral("TreeViewDirectories"));
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    (new QVBoxLayout(ui.TabSheetTree))->addWidget(tree);
    QListWidget* folders = multiSelectList(ui.TabSheetList, "ListBoxSearchDir");
    folders->setSortingEnabled(true);
    (new QVBoxLayout(ui.TabSheetList))->addWidget(folders);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &SearchPage::ListBoxSearchDirClick);
    connect(tree, &QTreeWidget::itemExpanded, this, &SearchPage::ListBoxSearchDirClick);
    connect(tree, &QTreeWidget::itemCollapsed, this, &SearchPage::ListBoxSearchDirClick);
    connect(folders, &QListWidget::itemSelectionChanged, this, &SearchPage::ListBoxSearchDirClick);
    connect(ui.PageControl3, &QTabWidget::currentChanged, this, &SearchPage::ListBoxSearchDirClick);
    auto* findFolder = new QLineEdit(ui.TabSheetFolders);
    findFolder->setObjectName(QStringLiteral("EditSearchDirectory"));
    auto* unselect = new QPushButton(TranslateText(QStringLiteral("Unselect all")), ui.TabSheetFolders);
    unselect->setObjectName(QStringLiteral("ButtonUnselectFolders"));
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findFolder, 1);
    findRow->addWidget(unselect);
    if (auto* foldersPage = qobject_cast<QBoxLayout*>(ui.TabSheetFolders->layout()))
        foldersPage->insertLayout(0, findRow);
    connect(findFolder, &QLineEdit::textChanged, this, &SearchPage::EditSearchDirectoryChange);
    connect(unselect, &QPushButton::clicked, this, [this, tree, folders] {
        {
            const QSignalBlocker quietTree(tree);
            const QSignalBlocker quietList(folders);
            tree->clearSelection();
            folders->clearSelection();
        }
        m_catalogue.search().setSelectedFolders({});
        ApplySearch();
    });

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
    for (const auto& valueList : valueLists) {
        QListWidget* list = multiSelectList(ui.TabSheetSizesTypes, valueList.list);
        list->setFont(QFont(QStringLiteral("Monospace")));
        auto* clear = new QPushButton(TranslateText(QLatin1String(valueList.clear)), ui.TabSheetSizesTypes);
        clear->setObjectName(QLatin1String(valueList.list) + QStringLiteral("Clear"));
        sizes->addWidget(list, (at / 2) * 2, at % 2);
        sizes->addWidget(clear, (at / 2) * 2 + 1, at % 2);
        connect(list, &QListWidget::itemSelectionChanged, this, &SearchPage::valueListsChanged);
        connect(clear, &QPushButton::clicked, list, &QListWidget::clearSelection);
        m_valueLists << list;
        ++at;
    }

    buildChoiceList(ui.TabSheetSearchLinks, "ListBoxSearchPeople", "RadioGroupSearchPeople",
                    {"photos with all together", "photos with at least one"}, &SearchPage::linksChanged);
    auto* sendToPeople = new QPushButton(TranslateText(QStringLiteral("Send photos by e-mail to selected people")), ui.TabSheetSearchLinks);
    sendToPeople->setObjectName(QStringLiteral("ButtonSendToSelectedPeople"));
    sendToPeople->setEnabled(false); // sending comes with the e-mail window
    ui.TabSheetSearchLinks->layout()->addWidget(sendToPeople);
    buildChoiceList(ui.TabSheetEmailed, "ListBoxPhotosSentTo", "RadioGroupSentToPeople",
                    {"photos sent to all", "photos sent at least to one"}, &SearchPage::emailedChanged);

    auto* dates = new QGridLayout(ui.TabSheetDate);
    auto* modes = new QGroupBox(TranslateText(QStringLiteral("Date search")), ui.TabSheetDate);
    modes->setObjectName(QStringLiteral("RadioGroupSearchDates"));
    auto* modeLayout = new QVBoxLayout(modes);
    auto* modeGroup = new QButtonGroup(modes);
    int index = 0;
    for (const char* caption : {"None", "This date", "Until this date", "From this date", "Between Dates"}) {
        auto* mode = new QRadioButton(TranslateText(QLatin1String(caption)), modes);
        mode->setObjectName(QStringLiteral("RadioButtonSearchDate%1").arg(index));
        mode->setChecked(index == 0);
        modeGroup->addButton(mode, index++);
        modeLayout->addWidget(mode);
    }
    auto* first = new QCalendarWidget(ui.TabSheetDate);
    first->setObjectName(QStringLiteral("MonthCalendarSearchFirst"));
    auto* second = new QCalendarWidget(ui.TabSheetDate);
    second->setObjectName(QStringLiteral("MonthCalendarSearchSecond"));
    second->hide();
    // The current photo's date beside the calendars: shown while the second calendar is not.
    auto* activePhoto = new QWidget(ui.TabSheetDate);
    activePhoto->setObjectName(QStringLiteral("PanelActivePhotoDate"));
    auto* activeRow = new QHBoxLayout(activePhoto);
    auto* setTo = new QPushButton(TranslateText(QStringLiteral("--------> Set to active photo")), activePhoto);
    setTo->setObjectName(QStringLiteral("ButtonSetToActivePhoto"));
    auto* activeDate = new QDateEdit(activePhoto);
    activeDate->setObjectName(QStringLiteral("DateTimeActivePhotoInSearch"));
    activeDate->setCalendarPopup(true);
    auto* setFrom = new QPushButton(TranslateText(QStringLiteral("<------- Set from active photo")), activePhoto);
    setFrom->setObjectName(QStringLiteral("ButtonSetFromActivePhoto"));
    activeRow->addWidget(setTo);
    activeRow->addWidget(activeDate);
    activeRow->addWidget(setFrom);
    dates->addWidget(modes, 0, 0);
    dates->addWidget(first, 1, 0);
    dates->addWidget(activePhoto, 2, 0);
    dates->addWidget(second, 3, 0);
    dates->setRowStretch(4, 1);
    connect(modeGroup, &QButtonGroup::idClicked, this, [this, second, activePhoto](int mode) {
        second->setVisible(mode == int(DateMode::BetweenDates));
        activePhoto->setVisible(second->isHidden());
        datesChanged();
    });
    connect(activeDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        m_catalogue.changeCurrentPhoto([date](PhotoRow& photo) { photo.Date = date; });
    });
    connect(setTo, &QPushButton::clicked, this, [first, activeDate] { activeDate->setDate(first->selectedDate()); });
    connect(setFrom, &QPushButton::clicked, this, [this, first, activeDate] {
        first->setSelectedDate(activeDate->date());
        datesChanged(m_catalogue.search().dateMode() != DateMode::None);
    });
    connect(&m_views, &PhotoViews::currentRowChanged, this, [this, activeDate] {
        if (const PhotoRow* photo = m_catalogue.currentPhoto()) {
            const QSignalBlocker quiet(activeDate);
            activeDate->setDate(photo->Date);
        }
    });
    // A calendar changes the search only while a date mode is chosen.
    auto calendarClicked = [this] {
        datesChanged(m_catalogue.search().dateMode() != DateMode::None);
    };
    connect(first, &QCalendarWidget::clicked, this, calendarClicked);
    connect(second, &QCalendarWidget::clicked, this, calendarClicked);

    connect(ui.EditSearchName, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_catalogue.search().setNameText(text);
        criteriaChanged();
    });
    connect(ui.CheckBoxSearches, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_catalogue.search().CheckBoxSearchesClick(checked))
            ApplySearch();
    });
    connect(ui.ButtonClearAllSearchCriteria, &QPushButton::clicked, this, &SearchPage::ClearAllSearchCriteria);
    connect(ui.ActionSearchClearAllSearchCriteria, &QAction::triggered, this, &SearchPage::ClearAllSearchCriteria);
    ui.ActionSearchClearAllSearchCriteria->setEnabled(true);
    connect(ui.ButtonRefresh, &QPushButton::clicked, this, [this] {
        m_catalogue.RefreshSearchData();
        FillSearchControls();
        m_views.ResultChanged();
    });
}

void SearchPage::buildChoiceList(QWidget* page, const char* listName, const char* modesName,
                                 std::initializer_list<const char*> modeCaptions, void (SearchPage::*changed)())
{
    auto* column = new QVBoxLayout(page);
    QListWidget* list = multiSelectList(page, listName);
    auto* modes = new QGroupBox(TranslateText(QStringLiteral("When multiple selection show")), page);
    modes->setObjectName(QLatin1String(modesName));
    auto* modeColumn = new QVBoxLayout(modes);
    int index = 0;
    for (const char* caption : modeCaptions) {
        auto* mode = new QRadioButton(TranslateText(QLatin1String(caption)), modes);
        mode->setObjectName(QLatin1String(modesName) + QString::number(index));
        mode->setChecked(index++ == 0);
        modeColumn->addWidget(mode);
        connect(mode, &QRadioButton::clicked, this, changed);
    }
    auto* unselect = new QPushButton(TranslateText(QStringLiteral("Unselect all")), page);
    unselect->setObjectName(QLatin1String(listName) + QStringLiteral("Unselect"));
    column->addWidget(list, 1);
    column->addWidget(modes);
    column->addWidget(unselect);
    connect(list, &QListWidget::itemSelectionChanged, this, changed);
    // The counts stay; with nothing selected the search ignores them.
    const bool recipients = QLatin1String(listName) == QLatin1String("ListBoxPhotosSentTo");
    connect(unselect, &QPushButton::clicked, this, [this, list, recipients] {
        {
            const QSignalBlocker quiet(list);
            list->clearSelection();
        }
        if (recipients)
            m_catalogue.search().setEmailedSelectionCount(0);
        else
            m_catalogue.search().setLinkSelectionCount(0);
        ApplySearch();
    });
}

MultipleSelectionMode SearchPage::modeOf(const char* modesName) const
{
    const auto* second = m_window.findChild<QRadioButton*>(QLatin1String(modesName) + u'1');
    return second && second->isChecked() ? MultipleSelectionMode::AtLeastOne : MultipleSelectionMode::AllTogether;
}

void SearchPage::linksChanged()
{
    if (m_filling)
        return;
    QList<qint64> entries;
    for (const QListWidgetItem* item : m_window.findChild<QListWidget*>(QStringLiteral("ListBoxSearchPeople"))->selectedItems())
        entries << item->data(Qt::UserRole).toLongLong();
    std::vector<PhotoPersonRow> links;
    for (const auto& entry : m_catalogue.photosPeople().rows())
        links.push_back(entry.row);
    m_catalogue.search().BuildLinkCounts(links, entries, modeOf("RadioGroupSearchPeople"));
    criteriaChanged();
}

void SearchPage::emailedChanged()
{
    if (m_filling)
        return;
    QStringList addresses;
    for (const QListWidgetItem* item : m_window.findChild<QListWidget*>(QStringLiteral("ListBoxPhotosSentTo"))->selectedItems())
        addresses << item->text();
    std::vector<PhotoSentRow> sent;
    for (const auto& entry : m_catalogue.photosSent().rows())
        sent.push_back(entry.row);
    m_catalogue.search().BuildEmailedCounts(sent, addresses, modeOf("RadioGroupSentToPeople"));
    criteriaChanged();
}

void SearchPage::FillSearchControls()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    const SearchIndex& index = m_catalogue.index();
    m_filling = true;
    m_views.setFillingSearchControls(true);
    auto* tree = ui.TabSheetTree->findChild<QTreeWidget*>(QStringLiteral("TreeViewDirectories"));
    tree->clear();
    addFolderNodes(nullptr, tree, index.BuildFolderTree());
    auto* folders = ui.TabSheetList->findChild<QListWidget*>(QStringLiteral("ListBoxSearchDir"));
    folders->clear();
    folders->addItems(index.FolderList());
    const QStringList texts[] = {index.ExtensionList().texts(), index.PixelCountList().texts(), index.WidthHeightList().texts(),
                                 index.ColorDepthList().texts(), index.ByteSizeList().texts()};
    for (int i = 0; i < m_valueLists.size(); ++i) {
        m_valueLists[i]->clear();
        m_valueLists[i]->addItems(texts[i]);
    }
    auto* people = m_window.findChild<QListWidget*>(QStringLiteral("ListBoxSearchPeople"));
    people->clear();
    for (const auto& entry : m_catalogue.people().rows()) {
        auto* item = new QListWidgetItem(entry.row.Tipo.toUpper() + QStringLiteral(" - ") + entry.row.Name, people);
        item->setData(Qt::UserRole, qint64(entry.row.Order));
    }
    auto* recipients = m_window.findChild<QListWidget*>(QStringLiteral("ListBoxPhotosSentTo"));
    recipients->clear();
    QSet<QString> seen;
    for (const auto& entry : m_catalogue.photosSent().rows()) {
        const QString address = entry.row.Email.trimmed();
        if (!address.isEmpty() && !seen.contains(address.toLower())) {
            seen.insert(address.toLower());
            recipients->addItem(address);
        }
    }
    m_views.setFillingSearchControls(false);
    m_filling = false;
}

void SearchPage::ApplySearch()
{
    if (!m_catalogue.search().ApplySearch())
        return;
    m_catalogue.SaveAndReopenPlacements();
    m_catalogue.placements().first();
    showApplyAll();
    m_views.ResultChanged();
}

void SearchPage::criteriaChanged()
{
    if (m_filling)
        return;
    if (m_catalogue.search().SearchCriteriaChanged())
        ApplySearch();
    showApplyAll();
}

void SearchPage::showApplyAll()
{
    QCheckBox* applyAll = m_window.ui().CheckBoxSearches;
    const QSignalBlocker quiet(applyAll);
    applyAll->setChecked(m_catalogue.search().applyAllCriteria());
}

void SearchPage::ListBoxSearchDirClick()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    QStringList selected;
    if (ui.PageControl3->currentWidget() == ui.TabSheetList) {
        for (const QListWidgetItem* item : ui.TabSheetList->findChild<QListWidget*>(QStringLiteral("ListBoxSearchDir"))->selectedItems())
            selected << item->text();
    } else {
        for (const QTreeWidgetItem* item : ui.TabSheetTree->findChild<QTreeWidget*>(QStringLiteral("TreeViewDirectories"))->selectedItems())
            addSelectedPaths(item, selected);
    }
    m_catalogue.search().setSelectedFolders(selected);
    criteriaChanged();
}

void SearchPage::EditSearchDirectoryChange()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    const QString text = ui.TabSheetFolders->findChild<QLineEdit*>(QStringLiteral("EditSearchDirectory"))->text().trimmed().toLower();
    auto* tree = ui.TabSheetTree->findChild<QTreeWidget*>(QStringLiteral("TreeViewDirectories"));
    auto* folders = ui.TabSheetList->findChild<QListWidget*>(QStringLiteral("ListBoxSearchDir"));
    bool any = false;
    {
        const QSignalBlocker quietTree(tree);
        const QSignalBlocker quietList(folders);
        if (ui.PageControl3->currentWidget() == ui.TabSheetList) {
            for (int i = 0; i < folders->count(); ++i) {
                const bool match = !text.isEmpty() && folders->item(i)->text().toLower().contains(text);
                folders->item(i)->setSelected(match);
                any = any || match;
            }
        } else {
            // Each matching folder shows beside its parent, collapsed, so it stands for its subtree.
            tree->collapseAll();
            tree->clearSelection();
            QList<QTreeWidgetItem*> matches;
            for (QTreeWidgetItemIterator it(tree); !text.isEmpty() && *it; ++it)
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
    if (!text.isEmpty() && !any)
        QApplication::beep();
    ListBoxSearchDirClick();
}

void SearchPage::valueListsChanged()
{
    const SearchIndex& index = m_catalogue.index();
    Search& search = m_catalogue.search();
    search.setSelectedExtensions(selectedValues(m_valueLists[0], index.ExtensionList().values()));
    search.setSelectedPixelCounts(selectedValues(m_valueLists[1], index.PixelCountList().values()));
    search.setSelectedWidthHeights(selectedValues(m_valueLists[2], index.WidthHeightList().values()));
    search.setSelectedColorDepths(selectedValues(m_valueLists[3], index.ColorDepthList().values()));
    search.setSelectedByteSizes(selectedValues(m_valueLists[4], index.ByteSizeList().values()));
    criteriaChanged();
}

void SearchPage::datesChanged(bool searchAgain)
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    Search& search = m_catalogue.search();
    const auto* modes = ui.TabSheetDate->findChild<QGroupBox*>(QStringLiteral("RadioGroupSearchDates"));
    int mode = 0;
    for (const QRadioButton* button : modes->findChildren<QRadioButton*>())
        if (button->isChecked())
            mode = button->objectName().right(1).toInt();
    search.setDateMode(DateMode(mode));
    search.setFirstDate(ui.TabSheetDate->findChild<QCalendarWidget*>(QStringLiteral("MonthCalendarSearchFirst"))->selectedDate());
    search.setSecondDate(ui.TabSheetDate->findChild<QCalendarWidget*>(QStringLiteral("MonthCalendarSearchSecond"))->selectedDate());
    if (searchAgain)
        criteriaChanged();
}

void SearchPage::ClearAllSearchCriteria()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    const bool apply = m_catalogue.search().ClearAllSearchCriteria([&] {
        for (QListWidget* list : m_valueLists)
            list->clearSelection();
        ui.TabSheetTree->findChild<QTreeWidget*>(QStringLiteral("TreeViewDirectories"))->clearSelection();
        ui.TabSheetList->findChild<QListWidget*>(QStringLiteral("ListBoxSearchDir"))->clearSelection();
        ui.TabSheetDate->findChild<QRadioButton*>(QStringLiteral("RadioButtonSearchDate0"))->setChecked(true);
        ui.EditSearchName->clear();
    });
    if (apply)
        ApplySearch();
    showApplyAll();
}

} // namespace telvaris
