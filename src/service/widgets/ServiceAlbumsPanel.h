#pragma once
// The "Albums" and "Folders" pages of the Internet page's logged-in area, the Import page's
// "Import from Telvaris album", the "All" page's "  Backup" and the photo pop-up's service
// items. The lists, the selection, STOP and the counters are the ServiceAlbums' state; the
// panel shows it and forwards each handler. What lies outside the service (the photos on
// the right, the album page, the e-mail window) comes in through Hooks. Owned by the main
// window; user-interface thread only.

#include "ServiceAlbums.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;

namespace telvaris {

class Catalogue;
class Importer;
class ProgressDisplay;
class ServiceAccount;
class TFormInputText;

struct ServiceAlbumsControls {
    QWidget* window = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetTelvaris = nullptr;
    QTabWidget* PageControlLoggedIn = nullptr;
    QWidget* TabSheetServiceAlbums = nullptr;
    QWidget* TabSheetServiceFolders = nullptr;
    QWidget* TabSheetImport = nullptr; // gets "Import from Telvaris album"
    QWidget* TabSheetAll = nullptr;    // gets "  Backup"
    TFormInputText* inputText = nullptr;
    ProgressDisplay* progress = nullptr;
};

struct ServiceAlbumsHooks {
    // The placements shown on the right, in view order, and the current one.
    std::function<QList<qint32>()> shownPlacements;
    std::function<std::optional<qint32>()> currentPlacement;
    // Restores the normal layout and shows the album group on the "Albums" page.
    std::function<void(const QString& group)> showAlbumOnTheRight;
    // The e-mail window for the photos on the right, sent at once through the service.
    std::function<void(const ServiceBackupMail& mail)> sendByMail;
    // The placements changed under the views (an import, a removal).
    std::function<void()> placementsChanged;
};

class ServiceAlbumsPanel : public QObject {
    Q_OBJECT
public:
    // `importer` imports the album photos; it is the panel's own, without the import page's
    // panel, so STOP stays in reach while an album is listed.
    ServiceAlbumsPanel(const ServiceAlbumsControls& controls, ServiceAccount& account, Catalogue& catalogue,
                       std::unique_ptr<Importer> importer, ServiceAlbumsHooks hooks);
    ~ServiceAlbumsPanel() override;

    ServiceAlbums& albums() { return *m_albums; }
    // "Add a link" in the e-mail window offers these.
    QStringList webPageNames() const;

    void ButtonRefreshListsClick();
    void ButtonCreatePhotoAlbumInTelvarisClick();
    void ListBoxPhotoAlbumsInTelvarisClick();
    void ListBoxFotosEmTelvarisClick();
    void BitBtnCancelImportPhotosFromTelvarisClick();
    void BitBtnImportFromTelvarisClick();
    // The pop-up menu's choice of BitBtnImportFromTelvarisClick.
    void importFromAlbumNamed(const QString& album);
    void BitBtnShowTelvarisAlbumOnTheRightClick();
    void Button62Click();
    void ExportPhototoTelvarisalbum1Click();
    void BitBtn10Click();
    void BitBtnCreateWebPageFromAlbumClick();
    void ListBoxWebPagesInTelvarisClick();
    void BitBtnBackupAtTopLeftClick();
    void SendToServiceAlbum(const QString& album, bool sendFromDatabase);

    // The menu of BitBtnImportFromTelvarisClick while it is open; tests choose in it.
    QMenu* albumMenu() const { return m_albumMenu; }

private:
    void buildAlbumsPage();
    void buildFoldersPage();
    void showLists();
    void showCounters(const ServiceExportCounters& counters);
    void showPhoto(const QImage& picture);
    // The account of the moment: the page's edits, read at each request.
    void takeAccount();
    void tell(const QString& english);
    void listAndImport();
    void ExportToServiceAlbum(bool single);
    void openInBrowser(const QString& address);

    ServiceAlbumsControls m_controls;
    ServiceAccount& m_account;
    Catalogue& m_catalogue;
    std::unique_ptr<Importer> m_importer;
    ServiceAlbumsHooks m_hooks;
    std::unique_ptr<ServiceAlbums> m_albums;
    QMenu* m_albumMenu = nullptr;

    QListWidget* m_ListBoxPhotoAlbumsInTelvaris = nullptr;
    QListWidget* m_ListBoxFotosEmTelvaris = nullptr;
    QListWidget* m_ListBoxWebPagesInTelvaris = nullptr;
    QListWidget* m_ListBoxFoldersInTelvaris = nullptr;
    QPushButton* m_BitBtnCancelImportPhotosFromTelvaris = nullptr;
    QLabel* m_ImagePhotoInTelvaris = nullptr;
    QWidget* m_PanelExportingContactsToTelvaris = nullptr;
    QLabel* m_LabelCheckedExport = nullptr;
    QLabel* m_LabelSucessoExported = nullptr;
    QLabel* m_LabelErrosExported = nullptr;
    QLabel* m_LabelFotosRepetidos = nullptr;
    QLabel* m_LabelFotosExported = nullptr;
};

} // namespace telvaris
