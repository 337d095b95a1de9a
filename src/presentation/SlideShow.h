#pragma once
// The slide show's logic: where the show stands in the search result (the placements'
// cursor, which the main window follows), what each key and mouse button does, the window
// title, the seconds between slides, and the turning prism of the animated mode with its
// ring of textures. No widgets; user-interface thread only.

#include "SlidePicture.h"
#include "SlideTextures.h"

#include <QString>

#include <optional>

namespace telvaris {

class Catalogue;

enum class SlideMode { Classic, Animated };

// What reaches the window: a tick of its timer, a key or a mouse button.
enum class SlideInput {
    TimerTick,
    Escape,
    Previous,       // PageUp, Left, Up
    Next,           // PageDown, Right, Down
    Print,          // the character P or p
    Stretch,        // the character S or s
    OtherCharacter, // any other character
    LeftButton,
    RightButton,
    MiddleButton,
};

// What the window does about it, in this order: stop the timer, close, print, toggle the
// stretching, move, show the row (unless a forward move ran past the last), set the timer.
struct SlideResponse {
    enum class Move { None, Previous, Next };
    enum class Timer {
        Unchanged, // as ShowSlide left it
        Stopped,
        Running,
    };
    bool stopTimer = false;
    bool close = false;
    bool print = false;
    bool toggleStretch = false;
    Move move = Move::None;
    bool show = false;
    bool animate = false;
    bool forward = true;
    Timer timerAfter = Timer::Unchanged;

    bool operator==(const SlideResponse&) const = default;
};

SlideResponse SlideControl(SlideInput input);

// The milliseconds between slides for the "seconds per slide" text; nothing when the text is
// not a whole number. 0 (or less) stands for a show that never advances by itself.
std::optional<int> SlideIntervalMs(const QString& secondsText);

// The window title: the name, the position among the photos found, and the key help.
QString SlideTitle(const QString& name, qsizetype position, qsizetype count, SlideMode mode);

class SlideShow {
public:
    explicit SlideShow(Catalogue& catalogue) : m_catalogue(catalogue) {}

    Catalogue& catalogue() { return m_catalogue; }

    // ---- The walk over the search result ----

    qsizetype count() const;
    // Position of the current row in the result; the first photo when the cursor stands on
    // none, -1 when nothing was found.
    qsizetype position() const;
    // Moves the placements' cursor, and so the main window, one photo on. False, and no move,
    // past either end.
    bool moveNext();
    bool movePrevious();
    // The current row's placement and photo; null when nothing was found.
    const PlacementRow* currentPlacement() const;
    const PhotoRow* photoAt(qsizetype position) const;
    QString currentTitle(SlideMode mode) const;

    // The request that loads the photo at `position` to fit `bound`.
    SlidePictureRequest pictureRequest(qsizetype position, QSize bound) const;

    // ---- The animated mode ----

    TurnGeometry& turn() { return m_turn; }
    TextureRing& ring() { return m_turn.ring; }
    // Builds every empty slot of the ring from the reduced copies of the photos around the
    // current one; slots out of the result stay empty.
    void PrepareSlideTextures();
    void BuildSlotTextures(int offset);
    // A new start: every texture released, the prism at rest.
    void resetAnimation();

private:
    Catalogue& m_catalogue;
    TurnGeometry m_turn;
};

} // namespace telvaris
