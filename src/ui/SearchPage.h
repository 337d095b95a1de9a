#pragma once
// The "Search" page: the name, "Apply all the search criteria", "Clear all search
// criteria" and "Refresh"; the folder tree and list; the five value lists; the links, the
// e-mailed recipients and the date page. The controls are the criteria: before every
// search the page reads them all, as they show now, into the search (readCriteria), so
// what the user sees selected is what the search uses. User-interface thread only.

#include "Search.h"

#include <QObject>

#include <initializer_list>

class QButtonGroup;
class QCalendarWidget;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace telvaris {

class Catalogue;
class PhotoViews;
class TFormPhotoManager;

class SearchPage : public QObject {
    Q_OBJECT
public:
    SearchPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views);

    // Refills the folder tree and list, the value lists, the links and the recipients
    // from the catalogue. What was selected (and which folders were expanded) stays so
    // where it is still listed; the search then follows what the controls show.
    void FillSearchControls();
    void ClearAllSearchCriteria();
    // A register entry was posted: its item is listed at once unless the list has it.
    void addPeopleItem(const PersonRow& entry);

signals:
    // After FillSearchControls: other pages list what the search data holds now (albums).
    void searchControlsFilled();

private:
    void buildControls();
    void buildFolderPages();
    void buildValueLists();
    void buildDatePage();
    QListWidget* buildChoiceList(QWidget* page, const char* listName, const char* modesName,
                                 std::initializer_list<const char*> modeCaptions, QButtonGroup*& modes);

    // The one way from the controls to the search.
    void readCriteria();
    QStringList selectedFolders();
    // SearchCriteriaChanged: a criterion changed; turns "Apply all" on and applies.
    void criteriaChanged();
    void ApplySearch();
    void reopenPlacements();
    void showApplyAll();
    void datesChanged();
    void EditSearchDirectoryChange();
    void unselect(QListWidget* list);
    static QString peopleItemKey(const PersonRow& entry);
    void appendPeopleItem(const PersonRow& entry);

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    PhotoViews& m_views;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_folderList = nullptr;
    QLineEdit* m_findFolder = nullptr;
    QList<QListWidget*> m_valueLists; // extensions, pixel counts, width x height, colour depths, byte sizes
    QListWidget* m_people = nullptr;
    QButtonGroup* m_peopleModes = nullptr;
    QListWidget* m_recipients = nullptr;
    QButtonGroup* m_recipientModes = nullptr;
    QButtonGroup* m_dateModes = nullptr;
    QCalendarWidget* m_firstCalendar = nullptr;
    QCalendarWidget* m_secondCalendar = nullptr;
    QWidget* m_activePhoto = nullptr;
    QDateEdit* m_activeDate = nullptr;
    // While the controls are refilled or cleared their handlers stay quiet; the search reads
    // them once they are done.
    bool m_filling = false;
};

} // namespace telvaris
