#pragma once
// The sixteen numbered parameter parameters of a service request and their form encoding.
// Plain values; any thread.

#include <QByteArray>
#include <QString>

#include <array>
#include <initializer_list>
#include <utility>

namespace telvaris {

class ServiceSlots {
public:
    static constexpr int Count = 16;

    ServiceSlots() = default;
    // ServiceSlots{{1, "LOGIN"}, {2, user}, ...}
    ServiceSlots(std::initializer_list<std::pair<int, QString>> filled)
    {
        for (const auto& [number, text] : filled)
            (*this)[number] = text;
    }

    // Numbered 1 to 16.
    QString& operator[](int number) { return m_slots[size_t(number - 1)]; }
    const QString& operator[](int number) const { return m_slots[size_t(number - 1)]; }

private:
    std::array<QString, Count> m_slots;
};

// "h1=...&h2=...": every slot that is not empty, in slot order, its text UTF-8 and
// percent-encoded so that blanks, '&', '=' and '+' arrive as they were.
QByteArray encodeServiceForm(const ServiceSlots& parameters);

} // namespace telvaris
