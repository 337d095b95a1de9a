/*
 * Builds each of the five table layouts once, on the first call, as a function-local static set up
 * by a lambda, and returns a reference to that one object for the rest of the run; C++ makes this
 * first initialisation thread-safe, and nothing changes the layout afterwards. Each layout gives
 * its file name and version 1, then its numbering column through number() where the table has one,
 * its typed columns in the order listed, and, for photos and people, a blob column added last.
 */
#include "CatalogueLayouts.h"

namespace telvaris {

// Raise a layout's version whenever its columns change; older files then still open and
// gain the new columns at their next save.

const TableLayout<PhotoRow>& photosLayout()
{
    // The lambda runs only on the first call, so every table built from photosLayout() refers to
    // this same object, which lives until the program ends.
    static const TableLayout<PhotoRow> layout = [] {
        TableLayout<PhotoRow> l(QStringLiteral("photos.txt"), 1);
        // Ordem goes through number() rather than column(), which makes it the photos' numbering;
        // Extension and Thumbnail are marked TextValues::Repeated because their values recur
        // across many rows, as the placements' note on Group describes.
        l.number(QStringLiteral("Ordem"), &PhotoRow::Ordem)
            .column(QStringLiteral("Extension"), &PhotoRow::Extension, TextValues::Repeated)
            .column(QStringLiteral("Date"), &PhotoRow::Date)
            .column(QStringLiteral("Thumbnail"), &PhotoRow::Thumbnail, TextValues::Repeated)
            .column(QStringLiteral("Time"), &PhotoRow::Time)
            .column(QStringLiteral("NameOriginal"), &PhotoRow::NameOriginal)
            .column(QStringLiteral("Sizeinbytes"), &PhotoRow::Sizeinbytes)
            .column(QStringLiteral("SizeThumbInBytes"), &PhotoRow::SizeThumbInBytes)
            .column(QStringLiteral("Width"), &PhotoRow::Width)
            .column(QStringLiteral("Height"), &PhotoRow::Height)
            .column(QStringLiteral("ColorDepth"), &PhotoRow::ColorDepth)
            .column(QStringLiteral("ExtraInt1"), &PhotoRow::ExtraInt1)
            .column(QStringLiteral("ExtraInt2"), &PhotoRow::ExtraInt2)
            .column(QStringLiteral("UID"), &PhotoRow::UID)
            .blob(photoThumbnailColumn.toString());
        return l;
    }();
    return layout;
}

const TableLayout<PlacementRow>& placementsLayout()
{
    // Many placements share a group (a folder, an album): one QString per group.
    static const TableLayout<PlacementRow> layout = [] {
        TableLayout<PlacementRow> l(QStringLiteral("namesGroups.txt"), 1);
        // Order is the numbering column; OrderPhotos is a plain column holding the photo number
        // this placement shows.
        l.number(QStringLiteral("Order"), &PlacementRow::Order)
            .column(QStringLiteral("Name"), &PlacementRow::Name)
            .column(QStringLiteral("Group"), &PlacementRow::Group, TextValues::Repeated)
            .column(QStringLiteral("OrderPhotos"), &PlacementRow::OrderPhotos);
        return l;
    }();
    return layout;
}

const TableLayout<PhotoSentRow>& photosSentLayout()
{
    static const TableLayout<PhotoSentRow> layout = [] {
        TableLayout<PhotoSentRow> l(QStringLiteral("photosSent.txt"), 1);
        // OrdemPhoto is a plain column naming the photo that was sent; Nome and Email repeat for
        // every photo sent to the same recipient.
        l.number(QStringLiteral("Order"), &PhotoSentRow::Order)
            .column(QStringLiteral("OrdemPhoto"), &PhotoSentRow::OrdemPhoto)
            .column(QStringLiteral("Nome"), &PhotoSentRow::Nome, TextValues::Repeated)
            .column(QStringLiteral("Email"), &PhotoSentRow::Email, TextValues::Repeated)
            .column(QStringLiteral("Date"), &PhotoSentRow::Date);
        return l;
    }();
    return layout;
}

const TableLayout<PersonRow>& peopleLayout()
{
    static const TableLayout<PersonRow> layout = [] {
        TableLayout<PersonRow> l(QStringLiteral("people.txt"), 1);
        // The picture blob is added after Email under the name personPictureColumn, so the row
        // struct holds only the five typed fields.
        l.number(QStringLiteral("Order"), &PersonRow::Order)
            .column(QStringLiteral("Name"), &PersonRow::Name)
            .column(QStringLiteral("Tipo"), &PersonRow::Tipo, TextValues::Repeated)
            .column(QStringLiteral("Birthday"), &PersonRow::Birthday)
            .column(QStringLiteral("Email"), &PersonRow::Email)
            .blob(personPictureColumn.toString());
        return l;
    }();
    return layout;
}

const TableLayout<PhotoPersonRow>& photosPeopleLayout()
{
    static const TableLayout<PhotoPersonRow> layout = [] {
        TableLayout<PhotoPersonRow> l(QStringLiteral("photosPeople.txt"), 1);
        // No column here goes through number(): all four are plain columns, Order included, unlike
        // the other four layouts.
        l.column(QStringLiteral("OrderPhotos"), &PhotoPersonRow::OrderPhotos)
            .column(QStringLiteral("OrderPeople"), &PhotoPersonRow::OrderPeople)
            .column(QStringLiteral("Comments"), &PhotoPersonRow::Comments)
            .column(QStringLiteral("Order"), &PhotoPersonRow::Order);
        return l;
    }();
    return layout;
}

} // namespace telvaris
