#include "ShownPicture.h"

#include "PictureStore.h"
#include "codecs/PictureDecoder.h"

namespace telvaris {

ShownPicture ShowFieldPicture(const QByteArray& fieldContent)
{
    if (fieldContent.isEmpty())
        return {ShownPicture::Action::Hide, {}};
    for (const char* kind : {".JPG", ".EMF", ".WMF"}) {
        const DecodedPicture picture = decodePicture({fieldContent, QString::fromLatin1(kind), {}});
        if (!picture.image.isNull())
            return {ShownPicture::Action::Show, picture.image};
    }
    return {ShownPicture::Action::Keep, {}};
}

ShownPicture ShowFieldPicture(const PhotoRow& photo, const PictureStore& store)
{
    if (photo.Thumbnail.isEmpty())
        return {ShownPicture::Action::Hide, {}};
    // A store file that is gone hides the picture, as an empty field does.
    return ShowFieldPicture(store.read(photo.UID));
}

} // namespace telvaris
