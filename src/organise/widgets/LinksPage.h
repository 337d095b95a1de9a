#pragma once
// The "Links" page of the main window: the eighteen link buttons of "Quality", "Event" and
// "People", the register's list with its double click, "Join selected to photo", the
// current entry's picture ImageWho, and the current photo's links in DBGrid3 with its
// navigator. What it shows is the register's; it forwards every action to it.
// User-interface thread only.

#include <QObject>

#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace telvaris {

class LinksTableModel;
class PeopleRegister;
class PeopleTableModel;
class RecordNavigator;

class LinksPage : public QObject {
    Q_OBJECT
public:
    // Builds the page's controls inside `TabSheetLinks` around its `PageControlLinksOptions`.
    LinksPage(QWidget* TabSheetLinks, QTabWidget* PageControlLinksOptions, PeopleRegister& people);

    // "Manage People, Places and Events".
    void setShowRegister(std::function<void()> show) { m_showRegister = std::move(show); }

    // Button3Click: every link button links the current photo to the entry named by its
    // caption, typed by its tab's caption, both as shown in the current language.
    void Button3Click(QPushButton* button);
    void BitBtn18Click();

    QTableView* linksGrid() const { return m_DBGrid3; }
    QTableView* registerList() const { return m_DBGrid1; }
    QLabel* imageWho() const { return m_ImageWho; }
    QList<QPushButton*> linkButtons() const { return m_linkButtons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLinkButtons(QWidget* page, std::initializer_list<const char*> captions);
    void showLinks();
    void showEntries();

    PeopleRegister& m_people;
    QTabWidget* m_tabs;
    QWidget* m_page;
    QTableView* m_DBGrid1 = nullptr;
    QTableView* m_DBGrid3 = nullptr;
    PeopleTableModel* m_entries = nullptr;
    LinksTableModel* m_links = nullptr;
    RecordNavigator* m_DBNavigator3 = nullptr;
    QLabel* m_ImageWho = nullptr;
    QLabel* m_doubleClickHint = nullptr;
    QList<QPushButton*> m_linkButtons;
    std::function<void()> m_showRegister;
    bool m_showing = false;
};

} // namespace telvaris
