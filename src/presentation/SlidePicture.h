#pragma once
// The picture a slide shows: the reduced copy of a photo that fits within it, else the
// photo's own file (through the document that holds it), decoded no larger than the screen
// needs; and the read-ahead that decodes the next slides on a worker thread while one is
// shown. LoadSlidePicture is pure and runs on any thread; a SlideReadAhead belongs to the
// thread that made it.

#include "CatalogueRows.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace telvaris {

struct SlidePictureRequest {
    PhotoRow photo;
    QString pictureStore; // the folder of the reduced copies
    QSize bound;          // the picture is made to fit within it, never enlarged; empty: full size
    // The photo's own picture when its original is no file on disk (an e-mail attachment
    // fetched again by EmailedPictureFile); empty: none, and the reduced copy stands in.
    QString ownFile;
};

// The full picture of an e-mailed photo, fetched again from its message into a work file;
// empty when the message or its attachment is gone. Blocks; the thread that owns the
// catalogue. The program sets the fetcher; without one such photos show their reduced copy.
using EmailedPictureFetcher = std::function<QString(const PlacementRow& placement, const PhotoRow& photo)>;
void SetEmailedPictureFetcher(EmailedPictureFetcher fetcher);
QString EmailedPictureFile(const PlacementRow& placement, const PhotoRow& photo);

struct SlidePicture {
    enum class Source {
        ReducedCopy, // the photo fits within the reduced copy, or its own file is gone
        OwnFile,
        Placeholder, // neither its own file nor its reduced copy gives a picture
    };
    QImage image;
    Source source = Source::Placeholder;
};

// Whether a slide takes the reduced copy: the photo's width and height both fit within it.
bool SlideUsesReducedCopy(const PhotoRow& photo);

// Never fails: what cannot be read or decoded falls back to the reduced copy, then to the
// placeholder picture. A picture inside a presentation document is cut from the document; a
// picture of a received e-mail is read from the request's own file.
SlidePicture LoadSlidePicture(const SlidePictureRequest& request);

class SlideReadAhead {
public:
    SlideReadAhead();
    ~SlideReadAhead();
    SlideReadAhead(const SlideReadAhead&) = delete;
    SlideReadAhead& operator=(const SlideReadAhead&) = delete;

    // The slide's picture: taken from what was read ahead (waiting for it when its decoding
    // is under way), else loaded now on the calling thread.
    SlidePicture take(const SlidePictureRequest& request);
    // Starts decoding the slide on the worker unless it is already read or under way.
    void prefetch(const SlidePictureRequest& request);
    // Forgets every picture but those of `photos`; work not yet begun for the others is
    // dropped.
    void keepOnly(const QList<qint32>& photos);
    void clear() { keepOnly({}); }
    // Pictures held or under way.
    qsizetype size() const { return m_entries.size(); }
    // Whether the slide is held or under way for that bound.
    bool holds(const SlidePictureRequest& request) const;

private:
    struct Entry {
        PhotoRow photo; // an edited photo is read again
        QSize bound;
        std::shared_future<SlidePicture> picture;
        std::shared_ptr<std::atomic<bool>> dropped;
    };
    QThreadPool m_pool;
    QHash<qint32, Entry> m_entries; // by photo number
};

} // namespace telvaris
