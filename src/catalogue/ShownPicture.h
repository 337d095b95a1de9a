#pragma once
// What a picture control shows for a picture field: the photo's reduced copy from the
// picture store, or a field's own picture. Pure apart from reading the store; any thread.

#include "CatalogueRows.h"

#include <QByteArray>
#include <QImage>

namespace telvaris {

class PictureStore;

struct ShownPicture {
    enum class Action {
        Hide, // the field holds no picture
        Show, // `image` is the picture
        Keep, // the bytes are no picture: the control keeps what it showed
    };
    Action action = Action::Keep;
    QImage image;
};

// A field whose content is the picture: a JPEG, else a metafile.
ShownPicture ShowFieldPicture(const QByteArray& fieldContent);
// The photos' Thumbnail field: its "F" stands for the store file named by the photo's UID.
ShownPicture ShowFieldPicture(const PhotoRow& photo, const PictureStore& store);

} // namespace telvaris
