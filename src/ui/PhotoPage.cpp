#include "PhotoPage.h"

#include "Catalogue.h"
#include "PhotoViews.h"
#include "PictureStore.h"
#include "ShownPicture.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>

namespace telvaris {

PhotoPage::PhotoPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_views(views)
{
    Ui::TFormPhotoManager& ui = window.ui();
    buildNavigator();
    connect(ui.DBEdit1, &QLineEdit::editingFinished, this, &PhotoPage::DBEdit1Post);
    connect(ui.DateTimePickerDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!m_showing)
            m_catalogue.changeCurrentPhoto([date](PhotoRow& photo) { photo.Date = date; });
    });
    connect(ui.DateTimePickerTime, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (!m_showing)
            m_catalogue.changeCurrentPhoto([time](PhotoRow& photo) { photo.Time = time; });
    });
    connect(ui.CheckBoxStretch, &QCheckBox::toggled, this, [this](bool stretch) {
        m_window.ui().dbImagePhoto->setScaledContents(stretch);
        showCurrentPhoto();
    });
    // The status line is rewritten after every move of the current row and every new result.
    connect(&views, &PhotoViews::statusLineChanged, this, &PhotoPage::showCurrentPhoto);
    showCurrentPhoto();
}

void PhotoPage::buildNavigator()
{
    QWidget* navigator = m_window.ui().DBNavigator1;
    auto* row = new QHBoxLayout(navigator);
    row->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* name;
        const char* symbol;
        const char* hint;
    } buttons[] = {
        {"First", "|<", "First photo"},   {"Prior", "<", "Prior photo"},     {"Next", ">", "Next photo"},
        {"Last", ">|", "Last photo"},     {"Delete", "-", "Delete photo"},   {"Edit", "^", "Edit photo"},
        {"Post", "\u2713", "Post edit"},  {"Cancel", "x", "Cancel edit"},     {"Refresh", "\u21bb", "Refresh data"},
    };
    for (const auto& button : buttons) {
        auto* tool = new QToolButton(navigator);
        tool->setObjectName(QStringLiteral("DBNavigator1") + QLatin1String(button.name));
        tool->setText(QString::fromUtf8(button.symbol));
        tool->setToolTip(TranslateText(QLatin1String(button.hint)));
        tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(tool);
    }
    auto on = [navigator, this](const char* name, auto handler) {
        connect(navigator->findChild<QToolButton*>(QStringLiteral("DBNavigator1") + QLatin1String(name)),
                &QToolButton::clicked, this, handler);
    };
    on("First", [this] { moveCurrent([](Catalogue& c) { return c.placements().first(); }); });
    on("Prior", [this] { moveCurrent([](Catalogue& c) { return c.placements().previous(); }); });
    on("Next", [this] { moveCurrent([](Catalogue& c) { return c.placements().next(); }); });
    on("Last", [this] { moveCurrent([](Catalogue& c) { return c.placements().last(); }); });
    on("Delete", [this] { deleteCurrentPlacement(); });
    on("Edit", [this] { m_window.ui().DBEdit1->setFocus(); });
    on("Post", [this] { DBEdit1Post(); });
    on("Cancel", [this] { showCurrentPhoto(); });
    on("Refresh", [this] {
        m_catalogue.SaveAndReopenPlacements();
        m_views.ResultChanged();
    });
}

void PhotoPage::moveCurrent(bool (*move)(Catalogue&))
{
    move(m_catalogue);
    showCurrentPhoto();
}

void PhotoPage::showCurrentPhoto()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    const PlacementRow* placement = m_catalogue.placements().current();
    const PhotoRow* photo = m_catalogue.currentPhoto();
    const bool any = m_views.ResultCount() > 0 && placement;
    ui.dbImagePhoto->setVisible(any);
    for (QWidget* edit : {static_cast<QWidget*>(ui.DBEdit1), static_cast<QWidget*>(ui.DateTimePickerDate),
                          static_cast<QWidget*>(ui.DateTimePickerTime), static_cast<QWidget*>(ui.DBNavigator1)})
        edit->setEnabled(any);
    m_showing = true;
    ui.DBEdit1->setText(any ? placement->Name : QString());
    if (any && photo) {
        ui.DateTimePickerDate->setDate(photo->Date);
        ui.DateTimePickerTime->setTime(photo->Time);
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
    if (!current || current->Name == name)
        return;
    PlacementRow renamed = *current;
    renamed.Name = name;
    (void)m_catalogue.placements().update(renamed.Order, renamed); // a refused post keeps the old name
    m_views.ShowStatusLine();
}

void PhotoPage::deleteCurrentPlacement()
{
    const PlacementRow* current = m_catalogue.placements().current();
    if (!current)
        return;
    if (QMessageBox::question(&m_window, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                              TranslateText(QStringLiteral("Delete record?")))
        != QMessageBox::Yes)
        return;
    (void)m_catalogue.placements().remove(current->Order);
    m_views.ResultChanged();
}

} // namespace telvaris
