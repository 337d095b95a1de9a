// The register of people, places and events and the links of photos to it, on real table
// files in a temporary data folder.

#include "Catalogue.h"
#include "EraseTables.h"
#include "PeopleRegister.h"
#include "PictureStore.h"
#include "ShownPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace telvaris;

namespace {

// Each test gets its own temporary data folder with an images subfolder, and a Catalogue and
// PeopleRegister opened on it. reopen() drops both and reads the table files afresh, which is how
// the tests check what was really kept on disk.
class PeopleRegisterTest : public ::testing::Test {
protected:
    // A failing ASSERT here ends SetUp at once, and gtest then skips the test body, so no test
    // runs on a half-opened register.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/images")));
        reopen();
    }

    // The register is built on *catalogue, so it is reset first and never outlives the catalogue
    // it was made from. On the first call catalogue is still null and there are no tables to
    // close.
    void reopen()
    {
        people.reset();
        if (catalogue) {
            ASSERT_TRUE(catalogue->CloseTables());
        }
        catalogue = std::make_unique<Catalogue>(m_temp.path());
        ASSERT_TRUE(catalogue->OpenMainTables());
        people = std::make_unique<PeopleRegister>(*catalogue);
        ASSERT_TRUE(people->open());
    }

    // A photo with one placement; the placement becomes current.
    qint32 addPhoto(const QString& name)
    {
        PhotoRow photo;
        photo.Extension = QStringLiteral(".jpg");
        photo.NameOriginal = QStringLiteral("/p/") + name;
        // append gives the new photo's number. EXPECT is used rather than ASSERT because gtest's
        // ASSERT can only return from a void function, and this helper returns the number.
        const auto number = catalogue->photos().append(photo);
        EXPECT_TRUE(number);
        // The last field ties the placement to the photo number (the OrderPhotos that showPhoto
        // matches on). Moving the placements table onto the new key is what makes this photo the
        // current one.
        const auto order = catalogue->placements().append({0, name, QStringLiteral("/p"), qint32(*number)});
        EXPECT_TRUE(order);
        EXPECT_TRUE(catalogue->placements().goToKey(*order));
        return qint32(*number);
    }

    // Moves the placements table onto each placement of photo, which is one as addPhoto makes
    // them, and then has the register follow it, as a viewer does when the shown photo changes. If
    // no placement matches, followCurrentPhoto runs on whatever placement was current before.
    void showPhoto(qint32 photo)
    {
        for (const auto& entry : catalogue->placements().rows())
            if (entry.row.OrderPhotos == photo)
                ASSERT_TRUE(catalogue->placements().goToKey(entry.key));
        people->followCurrentPhoto();
    }

    // Reads the rows straight from the catalogue's table, in table order. The checks therefore see
    // what is stored, not what the register shows.
    QList<PersonRow> entries() const
    {
        QList<PersonRow> rows;
        for (const auto& entry : catalogue->people().rows())
            rows.append(entry.row);
        return rows;
    }
    // Same as entries(), for the table of photo-to-entry links.
    QList<PhotoPersonRow> links() const
    {
        QList<PhotoPersonRow> rows;
        for (const auto& entry : catalogue->photosPeople().rows())
            rows.append(entry.row);
        return rows;
    }
    // The names linked to `photo`, in order of linking.
    QStringList namesLinkedTo(qint32 photo) const
    {
        QStringList names;
        // link(key) is dereferenced unchecked, so each key linksOfPhoto gives must name a stored
        // link.
        for (qint64 key : people->linksOfPhoto(photo))
            names.append(people->linkedName(*people->link(key)));
        return names;
    }

    // Declared before catalogue and people. Members are destroyed in reverse order, so the folder
    // is removed only after the register and catalogue are gone.
    QTemporaryDir m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<PeopleRegister> people;
};

// ---- The link buttons ----

struct Click {
    int photo; // index into the photos made by the case
    const char* name;
    // Type written to an entry the click creates. An entry already found by that name keeps its
    // own type, as AnEntryOfAnotherTypeIsReusedByName shows.
    const char* type;
};
// One row of the parameterised test. The existing entries are appended first, then the clicks run
// in order, each on the photo its index picks. Then the people and link tables must equal the
// expected lists exactly, in table order.
struct LinkCase {
    const char* title;
    std::vector<PersonRow> existing; // register entries before the clicks
    std::vector<Click> clicks;
    // How many photos addPhoto makes, named p0.jpg, p1.jpg and so on. The click and link indices
    // point into these.
    int photos;
    std::vector<std::pair<const char*, const char*>> expectedEntries; // name, type
    std::vector<std::pair<int, const char*>> expectedLinks;            // photo index, name
};

// Adds gtest's parameter access to the shared fixture, so each LinkCase runs on a fresh folder.
class LinkButtonTest : public PeopleRegisterTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkButtonTest, MakesOneEntryByNameAndOneLinkPerPhoto)
{
    const LinkCase& c = GetParam();
    for (const PersonRow& row : c.existing)
        ASSERT_TRUE(people->appendEntry(row));
    std::vector<qint32> photos;
    for (int i = 0; i < c.photos; ++i)
        photos.push_back(addPhoto(QStringLiteral("p%1.jpg").arg(i)));
    for (const Click& click : c.clicks) {
        showPhoto(photos[size_t(click.photo)]);
        // FindOrCreateByName looks the name up exactly. It makes an entry of the given type only
        // when none has that name, and it links only if the shown photo lacks a link to that
        // entry.
        EXPECT_TRUE(people->LinkEntryToPhoto(QString::fromUtf8(click.name), QString::fromUtf8(click.type),
                                             LinkEntry::FindOrCreateByName));
    }

    // Compared as ordered lists of pairs, so entries must also appear in the order they were made.
    QList<std::pair<QString, QString>> madeEntries;
    for (const PersonRow& row : entries())
        madeEntries.append({row.Name, row.Tipo});
    QList<std::pair<QString, QString>> expectedEntries;
    for (const auto& [name, type] : c.expectedEntries)
        expectedEntries.append({QString::fromUtf8(name), QString::fromUtf8(type)});
    EXPECT_EQ(madeEntries, expectedEntries);

    QList<std::pair<qint32, QString>> madeLinks;
    for (const PhotoPersonRow& row : links()) {
        madeLinks.append({row.OrderPhotos, people->linkedName(row)});
        EXPECT_EQ(row.Order, row.OrderPeople) << "the search reads the entry number from Order";
    }
    QList<std::pair<qint32, QString>> expectedLinks;
    for (const auto& [photo, name] : c.expectedLinks)
        expectedLinks.append({photos[size_t(photo)], QString::fromUtf8(name)});
    EXPECT_EQ(madeLinks, expectedLinks);
}

// Trace of NamesCompareExactly: the register holds good of type People. Clicking Good of type
// Quality finds no exact match, so a second entry, Good/Quality, is made and the photo links to
// it. The name lambda uses each title, which must hold only letters, digits and underscores for
// gtest.
INSTANTIATE_TEST_SUITE_P(
    Rules, LinkButtonTest,
    ::testing::Values(
        LinkCase{"GoodTwiceOnOnePhotoLeavesOneLink", {}, {{0, "Good", "Quality"}, {0, "Good", "Quality"}}, 1,
                 {{"Good", "Quality"}}, {{0, "Good"}}},
        LinkCase{"GoodOnTwoPhotosMakesOneEntryAndTwoLinks", {}, {{0, "Good", "Quality"}, {1, "Good", "Quality"}}, 2,
                 {{"Good", "Quality"}}, {{0, "Good"}, {1, "Good"}}},
        LinkCase{"AnEntryOfAnotherTypeIsReusedByName", {PersonRow{0, "Good", "People", {}, {}}},
                 {{0, "Good", "Quality"}}, 1, {{"Good", "People"}}, {{0, "Good"}}},
        LinkCase{"NamesCompareExactly", {PersonRow{0, "good", "People", {}, {}}}, {{0, "Good", "Quality"}}, 1,
                 {{"good", "People"}, {"Good", "Quality"}}, {{0, "Good"}}},
        LinkCase{"SeveralEntriesOnOnePhoto", {}, {{0, "Mum", "People"}, {0, "Wedding", "Event"}, {0, "Mum", "People"}},
                 1, {{"Mum", "People"}, {"Wedding", "Event"}}, {{0, "Mum"}, {0, "Wedding"}}},
        LinkCase{"PortugueseCaptionsMakePortugueseEntries", {}, {{0, "Mãe", "Pessoas"}}, 1, {{"Mãe", "Pessoas"}},
                 {{0, "Mãe"}}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(PeopleRegisterTest, WithoutAPhotoNothingIsLinked)
{
    // No photo was added, so there is no current photo. The click must fail and write no link.
    EXPECT_FALSE(people->LinkEntryToPhoto(QStringLiteral("Good"), QStringLiteral("Quality"), LinkEntry::FindOrCreateByName));
    EXPECT_TRUE(links().isEmpty());
}

TEST_F(PeopleRegisterTest, AnEntryThatCannotBeMadeDoesNotLinkTheCurrentEntryInstead)
{
    const qint32 photo = addPhoto(QStringLiteral("a.jpg"));
    ASSERT_TRUE(people->appendEntry(PersonRow{0, "Ana", "People", {}, {}}));
    // From here every post to the people table fails, as on a full disk. The entry Good cannot be
    // made, and the register must not link Ana, the entry it stands on, in its place.
    catalogue->people().hooks().beforePost = [](PersonRow&, PostKind) {
        return Status::error(Status::Code::Failed, QStringLiteral("full disk"));
    };
    people->followCurrentPhoto();
    EXPECT_FALSE(people->LinkEntryToPhoto(QStringLiteral("Good"), QStringLiteral("Quality"), LinkEntry::FindOrCreateByName));
    EXPECT_TRUE(people->linksOfPhoto(photo).isEmpty());
}

TEST_F(PeopleRegisterTest, ALinkIsMadeAgainAfterTheTablesAreReadAgainOnlyOnce)
{
    const qint32 photo = addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    ASSERT_TRUE(people->LinkEntryToPhoto(QStringLiteral("Dad"), QStringLiteral("People"), LinkEntry::FindOrCreateByName));
    // Both tables are written and read back. The second click on Dad must still find the stored
    // entry and link, and make no copies of either.
    ASSERT_TRUE(catalogue->photosPeople().saveAndReopen());
    ASSERT_TRUE(catalogue->people().saveAndReopen());
    EXPECT_TRUE(people->LinkEntryToPhoto(QStringLiteral("Dad"), QStringLiteral("People"), LinkEntry::FindOrCreateByName));
    EXPECT_EQ(namesLinkedTo(photo), QStringList{QStringLiteral("Dad")});
    EXPECT_EQ(entries().size(), 1);

    // A new catalogue and register. Adding b.jpg makes b current, so showPhoto has to move back to
    // a before the links are counted.
    reopen();
    addPhoto(QStringLiteral("b.jpg"));
    showPhoto(photo);
    EXPECT_EQ(people->shownLinks().size(), 1) << "links are kept in photosPeople.txt";
    EXPECT_TRUE(people->LinkEntryToPhoto(QStringLiteral("Dad"), QStringLiteral("People"), LinkEntry::FindOrCreateByName));
    EXPECT_EQ(links().size(), 1);
}

// ---- The register's rules ----

TEST_F(PeopleRegisterTest, JoinSelectedToPhotoPostsThePendingEditFirst)
{
    const qint32 photo = addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    ASSERT_TRUE(people->appendEntry(PersonRow{0, "Ana", "People", {}, {}}));
    // editEntry leaves an unposted change on the current entry. JoinSelectedToPhoto must post it
    // first, so the link names Ana Maria and editing is over afterwards.
    people->editEntry([](PersonRow& row) { row.Name = QStringLiteral("Ana Maria"); });
    ASSERT_TRUE(people->editing());

    ASSERT_TRUE(people->JoinSelectedToPhoto());
    EXPECT_FALSE(people->editing());
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries().first().Name, QStringLiteral("Ana Maria"));
    EXPECT_EQ(namesLinkedTo(photo), QStringList{QStringLiteral("Ana Maria")});
}

TEST_F(PeopleRegisterTest, JoinSelectedToPhotoPostsANewEntryWithTheTypeOfNewRecords)
{
    const qint32 photo = addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    // The type given to rows that insertEntry starts. The new row is posted by JoinSelectedToPhoto
    // before it is linked.
    people->setNewRecordType(QStringLiteral("Places"));
    people->insertEntry();
    people->editEntry([](PersonRow& row) { row.Name = QStringLiteral("Lisbon"); });
    ASSERT_TRUE(people->JoinSelectedToPhoto());
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries().first().Tipo, QStringLiteral("Places"));
    EXPECT_EQ(namesLinkedTo(photo), QStringList{QStringLiteral("Lisbon")});
}

TEST_F(PeopleRegisterTest, ANameAnotherEntryHasIsRefusedAndTheRegisterMovesThere)
{
    const qint64 ana = *people->appendEntry(PersonRow{0, "Ana", "People", {}, {}});
    const qint64 rui = *people->appendEntry(PersonRow{0, "Rui", "People", {}, {}});
    // appendEntry leaves the register on the entry it appended.
    ASSERT_EQ(people->currentEntry(), rui);

    people->editEntry([](PersonRow& row) { row.Name = QStringLiteral("Ana"); });
    // Renaming Rui to Ana clashes with another entry. The post is refused, the stored row keeps
    // Rui, and the register moves to Ana's entry.
    EXPECT_FALSE(people->postEntry());
    EXPECT_EQ(people->currentEntry(), ana);
    EXPECT_EQ(catalogue->people().find(rui)->Name, QStringLiteral("Rui"));

    // A new row named like an existing entry is refused the same way: the register moves to Rui
    // and the table still holds two entries.
    people->insertEntry();
    people->editEntry([](PersonRow& row) { row.Name = QStringLiteral("Rui"); });
    EXPECT_FALSE(people->postEntry());
    EXPECT_EQ(people->currentEntry(), rui);
    EXPECT_EQ(entries().size(), 2);
}

TEST_F(PeopleRegisterTest, ValuesAreCutToOneLineOfTheirColumn)
{
    struct Case {
        QString name;
        QString expected;
    };
    // Traced cases: a value keeps its first line only, trimmed, so "  Rui \r\nSilva" gives Rui.
    // U+2028 also counts as a line break. 300 characters are cut to 255. The two-unit character
    // that would straddle the cut is dropped whole, leaving the 254 y.
    const QString longName = QString(300, u'x');
    QString surrogateAtTheCut = QString(254, u'y') + QString::fromUtf8("\xF0\x9F\x98\x80"); // an emoji across 255
    const Case cases[] = {
        {QStringLiteral("Ana\nMaria"), QStringLiteral("Ana")},
        {QStringLiteral("  Rui \r\nSilva"), QStringLiteral("Rui")},
        {QStringLiteral("Eva\u2028Lopes"), QStringLiteral("Eva")},
        {longName, QString(255, u'x')},
        {surrogateAtTheCut, QString(254, u'y')},
    };
    for (const Case& c : cases) {
        // The type of 50 and the address of 130 characters are both longer than their columns, so
        // each must come back cut exactly to PeopleTypeSize and PeopleEmailSize.
        const auto number = people->appendEntry(PersonRow{0, c.name, QString(50, u't'), {}, QString(130, u'e')});
        // Only the first 20 characters go into the failure message, so the 300-character name does
        // not flood the output.
        ASSERT_TRUE(number) << c.name.left(20).toStdString();
        const PersonRow* row = catalogue->people().find(*number);
        EXPECT_EQ(row->Name, c.expected);
        EXPECT_EQ(row->Tipo.size(), PeopleTypeSize);
        EXPECT_EQ(row->Email.size(), PeopleEmailSize);
    }
}

// An address book imported again, or one that knows more than the register: an entry of
// the contact's very name gets the address it lacks and keeps everything else.
TEST_F(PeopleRegisterTest, AContactFillsTheMissingAddressOfTheEntryWithItsName)
{
    const QString longName = QString(255, u'x');
    // Ana has no address, Rui already has one, the long name fills its column exactly, and Eva has
    // none.
    for (const PersonRow& row : {PersonRow{0, "Ana", "Family", {}, {}}, PersonRow{0, "Rui", "People", {}, "rui@old.pt"},
                                 PersonRow{0, longName, "People", {}, {}}, PersonRow{0, "Eva", "People", {}, {}}})
        ASSERT_TRUE(people->appendEntry(row));
    struct Case {
        QString name;
        QString email;
        ContactImport outcome;
    } cases[] = {
        {QStringLiteral("Ana"), QStringLiteral("ana@x.pt"), ContactImport::AddressFilled},
        {QStringLiteral("Ana"), QStringLiteral("other@x.pt"), ContactImport::Present},
        {QStringLiteral("Rui"), QStringLiteral("rui@new.pt"), ContactImport::Present},
        // Names that are Eva's or the long one's only once cut are someone else's.
        {longName + QStringLiteral("yz"), QStringLiteral("long@x.pt"), ContactImport::Present},
        {QStringLiteral("Eva\nLopes"), QStringLiteral("lopes@x.pt"), ContactImport::Present},
        {QStringLiteral("Eva"), QString(121, u'e'), ContactImport::Present},
        {QStringLiteral("Eva"), QString(), ContactImport::Present},
        {QStringLiteral(" Nova "), QStringLiteral("nova@x.pt"), ContactImport::Added},
    };
    for (const Case& c : cases)
        EXPECT_EQ(people->importContact(c.name, c.email, QStringLiteral("Phone")), c.outcome) << c.name.left(20).toStdString();

    QStringList rows;
    for (const PersonRow& row : entries())
        rows.append(row.Name.left(20) + u'|' + row.Tipo + u'|' + row.Email);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Ana|Family|ana@x.pt"), QStringLiteral("Rui|People|rui@old.pt"),
                                 QString(20, u'x') + QStringLiteral("|People|"), QStringLiteral("Eva|People|"),
                                 QStringLiteral("Nova|Phone|nova@x.pt")}));

    // Filled in for good: the tables read again keep it.
    reopen();
    // The filled address must survive reopening. findByName is dereferenced, so Ana must still be
    // found.
    EXPECT_EQ(catalogue->people().find(*people->findByName(QStringLiteral("Ana")))->Email, QStringLiteral("ana@x.pt"));
}

TEST_F(PeopleRegisterTest, EveryPostedEntryIsAnnouncedForTheSearchList)
{
    QStringList announced;
    // entryPosted fires for an entry a link click creates as well as for one appended directly.
    // PeopleSearchText gives the type upper-cased, " - ", then the name. The é in Lugar-é stays as
    // written, as the expected text shows.
    QObject::connect(people.get(), &PeopleRegister::entryPosted,
                     [&](const PersonRow& row) { announced.append(PeopleSearchText(row)); });
    addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    people->LinkEntryToPhoto(QStringLiteral("Very Good"), QStringLiteral("Quality"), LinkEntry::FindOrCreateByName);
    people->appendEntry(PersonRow{0, "Sintra", "Lugar-é", {}, {}});
    EXPECT_EQ(announced, (QStringList{QStringLiteral("QUALITY - Very Good"), QStringLiteral("LUGAR-é - Sintra")}));
}

// ---- The links of the photo shown ----

TEST_F(PeopleRegisterTest, TheLinksShownFollowTheCurrentPhoto)
{
    const qint32 first = addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    people->LinkEntryToPhoto(QStringLiteral("Me"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    const qint32 second = addPhoto(QStringLiteral("b.jpg"));
    people->followCurrentPhoto();
    // After following, the register reports the new photo as shown, and it has no links yet.
    EXPECT_EQ(people->shownPhoto(), second);
    EXPECT_TRUE(people->shownLinks().isEmpty());
    people->LinkEntryToPhoto(QStringLiteral("Son"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    people->LinkEntryToPhoto(QStringLiteral("Me"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    // Links come back in the order they were made on this photo, not in the order the entries were
    // made.
    EXPECT_EQ(namesLinkedTo(second), (QStringList{QStringLiteral("Son"), QStringLiteral("Me")}));

    showPhoto(first);
    EXPECT_EQ(people->shownLinks().size(), 1);
    // After showing the first photo, the register stands on that photo's only link.
    ASSERT_TRUE(people->currentLink());
    EXPECT_EQ(people->linkedName(*people->link(*people->currentLink())), QStringLiteral("Me"));

    // Linking again stands the list on the link the photo has.
    showPhoto(second);
    // Son is already linked to the second photo. The click returns that link's key and moves the
    // current link there, which is first in the list because Son was linked first.
    const auto again = people->LinkEntryToPhoto(QStringLiteral("Son"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    EXPECT_EQ(people->currentLink(), again);
    EXPECT_EQ(again, people->shownLinks().first());
}

TEST_F(PeopleRegisterTest, ALinkIsDeletedAtOnceAndItsCommentKeptOnOneLine)
{
    const qint32 photo = addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    const qint64 mum = *people->LinkEntryToPhoto(QStringLiteral("Mum"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    const qint64 dad = *people->LinkEntryToPhoto(QStringLiteral("Dad"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    // Only the first line of the comment is kept.
    ASSERT_TRUE(people->setLinkComments(dad, QStringLiteral("on the left\nsecond line")));
    EXPECT_EQ(people->link(dad)->Comments, QStringLiteral("on the left"));
    // The link is removed with no confirmation. The entry Mum stays in the register.
    ASSERT_TRUE(people->removeLink(mum));
    EXPECT_EQ(namesLinkedTo(photo), QStringList{QStringLiteral("Dad")});
    EXPECT_EQ(entries().size(), 2) << "the entry stays in the register";
}

TEST_F(PeopleRegisterTest, DeletingAnEntryDeletesItsLinksAndOnlyThose)
{
    const qint32 first = addPhoto(QStringLiteral("a.jpg"));
    // No followCurrentPhoto is called. Each link goes to the photo the placements table stands on
    // at the click, so Santa Claus ends up on both photos.
    people->LinkEntryToPhoto(QStringLiteral("Santa Claus"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    people->LinkEntryToPhoto(QStringLiteral("Rudolph"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    const qint32 second = addPhoto(QStringLiteral("b.jpg"));
    people->LinkEntryToPhoto(QStringLiteral("Santa Claus"), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    const qint64 santa = *people->findByName(QStringLiteral("Santa Claus"));
    EXPECT_EQ(people->linkCountOfEntry(santa), 2);
    EXPECT_EQ(people->linkCountOfEntry(*people->findByName(QStringLiteral("Rudolph"))), 1);

    ASSERT_TRUE(people->goToEntry(santa));
    // Deleting Santa Claus removes his two links and leaves Rudolph's link to the first photo.
    ASSERT_TRUE(people->deleteCurrentEntry());
    EXPECT_EQ(people->linkCountOfEntry(santa), 0);
    EXPECT_EQ(namesLinkedTo(first), QStringList{QStringLiteral("Rudolph")});
    EXPECT_TRUE(people->linksOfPhoto(second).isEmpty());
    EXPECT_EQ(links().size(), 1);
    // Saved and read again, no link names the deleted entry.
    ASSERT_TRUE(catalogue->SaveChangedTables());
    reopen();
    EXPECT_EQ(links().size(), 1);
    EXPECT_EQ(entries().size(), 1);
}

TEST_F(PeopleRegisterTest, ErasingThePeopleDataEmptiesBothTablesWhileTheRegisterIsLive)
{
    int linksChanged = 0;
    int entriesChanged = 0;
    QObject::connect(people.get(), &PeopleRegister::linksChanged, [&] { ++linksChanged; });
    QObject::connect(people.get(), &PeopleRegister::entriesChanged, [&] { ++entriesChanged; });
    const qint32 photo = addPhoto(QStringLiteral("a.jpg"));
    people->followCurrentPhoto();
    for (const char* name : {"Me", "Mum", "Dad"})
        people->LinkEntryToPhoto(QString::fromUtf8(name), QStringLiteral("People"), LinkEntry::FindOrCreateByName);
    // Lets any signal waiting in the event queue from the set-up arrive now. The counters are then
    // zeroed and count only what the erase causes.
    QCoreApplication::processEvents();
    linksChanged = entriesChanged = 0;

    // Button29Click erases the people and link tables while the register is open on them. It must
    // also clear the shown links and the current link and entry.
    ASSERT_TRUE(Button29Click(*catalogue));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(links().isEmpty());
    EXPECT_TRUE(people->shownLinks().isEmpty());
    EXPECT_FALSE(people->currentLink());
    EXPECT_FALSE(people->currentEntry());
    QCoreApplication::processEvents();
    // One signal each for the whole erase, not one per deleted row.
    EXPECT_EQ(linksChanged, 1) << "the windows read the emptied tables once";
    EXPECT_EQ(entriesChanged, 1);

    // The register works on: a click makes the entry again.
    EXPECT_TRUE(people->LinkEntryToPhoto(QStringLiteral("Mum"), QStringLiteral("People"), LinkEntry::FindOrCreateByName));
    EXPECT_EQ(namesLinkedTo(photo), QStringList{QStringLiteral("Mum")});
    EXPECT_EQ(entries().size(), 1);
}

// ---- Pictures ----

QByteArray pngBytes(QSize size)
{
    // A solid red image of the given size, encoded as PNG into memory through a QBuffer.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(PeopleRegisterTest, APictureIsStoredReducedAndAnUnreadableOneAsThePlaceholder)
{
    const qint64 ana = *people->appendEntry(PersonRow{0, "Ana", "People", {}, {}});
    // The picture goes to the current entry, which is Ana right after her append. 1600 by 1200
    // comes back as 640 by 480, keeping its 4:3 shape.
    people->storePicture(pngBytes({1600, 1200}), QStringLiteral(".png"));
    ShownPicture shown = ShowFieldPicture(people->picture(ana));
    ASSERT_EQ(shown.action, ShownPicture::Action::Show);
    EXPECT_EQ(shown.image.size(), QSize(640, 480));

    const qint64 rui = *people->appendEntry(PersonRow{0, "Rui", "People", {}, {}});
    // Bytes that are no picture are stored, and showing them gives an image of the placeholder's
    // size.
    people->storePicture(QByteArray("not a picture"), QStringLiteral(".jpg"));
    shown = ShowFieldPicture(people->picture(rui));
    ASSERT_EQ(shown.action, ShownPicture::Action::Show);
    EXPECT_EQ(shown.image.size(), PlaceholderPicture().size());

    // A new entry is posted to hold its picture, and both pictures are saved.
    people->insertEntry();
    people->editEntry([](PersonRow& row) { row.Name = QStringLiteral("Eva"); });
    // Eva is still being edited, not posted. storePicture posts her first, so editing is over
    // afterwards.
    people->storePicture(pngBytes({20, 10}), QStringLiteral(".png"));
    EXPECT_FALSE(people->editing());
    // After the tables are read again, Ana's and Eva's pictures are still there.
    reopen();
    EXPECT_FALSE(people->picture(ana).isEmpty());
    EXPECT_FALSE(people->picture(*people->findByName(QStringLiteral("Eva"))).isEmpty());
}

} // namespace
