#pragma once
// The request parameters as the page builder reads them: "name=value" texts decoded from a
// query string or a posted form, and the 49 numbered slots h1 to h49 filled from them.
// Pure functions; any thread.

#include <QString>
#include <QStringList>

#include <array>
#include <string_view>

namespace telvaris {

// Splits `encoded` ("a=1&b=2") at every '&' and URL-decodes each part ('+' is a space,
// %XX a byte; a broken escape stays as it is). Empty parts are kept, since they count
// towards the parameters the slots look at. Bytes that are not UTF-8 become U+FFFD.
QStringList decodeParameters(std::string_view encoded);

// The slots h1 to h49; slot 0 is unused.
class ParameterSlots {
public:
    static constexpr int Count = 49;

    // Only the first 49 parameters are looked at; a later hN overwrites an earlier one.
    static ParameterSlots fill(const QStringList& parameters);

    QString& operator[](int number) { return m_slots[size_t(number)]; }
    const QString& operator[](int number) const { return m_slots[size_t(number)]; }

private:
    std::array<QString, Count + 1> m_slots;
};

// The number between the 'h' and the first '=' of a parameter: characters that are not
// digits or signs are skipped, then an optional sign and the digits that follow form the
// number; none reads as 0. Large numbers are capped, never overflow.
int slotNumberOf(QStringView nameAfterH);

} // namespace telvaris
