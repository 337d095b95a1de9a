#pragma once
// The animated mode's state without OpenGL: the textures of the photos around the current
// one, kept in a ring of seven slots, and the turn of the prism. Plain values; the
// user-interface thread owns them.

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>

namespace telvaris {

// Tightly packed 8-bit RGB triples, top row first. Empty when it has no pixels.
struct SlideTexture {
    int width = 0;
    int height = 0;
    QByteArray rgb;
    // Tells the drawing surface that its uploaded copy is stale; new for every texture made.
    quint64 serial = 0;

    bool isEmpty() const { return rgb.isEmpty(); }
};

// The sizes of a slot's two textures.
inline constexpr int SmallTextureSide = 128;
inline constexpr int LargeTextureSide = 512;

// A `side` x `side` square, white with a one-pixel grey (128, 128, 128) border, with
// `picture` drawn into it with its proportions kept. A null picture leaves the square blank.
SlideTexture MakeSlotTexture(const QImage& picture, int side);
// `picture` scaled over the whole `side` x `side` texture (the logo tile).
SlideTexture MakeSquareTexture(const QImage& picture, int side);

struct TextureSlot {
    SlideTexture small;
    SlideTexture large;
    bool isEmpty() const { return small.isEmpty(); }
};

// Slot k holds the photo k places after (negative: before) the current one.
class TextureRing {
public:
    static constexpr int Reach = 3;

    TextureSlot& slot(int offset) { return m_slots[size_t(offset + Reach)]; }
    const TextureSlot& slot(int offset) const { return m_slots[size_t(offset + Reach)]; }
    // Forward: slot k + 1 moves into slot k and slot 3 empties; backward the other way.
    void ShiftTextureRing(bool forward);
    void clear();
    int filledSlots() const;

private:
    std::array<TextureSlot, 2 * Reach + 1> m_slots;
};

struct TurnGeometry {
    float TurnAngle = 0;   // degrees, kept within -30 to +30
    float TurnShiftX = 0;
    float TurnDepth = 3.0f;
    TextureRing ring;

    // Brings the angle back within a face, shifting the ring by the face it crossed, and
    // recomputes the shift and the depth.
    void UpdateTurnGeometry();
    // One step of a transition: 0.6 degrees, minus when forward.
    void step(bool forward);
};

// A transition turns the prism one face, 60 degrees, in this many steps of at least this long.
inline constexpr int TransitionSteps = 100;
inline constexpr int TransitionStepMs = 25;

} // namespace telvaris
