/*
 * Builds the service's "Albums" and "Folders" pages in code and forwards each of their handlers to
 * a ServiceAlbums object, which holds the lists, the selections and the export counters. The
 * constructor hands ServiceAlbums a set of callbacks, so that during long work it can let window
 * events through, show a photo, show or hide STOP, and redraw the lists and counters. Most
 * handlers follow one path: return at once while an import runs, copy the account's current user
 * and password, call ServiceAlbums, then redraw the lists, show its message and, if the
 * catalogue's photo or placement counts moved, call the placementsChanged hook. Logging in
 * refreshes the lists and logging out clears them.
 */
#include "ServiceAlbumsPanel.h"

#include "Catalogue.h"
#include "CompletedAction.h"
#include "Importer.h"
#include "InternetPage.h"
#include "NamedControls.h"
#include "ProgressDisplay.h"
#include "ServiceAccount.h"
#include "TFormInputText.h"
#include "Translator.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace telvaris {

namespace {

// Rewrites `widget` with `names` unless it shows them already; the current row follows `selected`.
void showNames(QListWidget* widget, const QStringList& names, int selected)
{
    // The list is left alone only when it has the same number of rows and each row's text matches,
    // in order.
    bool same = widget->count() == names.size();
    for (int i = 0; same && i < names.size(); ++i)
        same = widget->item(i)->text() == names[i];
    // Blocks the list's own signals, so the rewrite and the row change below do not reach anything
    // connected to the list.
    const QSignalBlocker quiet(widget);
    if (!same) {
        // A list that grew at its end (an album being listed) only gets the new entries.
        bool grew = widget->count() < names.size();
        // Growth counts only if every existing row still matches: the list [A, B] with names [A,
        // B, C] keeps its rows and gets C; with names [A, X] it is cleared and both are added.
        for (int i = 0; grew && i < widget->count(); ++i)
            grew = widget->item(i)->text() == names[i];
        if (!grew)
            widget->clear();
        // After a clear the count is 0, so every name is added; after growth only the names past
        // the old end are added.
        for (qsizetype i = widget->count(); i < names.size(); ++i)
            widget->addItem(names[i]);
    }
    // A `selected` of -1 leaves no current row; the folder and web-page lists are always drawn
    // that way.
    widget->setCurrentRow(selected);
}

QStringList namesOf(const QList<ServiceNamedId>& entries)
{
    QStringList names;
    for (const ServiceNamedId& entry : entries)
        names.append(entry.name);
    return names;
}

} // namespace

// The main window is the QObject parent, so the panel is destroyed with it.
ServiceAlbumsPanel::ServiceAlbumsPanel(const ServiceAlbumsControls& controls, ServiceAccount& account, Catalogue& catalogue,
                                       std::unique_ptr<Importer> importer, ServiceAlbumsHooks hooks)
    : QObject(controls.window)
    , m_controls(controls)
    , m_account(account)
    , m_catalogue(catalogue)
    , m_importer(std::move(importer))
    , m_hooks(std::move(hooks))
{
    // Both pages are built before ServiceAlbums exists, so the callbacks below, which reach the
    // STOP button, the photo label and the lists, never find them missing.
    buildAlbumsPage();
    buildFoldersPage();

    ServiceAlbums::Feedback feedback;
    // Lets clicks, STOP among them, be handled while ServiceAlbums is still working.
    feedback.processEvents = [] { QCoreApplication::processEvents(); };
    feedback.showPhoto = [this](const QImage& picture) { showPhoto(picture); };
    feedback.stopVisible = [this](bool visible) { m_BitBtnCancelImportPhotosFromTelvaris->setVisible(visible); };
    feedback.listsChanged = [this] { showLists(); };
    feedback.exportCounters = [this](const ServiceExportCounters& counters) { showCounters(counters); };
    m_albums = std::make_unique<ServiceAlbums>(m_catalogue, *m_importer, ServiceExchange::through(m_account.client()),
                                               std::move(feedback));

    connect(&m_account, &ServiceAccount::loggedIn, this, [this] {
        // Without a service named in the settings the address is a reserved example that no
        // request reaches: asking it at each login would only bring the connection message.
        if (m_account.settings().baseAddress != ServiceSettings::defaults().baseAddress)
            ButtonRefreshListsClick();
    });
    connect(&m_account, &ServiceAccount::loggedOut, this, [this] { m_albums->clear(); });

    if (m_controls.TabSheetImport) {
        // These sheets are optional. The buttons get fixed positions because they are placed on
        // the sheet directly, outside any layout.
        QPushButton* import = namedButton(m_controls.TabSheetImport, "BitBtnImportFromTelvaris", "Import from Telvaris album");
        import->setGeometry(10, 190, 270, 34);
        connect(import, &QPushButton::clicked, this, &ServiceAlbumsPanel::BitBtnImportFromTelvarisClick);
    }
    if (m_controls.TabSheetAll) {
        QPushButton* backup = namedButton(m_controls.TabSheetAll, "BitBtnBackupAtTopLeft", "  Backup");
        backup->setGeometry(4, 46, 160, 30);
        connect(backup, &QPushButton::clicked, this, &ServiceAlbumsPanel::BitBtnBackupAtTopLeftClick);
    }
}

ServiceAlbumsPanel::~ServiceAlbumsPanel() = default;

void ServiceAlbumsPanel::buildAlbumsPage()
{
    // The controls go on the widget inside a scroll area, not on the sheet itself, so a small
    // window scrolls them rather than squeezing them.
    QWidget* page = scrolledContent(m_controls.TabSheetServiceAlbums);
    QPushButton* refresh = namedButton(page, "ButtonRefreshLists", "Refresh lists");
    QPushButton* create = namedButton(page, "ButtonCreatePhotoAlbumInTelvaris", "Create Photo Album in Telvaris");
    m_ListBoxPhotoAlbumsInTelvaris = namedList(page, "ListBoxPhotoAlbumsInTelvaris");
    m_ListBoxPhotoAlbumsInTelvaris->setToolTip(QStringLiteral("Click an album to see its photos"));
    m_ListBoxFotosEmTelvaris = namedList(page, "ListBoxFotosEmTelvaris");
    m_ListBoxWebPagesInTelvaris = namedList(page, "ListBoxWebPagesInTelvaris");
    m_BitBtnCancelImportPhotosFromTelvaris = namedButton(page, "BitBtnCancelImportPhotosFromTelvaris", "STOP");
    // Stays hidden until ServiceAlbums shows it through the stopVisible callback while an import
    // runs.
    m_BitBtnCancelImportPhotosFromTelvaris->hide();
    QPushButton* showRight = namedButton(page, "BitBtnShowTelvarisAlbumOnTheRight", "Show album on the right");
    QPushButton* addRight = namedButton(page, "Button62", "Add photos on the right to Telvaris album");
    QPushButton* remove = namedButton(page, "BitBtn10", "Remove photo");
    QPushButton* webPage = namedButton(page, "BitBtnCreateWebPageFromAlbum", "Create Web Page from Album");
    m_ImagePhotoInTelvaris = namedLabel(page, "ImagePhotoInTelvaris", "");
    // A fixed size gives showPhoto a constant box to scale pictures into.
    m_ImagePhotoInTelvaris->setFixedSize(160, 160);
    m_ImagePhotoInTelvaris->setAlignment(Qt::AlignCenter);

    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("PanelExportingContactsToTelvaris"));
    panel->setFrameShape(QFrame::StyledPanel);
    m_PanelExportingContactsToTelvaris = panel;
    auto* counters = new QGridLayout(panel);
    // One row per counter: each entry gives a grid column, with its caption above and its value
    // below, and stores the value label in its member through `value`. "Errors", for example,
    // lands in column 2.
    const struct {
        const char* caption;
        const char* captionName;
        const char* name;
        QLabel** value;
    } rows[] = {{"Checked", "LabelCaptionCheckedExport", "LabelCheckedExport", &m_LabelCheckedExport},
                {"Exported", "LabelCaptionSucessoExported", "LabelSucessoExported", &m_LabelSucessoExported},
                {"Errors", "LabelCaptionErrosExported", "LabelErrosExported", &m_LabelErrosExported},
                {"Repeated", "LabelCaptionFotosRepetidos", "LabelFotosRepetidos", &m_LabelFotosRepetidos},
                {"Pictures", "LabelCaptionFotosExported", "LabelFotosExported", &m_LabelFotosExported}};
    int column = 0;
    for (const auto& row : rows) {
        counters->addWidget(namedLabel(panel, row.captionName, row.caption), 0, column);
        *row.value = namedLabel(panel, row.name, "0");
        counters->addWidget(*row.value, 1, column++);
    }
    // Shown only during an export of several photos, in ExportToServiceAlbum.
    panel->hide();

    auto* grid = new QGridLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(refresh);
    top->addWidget(create);
    top->addStretch();
    grid->addLayout(top, 0, 0, 1, 3);
    grid->addWidget(namedLabel(page, "LabelAlbumsInTelvaris", "Albums"), 1, 0);
    grid->addWidget(namedLabel(page, "LabelPhotosInTelvaris", "Photos"), 1, 1);
    grid->addWidget(m_ListBoxPhotoAlbumsInTelvaris, 2, 0);
    grid->addWidget(m_ListBoxFotosEmTelvaris, 2, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_ImagePhotoInTelvaris);
    side->addWidget(m_BitBtnCancelImportPhotosFromTelvaris);
    side->addStretch();
    grid->addLayout(side, 2, 2);
    auto* actions = new QGridLayout;
    actions->addWidget(showRight, 0, 0);
    actions->addWidget(remove, 0, 1);
    actions->addWidget(addRight, 1, 0, 1, 2);
    actions->addWidget(webPage, 2, 0, 1, 2);
    grid->addLayout(actions, 3, 0, 1, 3);
    grid->addWidget(panel, 4, 0, 1, 3);
    grid->addWidget(namedLabel(page, "LabelWebPagesInTelvaris", "Web pages"), 5, 0, 1, 3);
    grid->addWidget(m_ListBoxWebPagesInTelvaris, 6, 0, 1, 3);
    // The album and photo lists get three parts of the spare height to every one part for the
    // web-page list.
    grid->setRowStretch(2, 3);
    grid->setRowStretch(6, 1);

    connect(refresh, &QPushButton::clicked, this, &ServiceAlbumsPanel::ButtonRefreshListsClick);
    connect(create, &QPushButton::clicked, this, &ServiceAlbumsPanel::ButtonCreatePhotoAlbumInTelvarisClick);
    connect(m_ListBoxPhotoAlbumsInTelvaris, &QListWidget::itemClicked, this, &ServiceAlbumsPanel::ListBoxPhotoAlbumsInTelvarisClick);
    connect(m_ListBoxFotosEmTelvaris, &QListWidget::itemClicked, this, &ServiceAlbumsPanel::ListBoxFotosEmTelvarisClick);
    connect(m_ListBoxWebPagesInTelvaris, &QListWidget::itemClicked, this, &ServiceAlbumsPanel::ListBoxWebPagesInTelvarisClick);
    connect(m_BitBtnCancelImportPhotosFromTelvaris, &QPushButton::clicked, this,
            &ServiceAlbumsPanel::BitBtnCancelImportPhotosFromTelvarisClick);
    connect(showRight, &QPushButton::clicked, this, &ServiceAlbumsPanel::BitBtnShowTelvarisAlbumOnTheRightClick);
    connect(addRight, &QPushButton::clicked, this, &ServiceAlbumsPanel::Button62Click);
    connect(remove, &QPushButton::clicked, this, &ServiceAlbumsPanel::BitBtn10Click);
    connect(webPage, &QPushButton::clicked, this, &ServiceAlbumsPanel::BitBtnCreateWebPageFromAlbumClick);
}

void ServiceAlbumsPanel::buildFoldersPage()
{
    // The folders list goes straight onto the sheet, without a scroll area, and takes all of its
    // spare height.
    QWidget* page = m_controls.TabSheetServiceFolders;
    m_ListBoxFoldersInTelvaris = namedList(page, "ListBoxFoldersInTelvaris");
    auto* column = new QVBoxLayout(page);
    column->addWidget(namedLabel(page, "LabelFoldersInTelvaris", "Folders"));
    column->addWidget(m_ListBoxFoldersInTelvaris, 1);
}

QStringList ServiceAlbumsPanel::webPageNames() const
{
    return namesOf(m_albums->webPages());
}

// Only the album and photo lists mark a current row, the one ServiceAlbums has selected.
void ServiceAlbumsPanel::showLists()
{
    showNames(m_ListBoxPhotoAlbumsInTelvaris, namesOf(m_albums->albums()), m_albums->selectedAlbum());
    showNames(m_ListBoxFoldersInTelvaris, namesOf(m_albums->folders()), -1);
    showNames(m_ListBoxWebPagesInTelvaris, namesOf(m_albums->webPages()), -1);
    QStringList photos;
    for (const ServiceListEntry& entry : m_albums->photos())
        photos.append(entry.text);
    showNames(m_ListBoxFotosEmTelvaris, photos, m_albums->selectedPhoto());
    // Paints at once rather than at the next turn of the event loop, since this runs from a
    // callback in the middle of a listing.
    m_ListBoxFotosEmTelvaris->repaint();
}

void ServiceAlbumsPanel::showCounters(const ServiceExportCounters& counters)
{
    m_LabelCheckedExport->setText(QString::number(counters.examined));
    m_LabelSucessoExported->setText(QString::number(counters.exported));
    // The error count is a computed value of the counters, not a stored field.
    m_LabelErrosExported->setText(QString::number(counters.errors()));
    m_LabelFotosRepetidos->setText(QString::number(counters.repeated));
    m_LabelFotosExported->setText(QString::number(counters.pictures));
    // The progress display is refreshed only while the counters panel is up, that is, during an
    // export of several photos.
    if (m_controls.progress && m_PanelExportingContactsToTelvaris->isVisible())
        m_controls.progress->refresh();
}

void ServiceAlbumsPanel::showPhoto(const QImage& picture)
{
    // An empty picture clears the label rather than keeping the previous photo.
    if (picture.isNull()) {
        m_ImagePhotoInTelvaris->clear();
        return;
    }
    // The picture keeps its proportions inside the 160×160 label: a 320×240 photo is shown at
    // 160×120.
    m_ImagePhotoInTelvaris->setPixmap(QPixmap::fromImage(
            picture.scaled(m_ImagePhotoInTelvaris->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ServiceAlbumsPanel::takeAccount()
{
    // Read before each request, so a user name or password changed in the page's edits after login
    // is the one that gets sent.
    m_albums->setAccount(m_account.user(), m_account.password());
}

void ServiceAlbumsPanel::tell(const QString& english)
{
    // An empty message means there is nothing to tell; others are translated from English before
    // they are shown.
    if (!english.isEmpty())
        ShowServiceMessage(m_controls.window, TranslateText(english));
}

void ServiceAlbumsPanel::openInBrowser(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

void ServiceAlbumsPanel::ButtonRefreshListsClick()
{
    // Clicks that arrive through processEvents during a running import are ignored.
    if (m_albums->importRunning())
        return;
    takeAccount();
    m_albums->refreshLists();
}

void ServiceAlbumsPanel::ButtonCreatePhotoAlbumInTelvarisClick()
{
    // Nothing happens while an import runs or if no login is in effect.
    if (m_albums->importRunning() || !m_account.EnsureLoggedIn())
        return;
    const std::optional<QString> name = m_controls.inputText->ask(TranslateText(QStringLiteral("Input the Album Name")));
    // A cancelled name prompt leaves everything unchanged.
    if (!name)
        return;
    takeAccount();
    const ServiceAlbums::Result created = m_albums->createAlbum(*name);
    // The lists are redrawn before the message box, so the new album is already listed while the
    // box is open.
    showLists();
    tell(created.message);
    if (created.done)
        setCompletedAction(QString::fromLatin1(NewServiceAlbumAction));
}

void ServiceAlbumsPanel::ListBoxPhotoAlbumsInTelvarisClick()
{
    if (m_albums->importRunning())
        return;
    // The list's current row picks the album, and that album is then listed and imported.
    m_albums->selectAlbum(m_ListBoxPhotoAlbumsInTelvaris->currentRow());
    listAndImport();
}

void ServiceAlbumsPanel::listAndImport()
{
    // Listing lets window events through between photos; a second listing, export or
    // removal started from them would change the lists under the running one.
    if (m_albums->importRunning())
        return;
    takeAccount();
    // Counts are taken before the listing so that changes can be detected. With 12 photos and 30
    // placements before and 12 and 31 after, the hook fires.
    const qsizetype photosBefore = m_catalogue.photos().count();
    const qsizetype placementsBefore = m_catalogue.placements().count();
    const ServiceAlbums::Result listed = m_albums->listAndImportAlbum();
    showLists(); // the photo chosen at its end
    tell(listed.message);
    if (!listed.done)
        return;
    if ((m_catalogue.photos().count() != photosBefore || m_catalogue.placements().count() != placementsBefore)
        && m_hooks.placementsChanged)
        m_hooks.placementsChanged();
    // Only a successful listing shows the album's group on the right.
    BitBtnShowTelvarisAlbumOnTheRightClick();
}

void ServiceAlbumsPanel::ListBoxFotosEmTelvarisClick()
{
    if (m_albums->importRunning())
        return;
    // The photo is selected by its row before importing it. Only the placement count is compared
    // afterwards.
    m_albums->selectPhoto(m_ListBoxFotosEmTelvaris->currentRow());
    takeAccount();
    const qsizetype placementsBefore = m_catalogue.placements().count();
    m_albums->importSelectedPhoto();
    if (m_catalogue.placements().count() != placementsBefore && m_hooks.placementsChanged)
        m_hooks.placementsChanged();
}

void ServiceAlbumsPanel::BitBtnCancelImportPhotosFromTelvarisClick()
{
    // Not guarded by importRunning: this is the click that has to get through, via processEvents,
    // while an import runs.
    m_albums->stopImport();
}

void ServiceAlbumsPanel::BitBtnImportFromTelvarisClick()
{
    if (m_albums->importRunning() || !m_account.EnsureLoggedIn())
        return;
    // The menu is built from the albums already listed. With none listed, a message is shown and
    // no menu appears.
    if (m_albums->albums().isEmpty()) {
        tell(QStringLiteral("No photo albums found in Telvaris"));
        return;
    }
    QMenu menu(m_controls.window);
    menu.setObjectName(QStringLiteral("PopupMenuTelvarisAlbums"));
    for (const ServiceNamedId& album : m_albums->albums()) {
        // No automatic hot keys: an "&" in a name is shown as it is.
        QAction* item = menu.addAction(QString(album.name).replace(u'&', QStringLiteral("&&")));
        // The data keeps the name without the doubled "&", so the choice is matched by the album's
        // real name.
        item->setData(album.name);
    }
    // The menu is exposed only while exec runs. It is cleared afterwards because the menu is a
    // local that is destroyed when this method returns.
    m_albumMenu = &menu;
    const QAction* chosen = menu.exec(QCursor::pos());
    m_albumMenu = nullptr;
    if (chosen)
        importFromAlbumNamed(chosen->data().toString());
}

void ServiceAlbumsPanel::importFromAlbumNamed(const QString& album)
{
    // Brings the Internet tab and its Albums page to the front before listing, so the lists and
    // STOP can be seen.
    m_controls.PageControl1->setCurrentWidget(m_controls.TabSheetTelvaris);
    m_controls.PageControlLoggedIn->setCurrentWidget(m_controls.TabSheetServiceAlbums);
    m_albums->selectAlbumNamed(album);
    showLists();
    listAndImport();
}

void ServiceAlbumsPanel::BitBtnShowTelvarisAlbumOnTheRightClick()
{
    QString group;
    // ServiceAlbums fills `group`. The hook is called only when the result reports done.
    const ServiceAlbums::Result shown = m_albums->albumGroupToShow(&group);
    tell(shown.message);
    if (shown.done && m_hooks.showAlbumOnTheRight)
        m_hooks.showAlbumOnTheRight(group);
}

void ServiceAlbumsPanel::Button62Click()
{
    // Sends all the photos on the right, with the progress display and the counters panel.
    ExportToServiceAlbum(false);
}

void ServiceAlbumsPanel::ExportPhototoTelvarisalbum1Click()
{
    // Sends only the current photo. The login check is made here, because Button62Click does not
    // make one.
    if (m_account.EnsureLoggedIn())
        ExportToServiceAlbum(true);
}

void ServiceAlbumsPanel::ExportToServiceAlbum(bool single)
{
    if (m_albums->importRunning())
        return;
    // With no album selected, the user is taken to the Albums page and a tooltip is shown on the
    // album list to point at what to click.
    if (m_albums->selectedAlbum() < 0) {
        tell(QStringLiteral("No album selected"));
        m_controls.PageControl1->setCurrentWidget(m_controls.TabSheetTelvaris);
        m_controls.PageControlLoggedIn->setCurrentWidget(m_controls.TabSheetServiceAlbums);
        QListWidget* albums = m_ListBoxPhotoAlbumsInTelvaris;
        QToolTip::showText(albums->mapToGlobal(QPoint(10, 10)), TranslateText(albums->toolTip()), albums);
        return;
    }
    takeAccount();
    // If a hook is not set, the export gets no photos and no current photo.
    const QList<qint32> shown = m_hooks.shownPlacements ? m_hooks.shownPlacements() : QList<qint32>();
    const std::optional<qint32> current = m_hooks.currentPlacement ? m_hooks.currentPlacement() : std::nullopt;
    // Only a multi-photo export gets a progress display; for a single photo the cancel check below
    // always answers false.
    ProgressDisplay* progress = single ? nullptr : m_controls.progress;
    if (progress) {
        const qsizetype total = shown.size();
        progress->show(TranslateText(QStringLiteral("Exporting photos to Telvaris")),
                       [this, total] {
                           // Percent is examined × 100 / total, capped at 100 and computed in 64
                           // bits. For example, 7 of 20 gives 35; an empty selection shows 100.
                           return total == 0 ? 100 : int(std::min<qint64>(100, qint64(m_albums->exportCounters().examined) * 100 / total));
                       },
                       true);
    }
    // The preview is hidden for the duration of the export and shown again at the end, whatever
    // the outcome.
    m_ImagePhotoInTelvaris->hide();
    if (!single)
        m_PanelExportingContactsToTelvaris->show();
    const qsizetype placementsBefore = m_catalogue.placements().count();
    m_albums->ExportToServiceAlbum(single, shown, current, [progress] { return progress && progress->cancelRequested(); });
    showLists();
    m_PanelExportingContactsToTelvaris->hide();
    if (progress)
        progress->close();
    m_ImagePhotoInTelvaris->show();
    // Follow-up work happens only if at least one photo went out.
    if (m_albums->exportCounters().exported > 0) {
        // The album was listed again; its photos are local already, the listing may only place them.
        if (m_catalogue.placements().count() != placementsBefore && m_hooks.placementsChanged)
            m_hooks.placementsChanged();
        BitBtnShowTelvarisAlbumOnTheRightClick();
    }
}

void ServiceAlbumsPanel::BitBtn10Click()
{
    if (m_albums->importRunning())
        return;
    // The preview is hidden while the removal runs and shown again before the message.
    m_ImagePhotoInTelvaris->hide();
    m_albums->selectPhoto(m_ListBoxFotosEmTelvaris->currentRow());
    takeAccount();
    const ServiceAlbums::Result removed = m_albums->removeSelectedPhoto();
    m_ImagePhotoInTelvaris->show();
    tell(removed.message);
    if (!removed.done)
        return;
    // After a successful removal the hook is called without comparing any counts.
    if (m_hooks.placementsChanged)
        m_hooks.placementsChanged();
    BitBtnShowTelvarisAlbumOnTheRightClick();
}

void ServiceAlbumsPanel::BitBtnCreateWebPageFromAlbumClick()
{
    if (m_albums->importRunning())
        return;
    takeAccount();
    QString pageName;
    const ServiceAlbums::Result made = m_albums->createWebPage(&pageName);
    tell(made.message);
    // An empty page name means no page was made. Otherwise the page is looked up by its exact name
    // in the web-page list, and if found it is selected and opened.
    if (pageName.isEmpty())
        return;
    const QList<QListWidgetItem*> found = m_ListBoxWebPagesInTelvaris->findItems(pageName, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    m_ListBoxWebPagesInTelvaris->setCurrentItem(found.first());
    ListBoxWebPagesInTelvarisClick();
}

void ServiceAlbumsPanel::ListBoxWebPagesInTelvarisClick()
{
    // With no current row nothing opens. The address is built from the settings, the user and the
    // page's listed name.
    const QListWidgetItem* page = m_ListBoxWebPagesInTelvaris->currentItem();
    if (page)
        openInBrowser(WebPageAddress(m_account.settings(), m_account.user(), page->text()));
}

void ServiceAlbumsPanel::BitBtnBackupAtTopLeftClick()
{
    // Sends the photos on the right into the album named "Backup", taken from what is shown rather
    // than from the database.
    if (m_account.EnsureLoggedIn())
        SendToServiceAlbum(QStringLiteral("Backup"), false);
}

void ServiceAlbumsPanel::SendToServiceAlbum(const QString& album, bool sendFromDatabase)
{
    if (m_albums->importRunning())
        return;
    // The mail goes out first. The lists are then refreshed so the album can be found by name, and
    // it is listed and imported only if it exists.
    if (m_hooks.sendByMail)
        m_hooks.sendByMail(BackupMailFor(m_account.settings(), m_account.user(), album, sendFromDatabase));
    takeAccount();
    m_albums->refreshLists();
    if (m_albums->selectAlbumNamed(album)) {
        showLists();
        listAndImport();
    }
}

} // namespace telvaris
