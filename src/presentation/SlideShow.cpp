/*
 * Turns the catalogue's search result and its placements' cursor into a slide show walk. Each
 * position is an index into the result, found from the cursor's current key, and moving changes
 * the cursor with goToKey. The file also maps each input to a response through a fixed table,
 * parses the seconds-per-slide text, builds the window title, and fills the animated mode's
 * texture ring from reduced copies around the current position.
 */
#include "SlideShow.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "PictureStore.h"
#include "ShownPicture.h"
#include "Translator.h"

#include <limits>

namespace telvaris {

SlideResponse SlideControl(SlideInput input)
{
    using Move = SlideResponse::Move;
    using Timer = SlideResponse::Timer;
    // The table of controls; keys first stop the timer, the timer's own tick does not.
    struct Row {
        SlideInput input;
        bool stopTimer, close, print, toggleStretch;
        Move move;
        bool show, animate, forward;
        Timer timerAfter;
    };
    static constexpr Row rows[] = {
        {SlideInput::TimerTick, false, false, false, false, Move::Next, true, true, true, Timer::Unchanged},
        {SlideInput::Escape, true, true, false, false, Move::None, false, false, true, Timer::Unchanged},
        {SlideInput::Previous, true, false, false, false, Move::Previous, true, true, false, Timer::Stopped},
        {SlideInput::Next, true, false, false, false, Move::Next, true, true, true, Timer::Running},
        {SlideInput::Print, true, false, true, false, Move::None, false, false, true, Timer::Unchanged},
        {SlideInput::Stretch, true, false, false, true, Move::None, false, false, true, Timer::Unchanged},
        {SlideInput::OtherCharacter, true, false, false, false, Move::Next, true, false, true, Timer::Stopped},
        {SlideInput::LeftButton, true, false, false, false, Move::Previous, true, true, false, Timer::Stopped},
        {SlideInput::RightButton, true, false, false, false, Move::Next, true, true, true, Timer::Running},
        {SlideInput::MiddleButton, true, false, false, false, Move::None, true, true, false, Timer::Stopped},
    };
    // Each input appears in exactly one row. An input missing from the table gets the default
    // response, which does nothing.
    for (const Row& row : rows)
        if (row.input == input)
            return {row.stopTimer, row.close, row.print, row.toggleStretch, row.move, row.show, row.animate, row.forward,
                    row.timerAfter};
    return {};
}

std::optional<int> SlideIntervalMs(const QString& secondsText)
{
    // A whole number, leading blanks allowed, as the original's integer conversion read it.
    bool ok = false;
    // Leading blanks are removed by trimming, but trailing blanks are rejected on the next line.
    // For example, " 5" gives 5000 while "5 " gives nothing.
    const qint64 seconds = QStringView(secondsText).trimmed().toLongLong(&ok);
    if (!ok || secondsText.endsWith(u' ') || secondsText.endsWith(u'\t'))
        return std::nullopt;
    if (seconds <= 0)
        return 0;
    constexpr qint64 longest = std::numeric_limits<int>::max();
    // The value is clamped to int's range. For example, 3000000 seconds would be 3000000000 ms, so
    // it becomes 2147483647.
    return int(std::min(seconds * 1000, longest));
}

QString SlideTitle(const QString& name, qsizetype position, qsizetype count, SlideMode mode)
{
    // The position is zero-based, so the first photo reads "PHOTO 1 of n".
    QString title = name + TranslateText(QStringLiteral("     PHOTO ")) + NumberText(position + 1, 0)
                    + TranslateText(QStringLiteral(" of ")) + NumberText(count, 0) + QStringLiteral("     (");
    if (mode == SlideMode::Classic)
        title += TranslateText(QStringLiteral("S=Stretch     "));
    return title + TranslateText(QStringLiteral("P=Print    Mouse Buttons: Left=PREVIOUS  Right=NEXT)"));
}

qsizetype SlideShow::count() const
{
    return m_catalogue.search().result().count();
}

qsizetype SlideShow::position() const
{
    if (count() == 0)
        return -1;
    const std::optional<qint64> key = m_catalogue.placements().currentKey();
    const qsizetype found = key ? m_catalogue.search().result().indexOf(qint32(*key)) : -1;
    // A cursor standing on a row outside the result counts as the first photo, so a show always
    // starts somewhere when something was found.
    return found < 0 ? 0 : found;
}

bool SlideShow::moveNext()
{
    const qsizetype at = position();
    if (at < 0 || at + 1 >= count())
        return false;
    // Moves by the next result row's order key through the placements, so the main window's cursor
    // follows the show.
    return m_catalogue.placements().goToKey(m_catalogue.search().result().at(at + 1).order);
}

bool SlideShow::movePrevious()
{
    const qsizetype at = position();
    if (at <= 0)
        return false;
    return m_catalogue.placements().goToKey(m_catalogue.search().result().at(at - 1).order);
}

const PlacementRow* SlideShow::currentPlacement() const
{
    const qsizetype at = position();
    return at < 0 ? nullptr : m_catalogue.placements().find(m_catalogue.search().result().at(at).order);
}

const PhotoRow* SlideShow::photoAt(qsizetype position) const
{
    if (position < 0 || position >= count())
        return nullptr;
    const PlacementRow* placement = m_catalogue.placements().find(m_catalogue.search().result().at(position).order);
    return placement ? m_catalogue.photoOf(*placement) : nullptr;
}

QString SlideShow::currentTitle(SlideMode mode) const
{
    const PlacementRow* placement = currentPlacement();
    return SlideTitle(placement ? placement->Name : QString(), position(), count(), mode);
}

SlidePictureRequest SlideShow::pictureRequest(qsizetype position, QSize bound) const
{
    SlidePictureRequest request;
    if (const PhotoRow* photo = photoAt(position)) {
        request.photo = *photo;
        // Fetched here, on the catalogue's thread, so that the read-ahead only decodes it.
        if (!SlideUsesReducedCopy(*photo))
            if (const PlacementRow* placement = m_catalogue.placements().find(m_catalogue.search().result().at(position).order))
                request.ownFile = EmailedPictureFile(*placement, *photo);
    }
    request.pictureStore = m_catalogue.pictureStore();
    request.bound = bound;
    return request;
}

void SlideShow::PrepareSlideTextures()
{
    // With Reach 3 this visits offsets -3 to +3; slots already filled are kept, so after a ring
    // shift only the newly emptied slot is rebuilt.
    for (int offset = -TextureRing::Reach; offset <= TextureRing::Reach; ++offset)
        if (ring().slot(offset).isEmpty())
            BuildSlotTextures(offset);
}

void SlideShow::BuildSlotTextures(int offset)
{
    const qsizetype at = position() + offset;
    const PhotoRow* photo = photoAt(at);
    // Offsets before the first or past the last photo leave their slot empty, which the animated
    // mode shows as nothing.
    if (at < 0 || at >= count())
        return;
    QImage picture;
    // A photo without a shown reduced copy still gets a blank framed square, so its slot counts as
    // filled and is not rebuilt each pass.
    if (photo) {
        const ShownPicture reduced = ShowFieldPicture(*photo, PictureStore(m_catalogue.pictureStore()));
        if (reduced.action == ShownPicture::Action::Show)
            picture = reduced.image;
    }
    TextureSlot& slot = ring().slot(offset);
    slot.small = MakeSlotTexture(picture, SmallTextureSide);
    slot.large = MakeSlotTexture(picture, LargeTextureSide);
}

void SlideShow::resetAnimation()
{
    m_turn = TurnGeometry();
}

} // namespace telvaris
