#include "MailBase64.h"

#include <array>
#include <cstdint>

namespace telvaris {

namespace {

constexpr std::uint8_t NotADigit = 0xff;
constexpr std::uint8_t Padding = 0xfe;

constexpr std::array<std::uint8_t, 256> digitValues()
{
    std::array<std::uint8_t, 256> values{};
    for (auto& value : values)
        value = NotADigit;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[std::uint8_t(alphabet[i])] = std::uint8_t(i);
    values['='] = Padding;
    return values;
}
constexpr std::array<std::uint8_t, 256> DigitValue = digitValues();

// A digit's value already shifted to its place in a group of four; a character outside
// the alphabet sets the top bit, so that one test over the four tells a clean group.
constexpr std::uint32_t Stray = 0x80000000u;
constexpr std::array<std::uint32_t, 256> placed(int shift)
{
    std::array<std::uint32_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = DigitValue[c] >= Padding ? Stray : std::uint32_t(DigitValue[c]) << shift;
    return values;
}
constexpr std::array<std::uint32_t, 256> First = placed(18);
constexpr std::array<std::uint32_t, 256> Second = placed(12);
constexpr std::array<std::uint32_t, 256> Third = placed(6);
constexpr std::array<std::uint32_t, 256> Fourth = placed(0);

} // namespace

QByteArray DecodeMailBase64(QByteArray text)
{
    // Every byte written follows at least four characters read, and a group is read whole
    // before its bytes are written.
    auto* const start = reinterpret_cast<std::uint8_t*>(text.data());
    const std::uint8_t* in = start;
    const std::uint8_t* const end = in + text.size();
    std::uint8_t* out = start;
    std::uint32_t saved = 0;
    int digits = 0;
    while (in < end) {
        // Whole groups of four at a time while they are clean: lines of mail are.
        if (digits == 0) {
            while (end - in >= 4) {
                const std::uint32_t group = First[in[0]] | Second[in[1]] | Third[in[2]] | Fourth[in[3]];
                if (group & Stray)
                    break;
                out[0] = std::uint8_t(group >> 16);
                out[1] = std::uint8_t(group >> 8);
                out[2] = std::uint8_t(group);
                out += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        const std::uint8_t value = DigitValue[*in++];
        if (value == NotADigit)
            continue;
        if (value == Padding) {
            // The end of the data: a group of two or three digits gives its one or two
            // bytes, and nothing after the "=" counts.
            if (digits == 2)
                *out++ = std::uint8_t(saved >> 4);
            if (digits == 3) {
                *out++ = std::uint8_t(saved >> 10);
                *out++ = std::uint8_t(saved >> 2);
            }
            break;
        }
        saved = saved << 6 | value;
        if (++digits == 4) {
            out[0] = std::uint8_t(saved >> 16);
            out[1] = std::uint8_t(saved >> 8);
            out[2] = std::uint8_t(saved);
            out += 3;
            digits = 0;
        }
    }
    text.resize(out - start);
    return text;
}

} // namespace telvaris
