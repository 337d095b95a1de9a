/*
 * Drives the main window's photo data: the record navigators, the placement name edit, the date
 * and time pickers, and the picture box with its size labels. Navigator buttons move or change the
 * catalogue's current placement, then call showCurrentPhoto, which refills every control from the
 * current placement and its photo; PhotoViews' statusLineChanged runs the same refill. While it
 * refills, m_showing stops the pickers' change signals from writing the shown values back into the
 * catalogue. A new name is posted as a placement update, while date and time changes go straight
 * into the current photo.
 */
#include "PhotoPage.h"

#include "MessageBoxes.h"

#include "Catalogue.h"
#include "PhotoViews.h"
#include "PictureStore.h"
#include "ShownPicture.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace telvaris {

PhotoPage::PhotoPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_views(views)
{
    Ui::TFormPhotoManager& ui = window.ui();
    // DBNavigator1 gets no Insert button; the Browse page's navigator gets one, disabled.
    buildNavigator(ui.DBNavigator1, false);
    // The "Browse" page of the top-left page control: the same navigator with every button.
    auto* browse = new QFrame(ui.TabSheetBrowse);
    browse->setObjectName(QStringLiteral("DBNavigator2"));
    auto* page = new QVBoxLayout(ui.TabSheetBrowse);
    page->setContentsMargins(8, 8, 8, 8);
    page->addWidget(browse);
    buildNavigator(browse, true);
    connect(ui.DBEdit1, &QLineEdit::editingFinished, this, &PhotoPage::DBEdit1Post);
    // Enter posts the name and hands the keys back to the views.
    connect(ui.DBEdit1, &QLineEdit::returnPressed, this, [this] {
        if (QWidget* view = m_views.activeControl())
            view->setFocus(Qt::OtherFocusReason);
    });
    // The filter below selects the whole name when the edit gains focus.
    ui.DBEdit1->installEventFilter(this);
    connect(ui.DateTimePickerDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        // Without this guard, the setDate in showCurrentPhoto would rewrite the photo while it is
        // only being shown.
        if (!m_showing)
            m_catalogue.changeCurrentPhoto([date](PhotoRow& photo) { photo.Date = date; });
    });
    connect(ui.DateTimePickerTime, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (!m_showing)
            m_catalogue.changeCurrentPhoto([time](PhotoRow& photo) { photo.Time = time; });
    });
    connect(ui.CheckBoxStretch, &QCheckBox::toggled, this, [this](bool stretch) {
        m_window.ui().dbImagePhoto->setScaledContents(stretch);
        // The refill is needed because showCurrentPhoto decides from the check box whether to
        // scale the image itself.
        showCurrentPhoto();
    });
    // The status line is rewritten after every move of the current row and every new result.
    connect(&views, &PhotoViews::statusLineChanged, this, &PhotoPage::showCurrentPhoto);
    showCurrentPhoto();
}

void PhotoPage::buildNavigator(QWidget* navigator, bool withInsert)
{
    auto* row = new QHBoxLayout(navigator);
    row->setContentsMargins(0, 0, 0, 0);
    // Each button is named after its navigator plus its own name, e.g. "DBNavigator2Next", which
    // is how `on` finds it below.
    const QString prefix = navigator->objectName();
    const struct {
        const char* name;
        const char* symbol;
        const char* hint;
    } buttons[] = {
        {"First", "|<", "First photo"},   {"Prior", "<", "Prior photo"},     {"Next", ">", "Next photo"},
        {"Last", ">|", "Last photo"},     {"Insert", "+", "Insert photo"},   {"Delete", "-", "Delete photo"},
        {"Edit", "^", "Edit photo"},      {"Post", "\u2713", "Post edit"},  {"Cancel", "x", "Cancel edit"},
        {"Refresh", "\u21bb", "Refresh data"},
    };
    for (const auto& button : buttons) {
        const bool insert = qstrcmp(button.name, "Insert") == 0;
        if (insert && !withInsert)
            continue;
        auto* tool = new QToolButton(navigator);
        tool->setObjectName(prefix + QLatin1String(button.name));
        tool->setText(QString::fromUtf8(button.symbol));
        tool->setToolTip(TranslateText(QLatin1String(button.hint)));
        tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A placement always names a photo of the catalogue: an empty one would name none.
        tool->setEnabled(!insert);
        row->addWidget(tool);
    }
    // Looks a button up by that generated name and wires its click to `handler`.
    auto on = [navigator, prefix, this](const char* name, auto handler) {
        connect(navigator->findChild<QToolButton*>(prefix + QLatin1String(name)), &QToolButton::clicked, this, handler);
    };
    // These lambdas capture nothing, so they convert to the function pointer moveCurrent takes.
    on("First", [this] { moveCurrent([](Catalogue& c) { return c.placements().first(); }); });
    on("Prior", [this] { moveCurrent([](Catalogue& c) { return c.placements().previous(); }); });
    on("Next", [this] { moveCurrent([](Catalogue& c) { return c.placements().next(); }); });
    on("Last", [this] { moveCurrent([](Catalogue& c) { return c.placements().last(); }); });
    on("Delete", [this] { deleteCurrentPlacement(); });
    on("Edit", [this] {
        m_window.ui().PageControl1->setCurrentWidget(m_window.ui().TabSheetPhotoData);
        m_window.ui().DBEdit1->setFocus();
    });
    on("Post", [this] { DBEdit1Post(); });
    on("Cancel", [this] { showCurrentPhoto(); });
    // Saves and reopens the placements, then has the views reload their result.
    on("Refresh", [this] {
        m_catalogue.SaveAndReopenPlacements();
        m_views.ResultChanged();
    });
}

bool PhotoPage::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* name = m_window.ui().DBEdit1;
    // Entering the name selects all of it, so typing replaces it; after the mouse press that
    // gave the focus, which would otherwise place the cursor instead.
    if (watched == name && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, name, &QLineEdit::selectAll);
    // Returns the base result, so the focus event still reaches the edit.
    return QObject::eventFilter(watched, event);
}

void PhotoPage::moveCurrent(bool (*move)(Catalogue&))
{
    // The move's result is ignored: the page is redrawn either way, so Next on the last row only
    // redraws it.
    move(m_catalogue);
    showCurrentPhoto();
}

void PhotoPage::showCurrentPhoto()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    const PlacementRow* placement = m_catalogue.placements().current();
    const PhotoRow* photo = m_catalogue.currentPhoto();
    // Both a non-empty result and a current placement are needed; otherwise the picture box is
    // hidden and the edits and DBNavigator1 are disabled, while the Browse navigator stays
    // enabled.
    const bool any = m_views.ResultCount() > 0 && placement;
    ui.dbImagePhoto->setVisible(any);
    for (QWidget* edit : {static_cast<QWidget*>(ui.DBEdit1), static_cast<QWidget*>(ui.DateTimePickerDate),
                          static_cast<QWidget*>(ui.DateTimePickerTime), static_cast<QWidget*>(ui.DBNavigator1)})
        edit->setEnabled(any);
    // Held for the whole refill so that the pickers' change handlers ignore these programmatic
    // changes.
    m_showing = true;
    ui.DBEdit1->setText(any ? placement->Name : QString());
    if (any && photo) {
        ui.DateTimePickerDate->setDate(photo->Date);
        ui.DateTimePickerTime->setTime(photo->Time);
        // A photo of 2048 bytes shows "2048 bytes", with the unit passed through the lookup.
        ui.LabelSizeinbytes->setText(QString::number(photo->Sizeinbytes) + u' ' + TranslateText(QStringLiteral("bytes")));
        ui.LabelExtension->setText(photo->Extension);
        ui.LabelWidthXheight->setText(QString::number(photo->Width) + QStringLiteral(" x ") + QString::number(photo->Height));
        const ShownPicture shown = ShowFieldPicture(*photo, PictureStore(m_catalogue.pictureStore()));
        // Centred and proportional; "Stretch" fills the whole picture box instead.
        if (shown.action == ShownPicture::Action::Show)
            ui.dbImagePhoto->setPixmap(QPixmap::fromImage(
                ui.CheckBoxStretch->isChecked() ? shown.image
                                                : shown.image.scaled(ui.dbImagePhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        else if (shown.action == ShownPicture::Action::Hide)
            ui.dbImagePhoto->hide();
    } else {
        ui.LabelSizeinbytes->clear();
        ui.LabelExtension->clear();
        ui.LabelWidthXheight->clear();
    }
    m_showing = false;
}

void PhotoPage::DBEdit1Post()
{
    const PlacementRow* current = m_catalogue.placements().current();
    const QString name = m_window.ui().DBEdit1->text();
    // Without a current placement, or with the name unchanged, nothing is posted, so Enter or
    // leaving the edit without a change writes nothing.
    if (!current || current->Name == name)
        return;
    PlacementRow renamed = *current;
    renamed.Name = name;
    (void)m_catalogue.placements().update(renamed.Order, renamed); // a refused post keeps the old name
    // Runs whether or not the update was accepted.
    m_views.ShowStatusLine();
}

void PhotoPage::deleteCurrentPlacement()
{
    const PlacementRow* current = m_catalogue.placements().current();
    if (!current)
        return;
    // Yes is the default answer here, so Enter confirms the deletion.
    if (!AskYesNo(&m_window, TranslateText(QStringLiteral("Delete record?"))))
        return;
    (void)m_catalogue.placements().remove(current->Order);
    // The views reload, since the result has lost a row.
    m_views.ResultChanged();
}

} // namespace telvaris
