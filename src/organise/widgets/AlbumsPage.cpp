/*
 * Builds the albums tab, keeps its album combo box and "Show selected album" box in step with the
 * catalogue's search, and hands each button click to the albums object, which plans and carries
 * out joins and removals. A click typically goes: trimmedAlbum spells the typed name as the list
 * does, the albums object returns an outcome, a message may be shown for a missing or unknown
 * album, then fillAlbumList, ApplySearch and resultChanged refresh the lists and views. The
 * search's album text and show flag are the shared state: the check box, the Add/Remove captions
 * and the photo menu item are redrawn from them by showSearchState. eventFilter switches the
 * controls between two rows and one as the width changes, and handles Return and panel drops.
 * Messages and questions go through the optional m_showMessage and m_ask callbacks, else through
 * modal boxes.
 */
#include "AlbumsPage.h"

#include "Catalogue.h"
#include "CompletedAction.h"
#include "PhotoViews.h"
#include "Translator.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

namespace telvaris {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    // The caption is translated when the button is made; the object name stays the untranslated
    // `name`.
    auto* button = new QPushButton(TranslateText(QLatin1String(caption)), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// While a long removal lets queued events in, only the control that stops it stays usable
// in its window: everything beside `keep` and its parents is disabled, and enabled again
// afterwards unless it was disabled already.
class EverythingElseDisabled {
public:
    // Climbs from `keep` up to, but not including, its window. At each level it disables the
    // enabled, non-window siblings of the current widget, so `keep`'s own ancestors stay enabled.
    // Widgets already disabled are not recorded, so they are not re-enabled later. A null `keep`,
    // or one that is itself a window, disables nothing.
    explicit EverythingElseDisabled(QWidget* keep)
    {
        for (QWidget* widget = keep; widget && !widget->isWindow(); widget = widget->parentWidget())
            for (QObject* child : widget->parentWidget()->children()) {
                auto* sibling = qobject_cast<QWidget*>(child);
                if (sibling && sibling != widget && !sibling->isWindow() && sibling->isEnabled()) {
                    sibling->setEnabled(false);
                    m_disabled.append(sibling);
                }
            }
    }
    ~EverythingElseDisabled()
    {
        // QPointer skips any widget deleted while the removal ran.
        for (const QPointer<QWidget>& widget : std::as_const(m_disabled))
            if (widget)
                widget->setEnabled(true);
    }
    // A copy would re-enable the same widgets a second time.
    EverythingElseDisabled(const EverythingElseDisabled&) = delete;
    EverythingElseDisabled& operator=(const EverythingElseDisabled&) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
};

QString quoted(const QString& text)
{
    // For example Holiday becomes "Holiday", as the removal questions show it.
    return u'"' + text + u'"';
}

} // namespace

// The page is a child of the albums tab and is deleted with it. build must run first: it creates
// the combo and connects editTextChanged, so the setEditText below can already run
// ComboBoxAlbumsChange. showSearchState then sets the check box from the search before clickRule
// enables the buttons.
AlbumsPage::AlbumsPage(const AlbumsPageControls& controls, Catalogue& catalogue, PhotoViews& views)
    : QObject(controls.TabSheetAlbums), m_catalogue(catalogue), m_views(views), m_albums(catalogue),
      m_topLeft(controls.PageControlTopLeft), m_tab(controls.TabSheetAlbums)
{
    setObjectName(QStringLiteral("AlbumsPage"));
    build(controls);
    fillAlbumList();
    m_combo->setEditText(m_catalogue.search().albumText());
    showSearchState();
    clickRule();
    // The search may drop the album display on its own (a criterion was touched).
    connect(&views, &PhotoViews::statusLineChanged, this, &AlbumsPage::showSearchState);
    connect(&views, &PhotoViews::panelDropped, this, &AlbumsPage::panelDropped);
}

void AlbumsPage::build(const AlbumsPageControls& controls)
{
    // Two rows fit the tab from the window's design width on; in a narrower window the
    // controls stand in one row that scrolls sideways rather than squeeze their texts.
    auto* scroll = new QScrollArea(m_tab);
    scroll->setObjectName(QStringLiteral("ScrollBoxAlbums"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent; setWidget below reparents it into the scroll area.
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("PanelAlbums"));
    m_newAlbum = makeButton(tab, "BitBtnNewAlbum", "New Album");
    m_combo = new QComboBox(tab);
    m_combo->setObjectName(QStringLiteral("ComboBoxAlbums"));
    m_combo->setEditable(true);
    // Typed text never becomes an item; the items come only from the catalogue's album names.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // An inline completion would make a new album's first letters an existing name.
    m_combo->setCompleter(nullptr);
    // Eight characters set the combo's minimum width, which twoRowsFit counts for the top row.
    m_combo->setMinimumContentsLength(8);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Lets eventFilter catch Return and Enter in the combo's text field.
    m_combo->lineEdit()->installEventFilter(this);
    m_showAlbum = new QCheckBox(TranslateText(QStringLiteral("Show selected album")), tab);
    m_showAlbum->setObjectName(QStringLiteral("CheckBoxShowAlbum"));
    m_deleteAlbum = makeButton(tab, "ButtonDeleteAlbum", "Delete Album");
    m_wizard = makeButton(tab, "ButtonAlbumsWizard", "Wizard");
    m_addRemove = new QGroupBox(TranslateText(QStringLiteral("Add")), tab);
    m_addRemove->setObjectName(QStringLiteral("GroupBoxAddRemove"));
    m_selected = makeButton(m_addRemove, "BitBtnAddSelectedToAlbum", "Selected");
    m_untilCursor = makeButton(m_addRemove, "BitBtnAddUntilCursor", "Until cursor");
    m_fromCursor = makeButton(m_addRemove, "BitBtnJuntarTodas", "From cursor");

    auto* buttons = new QHBoxLayout(m_addRemove);
    buttons->setContentsMargins(4, 0, 4, 2);
    buttons->setSpacing(3);
    for (QPushButton* button : {m_selected, m_untilCursor, m_fromCursor})
        buttons->addWidget(button);
    m_rows = new QGridLayout(tab);
    m_rows->setContentsMargins(4, 2, 4, 0);
    m_rows->setHorizontalSpacing(4);
    m_rows->setVerticalSpacing(0);
    // The empty third row takes the spare height, so the controls keep to the top.
    m_rows->setRowStretch(2, 1);
    // The layout is still empty here, so arrange places the widgets even though m_twoRows may
    // already be true.
    arrange(true);
    scroll->setWidget(tab);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport resizes and the panel's layout requests reach eventFilter, which re-decides between
    // one row and two.
    scroll->viewport()->installEventFilter(this);
    tab->installEventFilter(this);
    m_scroll = scroll;
    auto* fill = new QVBoxLayout(m_tab);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);

    connect(m_newAlbum, &QPushButton::clicked, this, &AlbumsPage::BitBtnNewAlbumClick);
    connect(m_combo, &QComboBox::editTextChanged, this, &AlbumsPage::ComboBoxAlbumsChange);
    connect(m_showAlbum, &QCheckBox::toggled, this, &AlbumsPage::CheckBoxShowAlbumClick);
    connect(m_deleteAlbum, &QPushButton::clicked, this, &AlbumsPage::ButtonDeleteAlbumClick);
    connect(m_selected, &QPushButton::clicked, this, &AlbumsPage::BitBtnAddSelectedToAlbumClick);
    connect(m_untilCursor, &QPushButton::clicked, this, &AlbumsPage::BitBtnAddUntilCursorClick);
    connect(m_fromCursor, &QPushButton::clicked, this, &AlbumsPage::BitBtnJuntarTodasClick);

    // A panel dragged onto the tab joins its photo, as "Selected" does.
    m_tab->setAcceptDrops(true);
    m_tab->installEventFilter(this);

    if (controls.TabSheetOne) {
        QPushButton* remove = makeButton(controls.TabSheetOne, "ButtonRemoveOne", "Remove");
        // Under the tab's row of buttons, which has no room left in a narrow window.
        remove->setGeometry(9, 42, 110, 28);
        connect(remove, &QPushButton::clicked, this, &AlbumsPage::Remove1Click);
        m_views.addOnePhotoButtons({remove});
        // Enabled only while the search has results.
        remove->setEnabled(m_views.ResultCount() > 0);
    }
    if (controls.TabSheetAll) {
        m_removeAll = makeButton(controls.TabSheetAll, "BitBtnRemoveAll", "Remove all");
        if (auto* row = qobject_cast<QBoxLayout*>(controls.TabSheetAll->layout()))
            row->addWidget(m_removeAll);
        else
            // Beside the e-mail button; the service's Backup button is under it.
            m_removeAll->setGeometry(168, 8, 110, 30);
        connect(m_removeAll, &QPushButton::clicked, this, &AlbumsPage::BitBtnRemoveAllClick);
    }
    if (controls.PopupMenuPhoto) {
        // May be null when the menu has no such action; showSearchState checks for that.
        m_joinToAlbum = controls.PopupMenuPhoto->findChild<QAction*>(QStringLiteral("JoinToAlbum1"));
        // Renames the menu item to Join or Remove just before the menu opens.
        connect(controls.PopupMenuPhoto, &QMenu::aboutToShow, this, &AlbumsPage::showSearchState);
    }
}

void AlbumsPage::arrange(bool twoRows)
{
    // The count check makes the first call always place the widgets; after that, the same
    // arrangement is left as it is.
    if (m_rows->count() > 0 && twoRows == m_twoRows)
        return;
    m_twoRows = twoRows;
    const QList<QWidget*> widgets = {m_newAlbum, m_combo, m_deleteAlbum, m_wizard, m_showAlbum, m_addRemove};
    for (QWidget* widget : widgets)
        m_rows->removeWidget(widget);
    // Column stretches are reset over all six columns because the one-row layout uses columns 0 to
    // 5.
    for (int column = 0; column < 6; ++column)
        m_rows->setColumnStretch(column, 0);
    if (twoRows) {
        m_rows->addWidget(m_newAlbum, 0, 0);
        m_rows->addWidget(m_combo, 0, 1);
        m_rows->addWidget(m_deleteAlbum, 0, 2);
        m_rows->addWidget(m_wizard, 0, 3);
        m_rows->addWidget(m_showAlbum, 1, 0, 1, 2, Qt::AlignBottom);
        m_rows->addWidget(m_addRemove, 1, 2, 1, 2);
    } else {
        int column = 0;
        for (QWidget* widget : widgets)
            m_rows->addWidget(widget, 0, column++, widget == m_addRemove ? Qt::Alignment() : Qt::AlignBottom);
    }
    // Column 1 holds the combo in both arrangements, so the combo takes the spare width.
    m_rows->setColumnStretch(1, 1);
}

bool AlbumsPage::twoRowsFit() const
{
    const int spacing = m_rows->horizontalSpacing();
    const QMargins margins = m_rows->contentsMargins();
    // The top row is four widgets with three gaps, the combo counted at its minimum width. For
    // example 90 + 100 + 100 + 70 + 3×4 = 372, plus margins 4 + 4 = 380; a viewport 379 wide gives
    // one row.
    const int top = m_newAlbum->sizeHint().width() + m_combo->minimumSizeHint().width() + m_deleteAlbum->sizeHint().width()
                    + m_wizard->sizeHint().width() + 3 * spacing;
    const int bottom = m_showAlbum->sizeHint().width() + m_addRemove->sizeHint().width() + spacing;
    return std::max(top, bottom) + margins.left() + margins.right() <= m_scroll->viewport()->width();
}

// ---- Album choice and display ----

void AlbumsPage::fillAlbumList()
{
    // With signals blocked, clearing and refilling does not run ComboBoxAlbumsChange. The typed
    // text is put back because clear() empties it.
    const QSignalBlocker quiet(m_combo);
    const QString text = m_combo->currentText();
    m_combo->clear();
    // AlbumNameList is already in the combo's case-insensitive order.
    m_combo->addItems(m_catalogue.index().AlbumNameList());
    m_combo->setEditText(text);
}

void AlbumsPage::ComboBoxAlbumsChange()
{
    // For example "holiday" finds the item "Holiday" and is rewritten to "Holiday" with signals
    // blocked.
    const int item = m_combo->findText(m_combo->currentText(), Qt::MatchFixedString); // ignoring case
    // An album's name typed in other letter case means that album: the album test of the
    // search compares case by case and would show it empty.
    if (item >= 0 && m_combo->itemText(item) != m_combo->currentText()) {
        const QSignalBlocker quiet(m_combo);
        m_combo->setEditText(m_combo->itemText(item));
    }
    m_catalogue.search().setAlbumText(m_combo->currentText());
    // With the album already shown, the search is applied again. Otherwise a name that matches an
    // item ticks the box, and its toggled signal runs CheckBoxShowAlbumClick, which applies the
    // search. A name not in the list leaves the display off.
    if (m_showAlbum->isChecked()) {
        m_albums.ApplySearch();
        resultChanged();
    } else if (item >= 0) {
        m_showAlbum->setChecked(true); // shows it
    }
    clickRule();
}

void AlbumsPage::CheckBoxShowAlbumClick()
{
    const bool checked = m_showAlbum->isChecked();
    // When the albums object refuses the change, nothing else on the page is touched.
    if (!m_albums.CheckBoxShowAlbumClick(checked))
        return;
    m_addRemove->setTitle(TranslateText(checked ? QStringLiteral("Remove") : QStringLiteral("Add")));
    // Showing with an empty text picks the first album so that something is shown.
    if (m_combo->currentText().isEmpty() && m_combo->count() > 0) {
        const QSignalBlocker quiet(m_combo);
        m_combo->setCurrentIndex(0);
        m_combo->setEditText(m_combo->itemText(0));
    }
    m_catalogue.search().setAlbumText(m_combo->currentText());
    clickRule();
    m_albums.ApplySearch();
    resultChanged();
}

void AlbumsPage::clickRule()
{
    // Delete and the three range buttons are enabled only when AlbumText of the typed text is not
    // empty. New Album and Wizard are not touched.
    const bool album = !AlbumText(m_combo->currentText()).isEmpty();
    for (QPushButton* button : {m_deleteAlbum, m_selected, m_untilCursor, m_fromCursor})
        button->setEnabled(album);
}

void AlbumsPage::showSearchState()
{
    const bool shown = m_catalogue.search().showSelectedAlbum();
    if (m_showAlbum->isChecked() != shown) {
        // Blocked so that mirroring the search's flag does not run CheckBoxShowAlbumClick.
        const QSignalBlocker quiet(m_showAlbum);
        m_showAlbum->setChecked(shown);
    }
    if (m_albums.lastShowAlbumState() != shown)
        m_albums.setLastShowAlbumState(shown);
    m_addRemove->setTitle(TranslateText(shown ? QStringLiteral("Remove") : QStringLiteral("Add")));
    if (m_joinToAlbum)
        m_joinToAlbum->setText(TranslateText(shown ? QStringLiteral("Remove from album") : QStringLiteral("Join to album")));
}

// ---- Buttons ----

void AlbumsPage::BitBtnNewAlbumClick()
{
    // Unticking first means clearing the text afterwards runs ComboBoxAlbumsChange with the
    // display already off. The hint is skipped while m_assistantShowing reports true, and shown
    // when that callback is not set.
    setCompletedAction(QLatin1String(ClickedNewAlbumAction));
    m_showAlbum->setChecked(false);
    m_combo->setEditText(QString());
    if (!m_assistantShowing || !m_assistantShowing())
        showMessage(TranslateText(QStringLiteral("Enter the name for the new album.  Then, join photos")));
    m_topLeft->setCurrentWidget(m_tab);
    m_combo->setFocus();
}

void AlbumsPage::BitBtnAddSelectedToAlbumClick()
{
    // With the album shown, the button reads "Remove" and takes the current photo out of the
    // album.
    if (m_showAlbum->isChecked()) {
        m_albums.RemoveCurrentPlacement();
    } else {
        const QString album = trimmedAlbum();
        switch (m_albums.JoinCurrentToAlbum(album)) {
        // A missing or unknown album shows a message and returns without refreshing; Done and
        // Failed both refresh. The list is refilled because a join may add the typed album's name.
        case AlbumOutcome::NoAlbum:
            noAlbumDefined();
            return;
        case AlbumOutcome::NotAnAlbum:
            notAnAlbum(album);
            return;
        case AlbumOutcome::Done:
        case AlbumOutcome::Failed:
            break;
        }
    }
    if (m_fillSearchControls)
        m_fillSearchControls();
    fillAlbumList();
    resultChanged();
}

void AlbumsPage::BitBtnAddUntilCursorClick()
{
    rangeClick(RangeJoin::UntilCursor, AlbumRange::UpToCursor);
}

void AlbumsPage::BitBtnJuntarTodasClick()
{
    rangeClick(RangeJoin::FromCursor, AlbumRange::FromCursor);
}

void AlbumsPage::rangeClick(RangeJoin join, AlbumRange removal)
{
    const QString album = trimmedAlbum();
    // With the album shown, the range is removed rather than joined. An empty plan asks nothing
    // and only refreshes.
    if (m_showAlbum->isChecked()) {
        const Albums::RemovalPlan plan = m_albums.PlanAlbumRemoval(removal, album);
        if (plan.outcome == AlbumOutcome::NoAlbum) {
            showMessage(TranslateText(QStringLiteral("No Album selected")));
        } else if (plan.outcome == AlbumOutcome::NotAnAlbum) {
            notAnAlbum(album);
        } else if (!plan.orders.isEmpty()) {
            // The album shows while the question is asked.
            resultChanged();
            // For example, 12 photos of Holiday read: Remove 12 photos from the album "Holiday"?
            // askToRemove then adds how many will be deleted.
            const QString question = TranslateText(QStringLiteral("Remove ")) + QString::number(plan.orders.size())
                + TranslateText(QStringLiteral(" photos from the album ")) + quoted(plan.album) + u'?';
            if (askToRemove(question, m_albums.CountRemoval(plan.orders)))
                m_albums.RemovePlacements(plan.orders);
        }
        resultChanged();
        return;
    }
    Albums::RangeJoinResult joined;
    {
        const WaitCursor wait;
        // The wait cursor covers the whole join, including the question the callback asks when
        // some photos are already in the album.
        joined = m_albums.JoinRange(join, album, [this](qsizetype count) {
            // The count is translated apart from its words, which the dictionary holds.
            return ask(TranslateText(QStringLiteral("Already ")) + QString::number(count)
                       + TranslateText(QStringLiteral(" photos. Continue?")));
        });
    }
    // Unlike a single join, a failed range join still falls through to the refresh below.
    if (joined.outcome == AlbumOutcome::NoAlbum)
        noAlbumDefined();
    else if (joined.outcome == AlbumOutcome::NotAnAlbum)
        notAnAlbum(album);
    if (m_fillSearchControls)
        m_fillSearchControls();
    fillAlbumList();
    m_albums.ApplySearch();
    resultChanged();
}

void AlbumsPage::ButtonDeleteAlbumClick()
{
    const QString typed = trimmedAlbum();
    const Albums::RemovalPlan plan = m_albums.PlanAlbumRemoval(AlbumRange::WholeAlbum, typed);
    if (plan.outcome == AlbumOutcome::NoAlbum) {
        showMessage(TranslateText(QStringLiteral("No Album selected")));
        return;
    }
    if (plan.outcome == AlbumOutcome::NotAnAlbum) {
        notAnAlbum(typed);
        return;
    }
    // An empty album has no question and goes straight to removing its name.
    if (!plan.orders.isEmpty()) {
        // The album shows while the question is asked; No leaves it shown.
        resultChanged();
        const QString question = TranslateText(QStringLiteral("Delete the album ")) + quoted(plan.album)
            + TranslateText(QStringLiteral(" with its ")) + QString::number(plan.orders.size())
            + TranslateText(QStringLiteral(" photos?"));
        if (!askToRemove(question, m_albums.CountRemoval(plan.orders)))
            return;
        m_albums.RemovePlacements(plan.orders);
    }
    // The item is found case-insensitively and removed with signals blocked, so emptying the text
    // does not run ComboBoxAlbumsChange. The search's album text is cleared directly instead.
    m_albums.StopShowingAlbum();
    {
        const QSignalBlocker quiet(m_combo);
        const int item = m_combo->findText(plan.album, Qt::MatchFixedString);
        if (item >= 0)
            m_combo->removeItem(item);
        m_combo->setEditText(QString());
    }
    m_catalogue.search().setAlbumText(QString());
    clickRule();
    resultChanged();
}

void AlbumsPage::Remove1Click()
{
    const std::optional<qint64> current = m_catalogue.placements().currentKey();
    // Needs both a result and a current photo. The key is narrowed to qint32 for CountRemoval.
    if (m_views.ResultCount() == 0 || !current)
        return;
    const RemovalCount count = m_albums.CountRemoval({qint32(*current)});
    const QString question = TranslateText(QStringLiteral("Remove this photo?")) + u' '
        + TranslateText(count.photosDeleted > 0 ? QStringLiteral("It has no other place and will be deleted for good.")
                                                : QStringLiteral("It stays in its other places."));
    // No is the default answer.
    if (!ask(question, QMessageBox::No))
        return;
    m_albums.RemoveCurrentPlacement();
    resultChanged();
}

void AlbumsPage::BitBtnRemoveAllClick()
{
    // A second click during the removal only sets the stop flag. The click reaches this method
    // through processEvents in the callback below.
    if (m_removingAll) {
        m_stopRemoveAll = true;
        return;
    }
    // What the question names is what goes, however the result changes meanwhile.
    const QList<qint32> orders = m_catalogue.search().result().orders();
    if (orders.isEmpty())
        return;
    const QString question = TranslateText(QStringLiteral("Remove ")) + QString::number(orders.size())
        + TranslateText(QStringLiteral(" photos from the catalogue?"));
    if (!askToRemove(question, m_albums.CountRemoval(orders)))
        return;
    m_removingAll = true;
    m_stopRemoveAll = false;
    const QString caption = m_removeAll->text();
    // The caption is saved before the button reads "STOP" and is restored once the removal ends or
    // stops.
    m_removeAll->setText(TranslateText(QStringLiteral("STOP")));
    {
        // The callback returns false once STOP was clicked, which ends RemoveAll early. The
        // widgets disabled here are enabled again at the end of this block.
        const EverythingElseDisabled onlyStop(m_removeAll);
        m_albums.RemoveAll(orders, [this] {
            QApplication::processEvents(); // so that "STOP" can be clicked
            return !m_stopRemoveAll;
        });
    }
    m_removeAll->setText(caption);
    m_removingAll = false;
    resultChanged();
}

void AlbumsPage::panelDropped(qint32 dragged, qint32 target)
{
    switch (m_albums.DropPlacement(dragged, target)) {
    case Albums::DropOutcome::Open:
        // Only the Open outcome does anything, and only when an open callback is set.
        if (m_openAction)
            m_openAction();
        break;
    case Albums::DropOutcome::Swapped:
    case Albums::DropOutcome::Failed:
        // The two posts repaint the views and the move to the drop panel brings the bar along.
        break;
    }
}

// ---- Helpers ----

QString AlbumsPage::trimmedAlbum()
{
    // Callers use the returned name rather than the combo's text.
    const QString album = ListedAlbumText(m_catalogue.index(), m_combo->currentText());
    if (album != m_combo->currentText()) {
        // Trimming or spelling it as the list does is no new choice of album: it neither
        // shows nor hides one.
        const QSignalBlocker quiet(m_combo);
        m_combo->setEditText(album);
        m_catalogue.search().setAlbumText(album);
    }
    return album;
}

void AlbumsPage::noAlbumDefined()
{
    // The tab is brought to the front and the combo focused, so the name can be corrected.
    showMessage(TranslateText(QStringLiteral("No album defined")));
    m_topLeft->setCurrentWidget(m_tab);
    m_combo->setFocus();
}

void AlbumsPage::notAnAlbum(const QString& text)
{
    showMessage(TranslateText(QStringLiteral("Not an album:")) + u' ' + text);
    m_topLeft->setCurrentWidget(m_tab);
    m_combo->setFocus();
}

void AlbumsPage::showMessage(const QString& text)
{
    // When set, the callback replaces the modal box, which has a question icon and only an Ok
    // button and is parented to the tab's window.
    if (m_showMessage) {
        m_showMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text, QMessageBox::Ok,
                    m_tab->window());
    box.setObjectName(QStringLiteral("AlbumsMessage"));
    box.exec();
}

bool AlbumsPage::ask(const QString& text, QMessageBox::StandardButton defaultAnswer)
{
    // The answer is true only for Yes; `defaultAnswer` is the button Enter presses.
    if (m_ask)
        return m_ask(text, defaultAnswer);
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text,
                    QMessageBox::Yes | QMessageBox::No, m_tab->window());
    box.setObjectName(QStringLiteral("AlbumsQuestion"));
    box.setDefaultButton(defaultAnswer);
    return box.exec() == QMessageBox::Yes;
}

bool AlbumsPage::askToRemove(const QString& question, const RemovalCount& count)
{
    // For example, 3 deletions add "3 of them will be deleted for good." and none add the sentence
    // that each photo stays elsewhere. No is the default.
    const QString consequence = count.photosDeleted == 0
        ? TranslateText(QStringLiteral("None of them will be deleted: each stays in another place."))
        : QString::number(count.photosDeleted) + TranslateText(QStringLiteral(" of them will be deleted for good."));
    return ask(question + u' ' + consequence, QMessageBox::No);
}

void AlbumsPage::resultChanged()
{
    // The views are repainted first, then the check box and captions are redrawn from the search.
    m_views.ResultChanged();
    showSearchState();
}

bool AlbumsPage::eventFilter(QObject* watched, QEvent* event)
{
    // A new width, or new texts after a language switch, may take or give back a row.
    if (m_scroll && ((watched == m_scroll->viewport() && event->type() == QEvent::Resize)
                     || (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)))
        arrange(twoRowsFit());
    if (watched == m_combo->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter moves focus to "Selected" and is consumed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_selected->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (watched == m_tab) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. Only
            // panel drags are accepted, and only when an album name is typed.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (IsPanelDrag(drag->mimeData()) && !m_combo->currentText().isEmpty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!IsPanelDrag(drop->mimeData()) || m_combo->currentText().isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // A drop acts as the "Selected" button, so with the album shown it removes the current
            // photo instead of joining it.
            BitBtnAddSelectedToAlbumClick();
            return true;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace telvaris
