#pragma once
// The main window: the three page controls with their pages, the result scroll bar, the
// enlarge button, the import panel, the main menu and the photo pop-up menu. Every subsystem
// attaches its controls and handlers to it; the window itself only arranges them, switches
// pages, keeps its colour and refuses to close while the views are enlarged.
// Owned by main(); user-interface thread only.

#include <QMainWindow>
#include <QMenu>

#include <functional>
#include <memory>

namespace Ui {
class TFormPhotoManager;
}

namespace telvaris {

class AnchorLayout;

class TFormPhotoManager : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormPhotoManager(QWidget* parent = nullptr);
    ~TFormPhotoManager() override;

    Ui::TFormPhotoManager& ui() { return *m_ui; }
    QMenu* popupMenuPhoto() { return m_popupMenuPhoto; }
    // Gives the pop-up item `name` its work. Items without work stay disabled, so that no
    // enabled item does nothing.
    void connectPopupItem(const QString& name, std::function<void()> work);

    // Colour values are blue * 65536 + green * 256 + red, as the settings file keeps them.
    void setColorValue(qint32 colorValue);
    qint32 colorValue() const { return m_colorValue; }

    // The language controls: the radio buttons keep LanguageIsEnglish in step as they are
    // checked; releasing a key or the mouse on them, the menu entries and the flags apply
    // the language they show.
    void RadioButtonEnglishClick();
    void RadioButtonPortugueseClick();
    void RadioButtonEnglishKeyUp();
    void RadioButtonPortugueseMouseUp();
    void English1Click();
    void Portugus1Click();
    void Image6Click();
    // Portuguese chosen: by the flag, the first start's splash or the settings file.
    void Image5Click();
    // Asks for the language the radio buttons show ("English" or "Portuguese").
    void ApplyLanguage();
    // Checks the radio button of `language`, for a switch asked for elsewhere.
    void checkLanguage(const QString& language);

    // "Max" / "Med": the photo views over the whole window, and back.
    void ButtonMaxMinClick();
    bool viewEnlarged() const;

    // How many placements the search found; the pop-up menu enables its items by it.
    void setResultCountSource(std::function<int()> source) { m_resultCount = std::move(source); }
    // Asked when a close is accepted (the views are not enlarged); false keeps the window
    // open, as when the settings cannot be written.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

signals:
    void helpRequested(int page);
    void aboutSplashRequested();
    void languageChosen(const QString& language);
    // The "About" page's link inviting the user to write to the maker was clicked.
    void writeToMakerRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutDesign();
    void buildColorPanels();
    void buildPopupMenuPhoto();
    void buildAboutCredits();
    void buildLanguageControls();
    void connectMenus();
    void showSearchPage(int subPage);
    void updatePopupMenuPhoto();
    void updateMaximizeCaption();
    // Keeps the "Max" button as narrow as its text.
    void fitMaxMinButton();

    std::unique_ptr<Ui::TFormPhotoManager> m_ui;
    AnchorLayout* m_layout = nullptr;
    QMenu* m_popupMenuPhoto = nullptr;
    qint32 m_colorValue = 0;
    QRect m_viewsDesign; // where the views were before they were enlarged
    QList<QAction*> m_popupItemsWithWork;
    std::function<int()> m_resultCount;
    std::function<bool()> m_closeHandler;
};

} // namespace telvaris
