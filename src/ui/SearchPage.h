#pragma once
// The "Search" page: the name, "Apply all the search criteria", "Clear all search
// criteria" and "Refresh"; the folder tree and list; the five value lists; the date page.
// Each control hands its criterion to the search and applies it; the views then show the
// new result. User-interface thread only.

#include "Search.h"

#include <QObject>

#include <initializer_list>

class QListWidget;
class QTreeWidgetItem;

namespace telvaris {

class Catalogue;
class PhotoViews;
class TFormPhotoManager;

class SearchPage : public QObject {
    Q_OBJECT
public:
    SearchPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views);

    // The folder tree and list and the value lists from the search index.
    void FillSearchControls();
    void ClearAllSearchCriteria();

private:
    void buildControls();
    void ApplySearch();
    void criteriaChanged();
    void ListBoxSearchDirClick();
    void EditSearchDirectoryChange();
    void valueListsChanged();
    void datesChanged(bool searchAgain = true);
    void linksChanged();
    void emailedChanged();
    void buildChoiceList(QWidget* page, const char* listName, const char* modesName,
                         std::initializer_list<const char*> modeCaptions, void (SearchPage::*changed)());
    MultipleSelectionMode modeOf(const char* modesName) const;
    void showApplyAll();

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    PhotoViews& m_views;
    QList<QListWidget*> m_valueLists; // extensions, pixel counts, width x height, colour depths, byte sizes
    bool m_filling = false;
};

} // namespace telvaris
