/*
 * Builds the register window over a PeopleRegister it owns: a grid of entries through
 * PeopleTableModel, a navigator whose buttons call the register, a name edit, a birthday picker, a
 * picture label and the type of new records. User actions go to the register. The register's
 * entriesChanged signal reloads the model and calls showEntry, which copies the current entry back
 * into the widgets. m_showing is set while the widgets are filled, so the signals those fills
 * raise are not sent back as edits or moves.
 */
#include "TFormPeople.h"

#include "Catalogue.h"
#include "ContactsDialog.h"
#include "Importer.h"
#include "PeopleModels.h"
#include "PeopleRegister.h"
#include "RecordNavigator.h"
#include "ShownPicture.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>

namespace telvaris {

namespace {

// The birthday picker shows an entry without a birthday as blank at its first date.
const QDate NoBirthday(1800, 1, 1);

} // namespace

TFormPeople::TFormPeople(Catalogue& catalogue, QWidget* parent)
    : QWidget(parent, Qt::Window), m_people(std::make_unique<PeopleRegister>(catalogue))
{
    setObjectName(QStringLiteral("TFormPeople"));
    setWindowTitle(TranslateText(QStringLiteral("People, Places and Events")));
    (void)m_people->open(); // a failure leaves the register empty; nothing here shows a message

    auto* hint = new QLabel(TranslateText(QStringLiteral("Double Click on People, Place or event to Add to Photo")), this);
    hint->setObjectName(QStringLiteral("LabelDoubleClick"));
    using Column = PeopleTableModel::Column;
    // The grid shows all four columns and is editable; the widths set below follow this column
    // order.
    m_entries = new PeopleTableModel(*m_people, {Column::Name, Column::Type, Column::Email, Column::Birthday}, true, this);
    m_DBGrid1 = new QTableView(this);
    m_DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    m_DBGrid1->setModel(m_entries);
    m_DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click links; typing edits.
    m_DBGrid1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_DBGrid1->verticalHeader()->hide();
    m_DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    for (const auto& [column, width] : {std::pair{0, 200}, {1, 100}, {2, 288}, {3, 79}})
        m_DBGrid1->setColumnWidth(column, width);
    // The entry is looked up again in the catalogue by its key; when find gives null, nothing is
    // linked.
    connect(m_DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const PersonRow* row = m_people->catalogue().people().find(m_entries->entryAt(index.row())))
            m_people->LinkEntryToPhoto(row->Name, row->Tipo, LinkEntry::FindOrCreateByName);
    });
    // Setting the current index in showEntry or during a reload raises this signal too; m_showing
    // keeps those changes from being sent back to the register as a move.
    connect(m_DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        if (!m_showing && index.isValid())
            m_people->goToEntry(m_entries->entryAt(index.row()));
    });

    m_DBNavigator1 = new RecordNavigator(QStringLiteral("DBNavigator1"), m_DBGrid1, this);
    m_DBNavigator1->onClicked(RecordNavigator::Insert, [this] {
        // Focus goes to the name edit so the new entry's name can be typed at once.
        m_people->insertEntry();
        m_DBEdit1->setFocus();
    });
    m_DBNavigator1->onClicked(RecordNavigator::Delete, [this] {
        // The question names the entry's links: with 3 it reads "Delete record? 3 links to photos
        // will be deleted with it." An entry being inserted is asked about without a count. The
        // answer defaults to No.
        QString question = TranslateText(QStringLiteral("Delete record?"));
        // A new entry being typed has no links yet.
        if (const auto entry = m_people->currentEntry(); entry && !m_people->inserting())
            if (const qsizetype links = m_people->linkCountOfEntry(*entry); links > 0)
                question += u' ' + QString::number(links)
                    + TranslateText(QStringLiteral(" links to photos will be deleted with it."));
        if (QMessageBox::question(this, TranslateText(QStringLiteral("Telvaris Photo Manager")), question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes)
            (void)m_people->deleteCurrentEntry();
    });
    m_DBNavigator1->onClicked(RecordNavigator::Edit, [this] { m_DBEdit1->setFocus(); });
    m_DBNavigator1->onClicked(RecordNavigator::Post, [this] { m_people->postEntry(); });
    m_DBNavigator1->onClicked(RecordNavigator::Cancel, [this] { m_people->cancelEntry(); });
    m_DBNavigator1->onClicked(RecordNavigator::Refresh, [this] { m_entries->reload(); showEntry(); });

    m_DBEdit1 = new QLineEdit(this);
    m_DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    m_DBEdit1->setMaxLength(PeopleNameSize);
    // textEdited fires only for typing, not for the setText calls in showEntry, so filling the
    // edit never becomes an edit of the entry.
    connect(m_DBEdit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_people->editEntry([&](PersonRow& row) { row.Name = text; });
    });
    connect(m_DBEdit1, &QLineEdit::returnPressed, this, [this] { m_people->postEntry(); });

    m_DateTimePickerBirthday = new QDateEdit(this);
    m_DateTimePickerBirthday->setObjectName(QStringLiteral("DateTimePickerBirthday"));
    m_DateTimePickerBirthday->setCalendarPopup(true);
    // The minimum date doubles as "no birthday": the special value text replaces the minimum in
    // the display, so it shows blank.
    m_DateTimePickerBirthday->setMinimumDate(NoBirthday);
    m_DateTimePickerBirthday->setSpecialValueText(QStringLiteral(" "));
    connect(m_DateTimePickerBirthday, &QDateEdit::dateChanged, this, [this](QDate date) {
        // Returns while showEntry fills the picker or when no entry is shown, so only a user's
        // change is written.
        if (m_showing || !m_people->shownEntry())
            return;
        // Picking the minimum date clears the birthday by storing an invalid QDate. Any date is
        // posted at once, unlike the name, which waits for Post or Return.
        m_people->editEntry([&](PersonRow& row) { row.Birthday = date == NoBirthday ? QDate() : date; });
        m_people->postEntry();
    });

    m_DBImagePeople = new QLabel(this);
    m_DBImagePeople->setObjectName(QStringLiteral("DBImagePeople"));
    m_DBImagePeople->setAlignment(Qt::AlignCenter);
    m_DBImagePeople->setMinimumSize(160, 160);
    m_DBImagePeople->setFrameShape(QFrame::StyledPanel);

    auto* typeLabel = new QLabel(TranslateText(QStringLiteral("Type of new records")), this);
    typeLabel->setObjectName(QStringLiteral("LabelNewType"));
    m_EditNewType = new QLineEdit(TranslateText(QStringLiteral("People")), this);
    m_EditNewType->setObjectName(QStringLiteral("EditNewType"));
    m_EditNewType->setMaxLength(PeopleTypeSize);
    // The register gets the starting type here, since the text was given before the connection
    // below existed.
    m_people->setNewRecordType(m_EditNewType->text());
    // textChanged forwards every change, including the one changeEvent makes on a language change;
    // textEdited only records that the user typed a type of their own.
    connect(m_EditNewType, &QLineEdit::textChanged, this, [this](const QString& type) { m_people->setNewRecordType(type); });
    connect(m_EditNewType, &QLineEdit::textEdited, this, [this] { m_newTypeTyped = true; });

    auto* load = new QPushButton(TranslateText(QStringLiteral("Load image from file")), this);
    load->setObjectName(QStringLiteral("ButtonLoadImage"));
    connect(load, &QPushButton::clicked, this, &TFormPeople::ButtonLoadImageClick);
    m_takePicture = new QPushButton(TranslateText(QStringLiteral("Take a picture")), this);
    m_takePicture->setObjectName(QStringLiteral("ButtonTakePicture"));
    m_takePicture->setEnabled(false);
    connect(m_takePicture, &QPushButton::clicked, this, &TFormPeople::ButtonTakePictureClick);
    auto* import = new QPushButton(TranslateText(QStringLiteral("Import people from you e-mail client address book")), this);
    import->setObjectName(QStringLiteral("ButtonImportPeople"));
    connect(import, &QPushButton::clicked, this, &TFormPeople::ButtonImportPeopleClick);

    // Row 1, the grid, takes all spare height, and column 0 all spare width.
    auto* layout = new QGridLayout(this);
    layout->addWidget(hint, 0, 0, 1, 3);
    layout->addWidget(m_DBGrid1, 1, 0, 1, 3);
    layout->addWidget(m_DBNavigator1, 2, 0, 1, 3);
    layout->addWidget(m_DBEdit1, 3, 0, 1, 2);
    layout->addWidget(m_DateTimePickerBirthday, 3, 2);
    layout->addWidget(m_DBImagePeople, 4, 0, 5, 1);
    layout->addWidget(typeLabel, 4, 1);
    layout->addWidget(m_EditNewType, 4, 2);
    layout->addWidget(load, 5, 1, 1, 2);
    layout->addWidget(m_takePicture, 6, 1, 1, 2);
    layout->addWidget(import, 7, 1, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    resize(800, 600);

    connect(m_people.get(), &PeopleRegister::entriesChanged, this, [this] {
        // The reload can change the grid's current row. With m_showing set, that change is not
        // sent to goToEntry, and showEntry then selects the register's current entry.
        m_showing = true;
        m_entries->reload();
        m_showing = false;
        showEntry();
    });
    showEntry();
}

TFormPeople::~TFormPeople() = default;

void TFormPeople::setTakePicture(std::function<void(const QString&)> showWebcam)
{
    m_showWebcam = std::move(showWebcam);
    m_takePicture->setEnabled(bool(m_showWebcam));
}

void TFormPeople::showEntry()
{
    m_showing = true;
    const std::optional<qint64> entry = m_people->currentEntry();
    // The grid follows the register only for an entry that has a row and is not being inserted,
    // and only when that row is not already current.
    if (entry && !m_people->inserting() && m_entries->rowOf(*entry) >= 0
        && m_DBGrid1->currentIndex().row() != m_entries->rowOf(*entry))
        m_DBGrid1->setCurrentIndex(m_entries->index(m_entries->rowOf(*entry), 0));
    const PersonRow* row = m_people->shownEntry();
    const QString name = row ? row->Name : QString();
    // Set only on a difference, so text the user is typing, which already matches, keeps its
    // cursor.
    if (m_DBEdit1->text() != name)
        m_DBEdit1->setText(name);
    // No birthday, or an invalid one, is shown as the minimum date, which displays blank.
    m_DateTimePickerBirthday->setDate(row && row->Birthday.isValid() ? row->Birthday : NoBirthday);
    m_showing = false;

    // An entry being inserted has no picture yet, so the label is cleared. Otherwise
    // ShowFieldPicture decides between hiding and showing, and any other action leaves the label
    // as it is.
    const ShownPicture shown = entry && !m_people->inserting() ? ShowFieldPicture(m_people->picture(*entry))
                                                               : ShownPicture{ShownPicture::Action::Hide, {}};
    if (shown.action == ShownPicture::Action::Hide) {
        m_DBImagePeople->clear();
    } else if (shown.action == ShownPicture::Action::Show) {
        // Scaled to the label's size at this moment, keeping the aspect ratio; it is not rescaled
        // when the label later resizes.
        m_DBImagePeople->setPixmap(QPixmap::fromImage(
            shown.image.scaled(m_DBImagePeople->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void TFormPeople::LoadImageFromFile(const QString& path)
{
    m_people->storePictureFile(path);
}

void TFormPeople::ButtonLoadImageClick()
{
    // The pictures the import takes, then anything.
    QStringList all;
    // Each extension is listed lower-cased and as given, so ".JPG" adds "*.jpg *.JPG", giving "All
    // (*.jpg *.JPG ...);;* (*)".
    for (const QString& extension : Importer::acceptedExtensionList())
        all << u'*' + extension.toLower() << u'*' + extension;
    const QString filter = TranslateText(QStringLiteral("All")) + QStringLiteral(" (") + all.join(u' ') + QStringLiteral(");;* (*)");
    const QString path = QFileDialog::getOpenFileName(this, TranslateText(QStringLiteral("Load image from file")), m_pictureFolder, filter);
    if (path.isEmpty())
        return;
    // The next dialog opens in the folder of the chosen file; the folder starts empty.
    m_pictureFolder = QFileInfo(path).absolutePath();
    LoadImageFromFile(path);
}

void TFormPeople::ButtonTakePictureClick()
{
    if (!m_showWebcam)
        return;
    // A file of this user's own, not one beside the program where others could plant one.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // The process id in the name keeps two running copies apart. The file is removed first so that
    // a picture left from before is not loaded when the webcam writes none.
    const QString target = QDir(folder).filePath(QStringLiteral("telvaris-fotoTemp-%1.bmp").arg(QCoreApplication::applicationPid()));
    QFile::remove(target);
    m_showWebcam(target);
    // Loaded only when the webcam wrote the file, and removed once it is stored.
    if (QFile::exists(target)) {
        LoadImageFromFile(target);
        QFile::remove(target);
    }
}

void TFormPeople::ImportPeopleFromAddressBook(const QList<VCardContact>& contacts)
{
    // Every contact is imported with the type currently set for new records, read once per
    // contact.
    for (const VCardContact& contact : contacts)
        m_people->importContact(contact.displayName, contact.email, m_people->newRecordType());
}

void TFormPeople::ButtonImportPeopleClick()
{
    const QList<VCardContact> contacts = ContactsDialog::ChooseFromAddressBook(this, m_addressBookFolder);
    ImportPeopleFromAddressBook(contacts);
}

void TFormPeople::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_entries->languageChanged();
        // The type nobody typed is the default of the language shown.
        if (!m_newTypeTyped)
            m_EditNewType->setText(TranslateText(QStringLiteral("People")));
    }
    QWidget::changeEvent(event);
}

} // namespace telvaris
