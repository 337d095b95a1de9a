/*
 * The composer window for sending catalogue photos by e-mail. Its widgets mirror m_composer, which
 * holds the recipients, subject, body, placements and sending options. Subject, body and options
 * are copied in as they change, while the recipient list is read back from the tree only just
 * before it is used. ShowEmailWindow loads a message and may send it at once. send checks the
 * recipients, collects the files and either hands them to the local mail program or delivers them
 * through the service, then runs the optional hooks and logs the sent photos. Closing the window
 * clears the composer.
 */
#include "TFormPhotosEmail.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "ExtraSettings.h"
#include "HomeFolder.h"
#include "PictureStore.h"
#include "ProgressDisplay.h"
#include "SettingsFile.h"
#include "ShownPicture.h"
#include "Translator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace telvaris {

namespace {

QString translated(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    // The caption is used as given, untranslated; the object name lets the control be found by
    // name.
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// Qt::Window makes the form a window of its own even when it has a parent.
TFormPhotosEmail::TFormPhotosEmail(Catalogue& catalogue, const HomeFolder& home, ProgressDisplay* progress,
                                   Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_catalogue(catalogue)
    , m_home(home)
    , m_progress(progress)
    , m_hooks(std::move(hooks))
    , m_composer(catalogue, home)
{
    setObjectName(QStringLiteral("TFormPhotosEmail"));
    setWindowTitle(QStringLiteral("Send photos by e-mail"));
    resize(920, 640);
    buildControls();
}

TFormPhotosEmail::~TFormPhotosEmail() = default;

void TFormPhotosEmail::buildControls()
{
    auto* recipientsBox = new QGroupBox(QStringLiteral("Recipients"), this);
    recipientsBox->setObjectName(QStringLiteral("GroupBoxRecipients"));
    m_ListViewToSendTo = new QTreeWidget(recipientsBox);
    m_ListViewToSendTo->setObjectName(QStringLiteral("ListViewToSendTo"));
    m_ListViewToSendTo->setHeaderLabels({QStringLiteral("E-mail"), QStringLiteral("Name")});
    m_ListViewToSendTo->setColumnWidth(0, 300);
    m_ListViewToSendTo->setColumnWidth(1, 200);
    m_ListViewToSendTo->setRootIsDecorated(false);
    m_ListViewToSendTo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ListViewToSendTo->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    // itemChanged also fires for changes made by code; recipientChanged ignores those while
    // m_EmailWindowLoading is set.
    connect(m_ListViewToSendTo, &QTreeWidget::itemChanged, this, &TFormPhotosEmail::recipientChanged);
    auto* recipientButtons = new QHBoxLayout;
    const std::pair<QPushButton*, void (TFormPhotosEmail::*)()> recipientActions[] = {
        {button(recipientsBox, "Button7", "Add"), &TFormPhotosEmail::Button7Click},
        {button(recipientsBox, "Button3", "Remove"), &TFormPhotosEmail::Button3Click},
        {button(recipientsBox, "Button4", "Edit e-mail address"), &TFormPhotosEmail::Button4Click},
        {button(recipientsBox, "Button6", "Add from Address Book"), &TFormPhotosEmail::Button6Click},
    };
    // Each button calls the handler paired with it through the member pointer.
    for (const auto& [b, handler] : recipientActions) {
        connect(b, &QPushButton::clicked, this, handler);
        recipientButtons->addWidget(b);
    }
    auto* recipientsLayout = new QVBoxLayout(recipientsBox);
    recipientsLayout->addWidget(m_ListViewToSendTo);
    recipientsLayout->addLayout(recipientButtons);

    auto* subjectLabel = new QLabel(QStringLiteral("Subject"), this);
    subjectLabel->setObjectName(QStringLiteral("LabelSubject"));
    m_EditSubject = new QLineEdit(this);
    m_EditSubject->setObjectName(QStringLiteral("EditSubject"));
    // textEdited fires only on the user's typing, not on setText, so ShowEmailWindow sets the
    // composer's subject itself.
    connect(m_EditSubject, &QLineEdit::textEdited, this, [this](const QString& text) { m_composer.subject = text; });
    m_MemoBodyEmail = new QPlainTextEdit(this);
    m_MemoBodyEmail->setObjectName(QStringLiteral("MemoBodyEmail"));
    // textChanged fires for setPlainText as well, so the composer's body follows both typing and
    // loading.
    connect(m_MemoBodyEmail, &QPlainTextEdit::textChanged, this,
            [this] { m_composer.body = m_MemoBodyEmail->toPlainText(); });
    auto* link = button(this, "BitBtn1", "Add a link");
    link->setToolTip(QStringLiteral("Don't send photos, send LINKS to photo albums!"));
    connect(link, &QPushButton::clicked, this, &TFormPhotosEmail::BitBtn1Click);

    m_ListOfPhotosToSend = new QTableWidget(this);
    m_ListOfPhotosToSend->setObjectName(QStringLiteral("ListOfPhotosToSend"));
    // Ten columns, filled by refreshPhotos; every cell carries its placement order in
    // Qt::UserRole.
    m_ListOfPhotosToSend->setColumnCount(10);
    m_ListOfPhotosToSend->setHorizontalHeaderLabels(
        {QStringLiteral("Size"), QStringLiteral("Origin"), QStringLiteral("Name"), QStringLiteral("extension"),
         QStringLiteral("Date"), QStringLiteral("time"), QStringLiteral("width"), QStringLiteral("height"),
         QStringLiteral("NameOriginal"), QStringLiteral("Directory")});
    m_ListOfPhotosToSend->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ListOfPhotosToSend->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ListOfPhotosToSend->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ListOfPhotosToSend->verticalHeader()->hide();
    // Every move of the current cell updates the preview.
    connect(m_ListOfPhotosToSend, &QTableWidget::currentCellChanged, this, [this] { showCurrentPicture(); });
    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setFixedSize(100, 100);
    m_Image1->setAlignment(Qt::AlignCenter);
    auto* removePhoto = button(this, "Button5", "Remove Selected Photo");
    connect(removePhoto, &QPushButton::clicked, this, &TFormPhotosEmail::Button5Click);

    m_CheckBoxSendFromDatabase = new QCheckBox(QStringLiteral("Send from Database"), this);
    m_CheckBoxSendFromDatabase->setObjectName(QStringLiteral("CheckBoxSendFromDatabase"));
    m_CheckBoxSendFromDatabase->setChecked(true);
    // clicked fires only on the user's click, so ShowEmailWindow sets the composer's flag itself.
    connect(m_CheckBoxSendFromDatabase, &QCheckBox::clicked, this, [this](bool ticked) {
        m_composer.sendFromDatabase = ticked;
        ShowSendEstimate();
        refreshPhotos();
    });
    auto* speeds = new QGroupBox(QStringLiteral("Bandwidht"), this);
    speeds->setObjectName(QStringLiteral("RadioGroupUploadSpeed"));
    auto* speedsLayout = new QVBoxLayout(speeds);
    for (const char* caption : {"56k modem", "128k upload", "512k upload"}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), speeds);
        radio->setObjectName(QStringLiteral("RadioUploadSpeed%1").arg(m_uploadSpeeds.size()));
        // The index is taken before the button is appended, so the three buttons select speeds 0,
        // 1 and 2.
        const int index = int(m_uploadSpeeds.size());
        connect(radio, &QRadioButton::clicked, this, [this, index] {
            m_composer.uploadSpeed = index;
            ShowSendEstimate();
        });
        speedsLayout->addWidget(radio);
        m_uploadSpeeds.append(radio);
    }
    m_uploadSpeeds.first()->setChecked(true);
    m_LabelBytes = new QLabel(this);
    m_LabelBytes->setObjectName(QStringLiteral("LabelBytes"));
    m_LabelUploadTime = new QLabel(this);
    m_LabelUploadTime->setObjectName(QStringLiteral("LabelUploadTime"));

    m_Button1 = button(this, "Button1", "Send e-mail using local mail program");
    connect(m_Button1, &QPushButton::clicked, this, [this] { send(false); });
    auto* throughService = button(this, "ButtonSendByTelvaris", "Send through Telvaris");
    connect(throughService, &QPushButton::clicked, this, [this] {
        // Without a login hook, a known sender address counts as being logged in.
        const bool loggedIn = m_hooks.ensureLoggedIn ? m_hooks.ensureLoggedIn() : !senderAddress().isEmpty();
        if (loggedIn)
            send(true);
    });
    m_BitBtnExitEmail = button(this, "BitBtnExitEmail", "E X I T");
    // Closing runs closeEvent, which empties the composer and the lists.
    connect(m_BitBtnExitEmail, &QPushButton::clicked, this, &QWidget::close);

    auto* estimate = new QVBoxLayout;
    estimate->addWidget(m_CheckBoxSendFromDatabase);
    estimate->addWidget(speeds);
    estimate->addWidget(m_LabelBytes);
    estimate->addWidget(m_LabelUploadTime);
    estimate->addStretch();
    auto* sending = new QVBoxLayout;
    sending->addWidget(m_Button1);
    sending->addWidget(throughService);
    sending->addWidget(link);
    sending->addStretch();
    sending->addWidget(m_BitBtnExitEmail);

    auto* grid = new QGridLayout(this);
    grid->addWidget(recipientsBox, 0, 0, 1, 2);
    // The sending buttons span the first three rows, on the right.
    grid->addLayout(sending, 0, 2, 3, 1);
    grid->addWidget(subjectLabel, 1, 0);
    grid->addWidget(m_EditSubject, 1, 1);
    grid->addWidget(m_MemoBodyEmail, 2, 0, 1, 2);
    auto* photos = new QHBoxLayout;
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->addWidget(m_Image1);
    pictureColumn->addWidget(removePhoto);
    pictureColumn->addStretch();
    photos->addLayout(pictureColumn);
    photos->addWidget(m_ListOfPhotosToSend, 1);
    photos->addLayout(estimate);
    grid->addLayout(photos, 3, 0, 1, 3);
    grid->setRowStretch(0, 2);
    grid->setRowStretch(2, 2);
    grid->setRowStretch(3, 3);
}

bool TFormPhotosEmail::ShowEmailWindow(const QList<MailRecipient>& recipients, const QString& subject,
                                       bool sendFromDatabase, bool sendAtOnce, const QList<qint32>& placements,
                                       const QString& firstLine)
{
    // The headings are translated here, on every showing; buildControls sets only the English
    // ones.
    m_ListViewToSendTo->setHeaderLabels({translated("E-mail"), translated("Name")});
    m_ListOfPhotosToSend->setHorizontalHeaderLabels({translated("Size"), translated("Origin"), translated("Name"), translated("extension"), translated("Date"),
                                                     translated("time"), translated("width"), translated("height"), translated("NameOriginal"),
                                                     translated("Directory")});
    // The flag stays raised during the filling, so recipient rows created here do not reach the
    // addressEdited hook.
    m_EmailWindowLoading = true;
    m_composer.sendFromDatabase = sendFromDatabase;
    m_CheckBoxSendFromDatabase->setChecked(sendFromDatabase);
    // Recipients are appended to what the composer already holds; after a close that is nothing.
    m_composer.recipients += recipients;
    refreshRecipients();
    m_composer.subject = subject;
    m_EditSubject->setText(subject);
    // Through textChanged this also sets the composer's body.
    m_MemoBodyEmail->setPlainText(firstLine);
    m_composer.addPlacements(placements);
    m_EmailWindowLoading = false;
    refreshPhotos();
    show();
    // Without sendAtOnce the window stays open for the user, and the result is false.
    if (!sendAtOnce)
        return false;
    // While the service send runs, neither exit nor the local mail program is offered;
    // m_sendingAtOnce also changes the messages send shows.
    m_BitBtnExitEmail->hide();
    m_Button1->hide();
    m_sendingAtOnce = true;
    const bool sent = send(true);
    m_sendingAtOnce = false;
    m_BitBtnExitEmail->show();
    m_Button1->show();
    // Closing clears the composer, so an at-once send leaves nothing behind in the window.
    close();
    return sent;
}

void TFormPhotosEmail::showEvent(QShowEvent* event)
{
    ShowSendEstimate();
    QWidget::showEvent(event);
}

void TFormPhotosEmail::closeEvent(QCloseEvent* event)
{
    // Clearing here makes the next ShowEmailWindow start from an empty message.
    m_composer.clear();
    refreshRecipients();
    refreshPhotos();
    QWidget::closeEvent(event);
}

void TFormPhotosEmail::refreshRecipients()
{
    // The flag keeps the rows created here from reaching the addressEdited hook.
    m_EmailWindowLoading = true;
    m_ListViewToSendTo->clear();
    for (const MailRecipient& recipient : m_composer.recipients) {
        auto* item = new QTreeWidgetItem(m_ListViewToSendTo, {recipient.address, recipient.name});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_EmailWindowLoading = false;
}

void TFormPhotosEmail::readRecipients()
{
    // The tree is the source of the recipients: the composer's list is rebuilt from it before each
    // use, with each address trimmed and each name kept as typed.
    m_composer.recipients.clear();
    for (int i = 0; i < m_ListViewToSendTo->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_ListViewToSendTo->topLevelItem(i);
        m_composer.recipients.append({item->text(0).trimmed(), item->text(1)});
    }
}

void TFormPhotosEmail::refreshPhotos()
{
    // Only the placements the composer currently shows are listed; the Origin and Directory cells
    // are always empty.
    const QList<qint32> shown = m_composer.placementsShown();
    m_ListOfPhotosToSend->setRowCount(int(shown.size()));
    for (int row = 0; row < shown.size(); ++row) {
        const PlacementRow* placement = m_catalogue.placements().find(shown[row]);
        const PhotoRow* photo = m_catalogue.photoOf(*placement);
        const QStringList cells = {
            photo ? QString::number(photo->Sizeinbytes) : QString(),
            QString(),
            placement->Name,
            photo ? photo->Extension : QString(),
            photo ? QLocale().toString(photo->Date, QLocale::ShortFormat) : QString(),
            photo ? photo->Time.toString(QStringLiteral("HH:mm:ss")) : QString(),
            photo ? QString::number(photo->Width) : QString(),
            photo ? QString::number(photo->Height) : QString(),
            photo ? photo->NameOriginal : QString(),
            QString(),
        };
        for (int column = 0; column < cells.size(); ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            cell->setData(Qt::UserRole, shown[row]);
            m_ListOfPhotosToSend->setItem(row, column, cell);
        }
    }
    // When there are rows but none is current, the first one becomes current so the preview shows
    // a picture.
    if (!shown.isEmpty() && m_ListOfPhotosToSend->currentRow() < 0)
        m_ListOfPhotosToSend->setCurrentCell(0, 0);
    showCurrentPicture();
    ShowSendEstimate();
}

void TFormPhotosEmail::showCurrentPicture()
{
    const QTableWidgetItem* cell = m_ListOfPhotosToSend->item(m_ListOfPhotosToSend->currentRow(), 0);
    const PlacementRow* placement = cell ? m_catalogue.placements().find(cell->data(Qt::UserRole).toInt()) : nullptr;
    const PhotoRow* photo = placement ? m_catalogue.photoOf(*placement) : nullptr;
    if (!photo) {
        m_Image1->clear();
        return;
    }
    // Show puts the picture into the 100 by 100 label, scaled with its aspect ratio kept. Hide
    // clears the label. Any other action leaves it as it was.
    const ShownPicture shown = ShowFieldPicture(*photo, PictureStore(m_catalogue.pictureStore()));
    if (shown.action == ShownPicture::Action::Show)
        m_Image1->setPixmap(QPixmap::fromImage(shown.image.scaled(m_Image1->size(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation)));
    else if (shown.action == ShownPicture::Action::Hide)
        m_Image1->clear();
}

void TFormPhotosEmail::ShowSendEstimate()
{
    m_LabelBytes->setText(m_composer.bytesText());
    m_LabelUploadTime->setText(m_composer.timeText());
}

void TFormPhotosEmail::Button7Click()
{
    // The row is created under the loading flag, then the address editor is opened on it; the
    // composer learns of the row only at the next readRecipients.
    m_EmailWindowLoading = true;
    auto* item = new QTreeWidgetItem(m_ListViewToSendTo, {QString(), QString()});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_EmailWindowLoading = false;
    m_ListViewToSendTo->setCurrentItem(item);
    m_ListViewToSendTo->editItem(item, 0);
}

void TFormPhotosEmail::Button3Click()
{
    // Deleting the items takes them out of the tree; the composer follows at the next
    // readRecipients.
    qDeleteAll(m_ListViewToSendTo->selectedItems());
}

void TFormPhotosEmail::Button4Click()
{
    const QList<QTreeWidgetItem*> selected = m_ListViewToSendTo->selectedItems();
    if (selected.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), translated("No recipients selected."));
        return;
    }
    // Only the first selected recipient is put into editing.
    m_ListViewToSendTo->editItem(selected.first(), 0);
}

void TFormPhotosEmail::Button6Click()
{
    if (!m_hooks.addressBook)
        return;
    // Read first, so edits made on screen survive the refreshRecipients below.
    readRecipients();
    for (const MailRecipient& contact : m_hooks.addressBook()) {
        // Addresses that differ only in letter case count as the same, also against contacts
        // appended earlier in this loop.
        const bool present = std::any_of(m_composer.recipients.begin(), m_composer.recipients.end(),
                                         [&](const MailRecipient& r) {
                                             return r.address.compare(contact.address, Qt::CaseInsensitive) == 0;
                                         });
        if (!present)
            m_composer.recipients.append(contact);
    }
    refreshRecipients();
}

void TFormPhotosEmail::recipientChanged(QTreeWidgetItem* item, int column)
{
    // Only the user's edits of the address column reach the hook, with the name first and then the
    // trimmed address.
    if (m_EmailWindowLoading || column != 0 || !m_hooks.addressEdited)
        return;
    m_hooks.addressEdited(item->text(1), item->text(0).trimmed());
}

void TFormPhotosEmail::Button5Click()
{
    const QTableWidgetItem* cell = m_ListOfPhotosToSend->item(m_ListOfPhotosToSend->currentRow(), 0);
    if (!cell)
        return;
    // The placement order stored in the cell, not the row number, identifies what to remove.
    m_composer.removePlacement(cell->data(Qt::UserRole).toInt());
    refreshPhotos();
    m_ListOfPhotosToSend->setFocus();
}

void TFormPhotosEmail::BitBtn1Click()
{
    // Without a login hook the menu is offered anyway.
    if (m_hooks.ensureLoggedIn && !m_hooks.ensureLoggedIn())
        return;
    const QString user = PlainNameFromTitle(m_hooks.serviceUser ? m_hooks.serviceUser() : QString());
    const QString domain = m_hooks.serviceDomain ? m_hooks.serviceDomain() : QString();
    const QString home = QStringLiteral("http://") + user + QLatin1Char('.') + domain;
    QMenu menu(this);
    menu.addAction(home);
    for (const QString& page : m_hooks.webPages ? m_hooks.webPages() : QStringList()) {
        const QString plainPage = PlainNameFromTitle(page);
        const QString served = m_hooks.webPageAddress ? m_hooks.webPageAddress(plainPage) : QString();
        // Each page uses the address the hook gives, or home + "/" + the plain page name when it
        // gives none, with a blank before it.
        menu.addAction(QLatin1Char(' ') + (served.isEmpty() ? home + QLatin1Char('/') + plainPage : served));
    }
    if (const QAction* chosen = menu.exec(QCursor::pos())) {
        // The chosen address goes in at the text cursor of the body.
        m_MemoBodyEmail->insertPlainText(chosen->text());
        m_MemoBodyEmail->setFocus();
    }
}

QString TFormPhotosEmail::senderAddress() const
{
    QString user = m_hooks.serviceUser ? m_hooks.serviceUser() : QString();
    // When the hook gives no user, the user stored in the settings file is used.
    if (user.isEmpty())
        user = readSettingsFile(m_home.settingsFile(), defaultSettings(m_home.path())).values.serviceUser;
    if (user.isEmpty())
        return {};
    const ExtraSettings extra = ExtraSettings::read(m_home.extraSettingsFile());
    // The domain comes from the hook, else "service.domain" in the extra settings, else
    // "service.host", else a built-in default.
    const QString domain = m_hooks.serviceDomain ? m_hooks.serviceDomain()
                                                 : extra.value(QStringLiteral("service.domain"),
                                                               extra.value(QStringLiteral("service.host"),
                                                                           QStringLiteral("telvaris.example")));
    return ServiceSenderAddress(user, domain);
}

bool TFormPhotosEmail::send(bool throughService)
{
    readRecipients();
    // A recipient without "@" stops both ways of sending: its address is put into editing and
    // false is returned.
    if (const int missing = m_composer.firstRecipientWithoutAt(); missing >= 0) {
        QTreeWidgetItem* item = m_ListViewToSendTo->topLevelItem(missing);
        m_ListViewToSendTo->setCurrentItem(item);
        m_ListViewToSendTo->editItem(item, 0);
        return false;
    }
    // The wait cursor covers only the collection of the files and is restored before any message
    // box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const AttachmentFiles files = m_composer.collectFiles();
    QApplication::restoreOverrideCursor();

    if (!throughService) {
        QString error;
        // A non-zero result is a failure, explained in error.
        if (m_composer.sendThroughMailProgram(files, &error) != 0) {
            QMessageBox::critical(this, windowTitle(), error);
            return false;
        }
    } else {
        // Only the service path requires a recipient; the user is given a new row to type one
        // into.
        if (m_composer.recipients.isEmpty()) {
            QMessageBox::critical(this, windowTitle(), translated("No recipients indicated. Mail was not sent."));
            Button7Click();
            return false;
        }
        const qint64 total = m_composer.totalBytes();
        qint64 sent = 0;
        // Example: with a total of 1000 bytes, all 1000 sent give 100000 / (1100 + 1) = 90
        // percent; a total of 0 gives the divisor 2. The lambdas capture locals, so the display is
        // closed before send returns.
        if (m_progress)
            m_progress->show(translated("Sending e-mail"), [&] { return int(sent * 100 / (std::max<qint64>(1, total * 11 / 10) + 1)); },
                             true);
        const QString failure = m_composer.sendThroughService(
            files, senderAddress(), m_sendingAtOnce, DeliverySettingsFrom(ExtraSettings::read(m_home.extraSettingsFile())),
            [&](qint64 bytes) {
                sent = bytes;
                // Without a display the delivery is never cancelled.
                if (!m_progress)
                    return true;
                m_progress->refresh();
                // Returning false here cancels the delivery.
                return !m_progress->cancelRequested();
            });
        if (m_progress)
            m_progress->close();
        // The failure text itself is not shown; the message depends on whether this is an at-once
        // send.
        if (!failure.isEmpty()) {
            QMessageBox::critical(this, windowTitle(),
                                  m_sendingAtOnce ? translated("Could not send data to Telvaris server")
                                                  : translated("ERROR: message was not sent."));
            return false;
        }
        if (!m_sendingAtOnce)
            QMessageBox::critical(this, windowTitle(), translated("Success: message was sent."));
    }

    // Reached after either way of sending: the action is reported, the photos are logged and each
    // recipient is passed to the hook.
    if (m_hooks.completedAction)
        m_hooks.completedAction(QStringLiteral("Images sent by e-mail"));
    m_composer.logSent(files);
    if (m_hooks.recipientLogged) {
        for (const MailRecipient& recipient : m_composer.recipients)
            m_hooks.recipientLogged(recipient.address);
    }
    return true;
}

} // namespace telvaris
