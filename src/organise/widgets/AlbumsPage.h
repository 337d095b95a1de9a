#pragma once
// The "Albums" tab of the main window's top-left page control, with the album entries of the
// photo pop-up menu, "Remove" on the "One" tab, "Remove all" on the "All" tab and a drop on
// the tab. Every handler forwards to Albums; which album is shown and whether it is shown
// are the search's, and the controls are brought back in line with it after every change.
// Owned by the tab page; user-interface thread only.

#include "Albums.h"

#include <QMessageBox>
#include <QObject>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace telvaris {

class Catalogue;
class PhotoViews;

// The main window's places the page fills or adds to.
struct AlbumsPageControls {
    QTabWidget* PageControlTopLeft = nullptr;
    QWidget* TabSheetAlbums = nullptr;
    QWidget* TabSheetAll = nullptr; // gets "Remove all"
    QWidget* TabSheetOne = nullptr; // gets "Remove"
    QMenu* PopupMenuPhoto = nullptr; // its "Join to album" follows the album display
};

class AlbumsPage : public QObject {
    Q_OBJECT
public:
    AlbumsPage(const AlbumsPageControls& controls, Catalogue& catalogue, PhotoViews& views);

    // The Search page's FillSearchControls, run after joins so that a new album is listed.
    void setFillSearchControls(std::function<void()> fill) { m_fillSearchControls = std::move(fill); }
    // Whether the assistant's window shows; it then speaks instead of the new-album message.
    void setAssistantShowing(std::function<bool()> showing) { m_assistantShowing = std::move(showing); }
    // A message with OK, and a question with Yes and No and the answer Enter gives (true
    // for Yes). Message boxes by default.
    using QuestionAsker = std::function<bool(const QString& text, QMessageBox::StandardButton defaultAnswer)>;
    void setMessageShower(std::function<void(const QString&)> show) { m_showMessage = std::move(show); }
    void setQuestionAsker(QuestionAsker ask) { m_ask = std::move(ask); }
    // The open action, run when a panel is dropped on itself.
    void setOpenAction(std::function<void()> open) { m_openAction = std::move(open); }

    // ---- Handlers ----

    void BitBtnNewAlbumClick();
    void ComboBoxAlbumsChange();
    void CheckBoxShowAlbumClick();
    void ButtonDeleteAlbumClick();
    // "Selected", the pop-up "Join to album" / "Remove from album" and a drop on the tab.
    void BitBtnAddSelectedToAlbumClick();
    void BitBtnAddUntilCursorClick();
    void BitBtnJuntarTodasClick();
    // "Remove" on the pop-up and on the "One" tab.
    void Remove1Click();
    // "Remove all", and "STOP" while it runs.
    void BitBtnRemoveAllClick();
    // A panel dragged from placement `dragged` was dropped on placement `target`.
    void panelDropped(qint32 dragged, qint32 target);

    // Lists the albums of AlbumNameList in the combo; its text stays.
    void fillAlbumList();
    // The check box, the group's caption and the pop-up item show what the search shows.
    void showSearchState();

    Albums& albums() { return m_albums; }
    QComboBox* ComboBoxAlbums() const { return m_combo; }
    QCheckBox* CheckBoxShowAlbum() const { return m_showAlbum; }
    QPushButton* removeAllButton() const { return m_removeAll; }
    QPushButton* wizardButton() const { return m_wizard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const AlbumsPageControls& controls);
    // The controls in two rows, or in one that scrolls sideways.
    void arrange(bool twoRows);
    bool twoRowsFit() const;
    // Enables the album buttons exactly when the album text is not blank.
    void clickRule();
    void rangeClick(RangeJoin join, AlbumRange removal);
    // The combo's text without blanks at either end, written back.
    QString trimmedAlbum();
    void noAlbumDefined();
    void notAnAlbum(const QString& text);
    void showMessage(const QString& text);
    bool ask(const QString& text, QMessageBox::StandardButton defaultAnswer = QMessageBox::Yes);
    // Asks before photos are removed, naming how many go and how many leave for good; No
    // is the default answer.
    bool askToRemove(const QString& question, const RemovalCount& count);
    // After the placements or the search changed: the views, the bar and the status line.
    void resultChanged();

    Catalogue& m_catalogue;
    PhotoViews& m_views;
    Albums m_albums;
    QTabWidget* m_topLeft = nullptr;
    QWidget* m_tab = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGridLayout* m_rows = nullptr;
    bool m_twoRows = true;
    QPushButton* m_newAlbum = nullptr;
    QComboBox* m_combo = nullptr;
    QCheckBox* m_showAlbum = nullptr;
    QPushButton* m_deleteAlbum = nullptr;
    QPushButton* m_wizard = nullptr;
    QGroupBox* m_addRemove = nullptr;
    QPushButton* m_selected = nullptr;
    QPushButton* m_untilCursor = nullptr;
    QPushButton* m_fromCursor = nullptr;
    QPushButton* m_removeAll = nullptr;
    QAction* m_joinToAlbum = nullptr;
    std::function<void()> m_fillSearchControls;
    std::function<bool()> m_assistantShowing;
    std::function<void(const QString&)> m_showMessage;
    QuestionAsker m_ask;
    std::function<void()> m_openAction;
    bool m_removingAll = false;
    bool m_stopRemoveAll = false;
};

} // namespace telvaris
