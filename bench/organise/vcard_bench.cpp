// vCard reading benchmark: address books shaped to hurt a reader that rescans a growing
// line, and a 50 MB book of ordinary cards. Prints the median read time of each.
//
//   vcard_bench           three runs each
//   vcard_bench --quick   one run each

#include "MedianTime.h"
#include "VCardReader.h"

#include <QCoreApplication>
#include <cstdio>

using namespace telvaris;
using namespace telvaris::bench;

namespace {

constexpr int ContinuationLines = 160000;

// One card whose value goes on over many physical lines, each one ending in "=".
QByteArray continuedCard(const QByteArray& head, const QByteArray& continuation)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Long Note\r\n" + head + "\r\n";
    bytes.reserve(bytes.size() + qsizetype(ContinuationLines) * (continuation.size() + 2) + 32);
    for (int i = 0; i < ContinuationLines; ++i)
        bytes += continuation + "\r\n";
    bytes += "END:VCARD\r\n";
    return bytes;
}

// Ordinary cards of versions 2.1 and 3.0, some folded, some quoted-printable, up to `size`.
QByteArray manyCards(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 512);
    for (int i = 0; bytes.size() < size - 512; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 3 == 0)
            bytes += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Concei=E7=E3o;Maria " + n
                     + ";;;\r\nEMAIL;INTERNET;PREF:maria" + n + "@example.pt\r\nTEL;CELL:+351 912 345 678\r\n"
                     "NOTE;ENCODING=QUOTED-PRINTABLE:Primeira linha=0D=0A=\r\nsegunda linha\r\nEND:VCARD\r\n";
        else
            bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Silva " + n + "\r\nN:Silva;Ana;;;\r\nEMAIL;TYPE=INTERNET:ana" + n
                     + "@example.org\r\nADR;TYPE=HOME:;;Rua das Flores 12;Lisboa;;1200-195;Portugal\r\n"
                     "NOTE:A note folded over\r\n  two lines\r\nEND:VCARD\r\n";
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = application.arguments().contains(QStringLiteral("--quick")) ? 1 : 3;
    struct Book {
        const char* what;
        QByteArray bytes;
    } books[] = {
        {"160000 soft line breaks of a quoted-printable value",
         continuedCard("NOTE;ENCODING=QUOTED-PRINTABLE:start=", "ab=")},
        {"160000 folded lines of a line without a colon", continuedCard("NOTE=", " a=")},
        {"160000 folded lines after an unclosed quote", continuedCard("NOTE;X=\"a=", " a=")},
        {"50 MB of ordinary cards", manyCards(LargestVCardFile)},
    };
    std::printf("%-56s %10s %10s %9s\n", "address book", "bytes", "contacts", "ms");
    for (const Book& book : books) {
        qsizetype contacts = 0;
        const double ms = medianMilliseconds(runs, [&] { contacts = ReadVCards(book.bytes).contacts.size(); });
        std::printf("%-56s %10lld %10lld %9.1f\n", book.what, qlonglong(book.bytes.size()), qlonglong(contacts), ms);
        std::fflush(stdout);
    }
    return 0;
}
