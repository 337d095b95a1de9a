// Building and delivering one message with the reduced copies of every photo of a home
// (the work files, the MIME message, the MX look-up and the SMTP delivery, as the e-mail
// window and `telvaris-cli email` do them), alternating with `curl --mail-rcpt` sending the
// message we delivered first, prebuilt, to the same exchanger. Prints both medians and the
// ratio of curl's time to ours. bench/mail/send_vs_curl.sh makes the photos and the peers.
//
//   email_send_bench HOME DNS_ADDRESS:PORT SMTP_PORT RECEIVED_FOLDER RUNS

#include "Catalogue.h"
#include "HomeFolder.h"
#include "PhotoMailing.h"
#include "PictureStore.h"
#include "WorkFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace telvaris;

namespace {

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: email_send_bench HOME DNS_ADDRESS:PORT SMTP_PORT RECEIVED_FOLDER RUNS\n");
        return 2;
    }
    const HomeFolder home(arguments[1]);
    DeliverySettings delivery;
    delivery.dns.server = arguments[2];
    delivery.smtpPort = arguments[3].toInt();
    const QString received = arguments[4];
    const int runs = std::max(1, arguments[5].toInt());

    Catalogue catalogue(home.dataFolder());
    if (!catalogue.OpenMainTables()) {
        std::fprintf(stderr, "failed: opening the catalogue\n");
        return 1;
    }
    catalogue.RefreshSearchData();
    const QList<qint32> placements = catalogue.search().result().orders();
    const PictureStore store(catalogue.pictureStore());
    const WorkFiles workFiles(home.emailAttachmentsFolder(), store);

    const auto ours = [&] {
        QElapsedTimer timer;
        timer.start();
        const AttachmentFiles files = CollectAttachmentFiles(catalogue, workFiles, placements, true);
        OutgoingMail mail;
        mail.senderAddress = QStringLiteral("me@test.example");
        mail.recipients = {{QStringLiteral("friend@test.example"), QStringLiteral("Friend")}};
        mail.subject = QStringLiteral("Here are some photos!");
        mail.body = QStringLiteral("About Telvaris Photo Manager...");
        for (const QString& path : files.paths)
            mail.attachments.append({path, {}});
        const QString failure = SendThroughService(mail, delivery);
        for (const QString& path : files.paths)
            QFile::remove(path);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(failure));
            std::exit(1);
        }
        return double(timer.nsecsElapsed()) / 1e9;
    };
    const auto curl = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(QStringLiteral("curl"),
                      {QStringLiteral("-s"), QStringLiteral("smtp://127.0.0.2:%1").arg(delivery.smtpPort),
                       QStringLiteral("--mail-from"), QStringLiteral("me@test.example"), QStringLiteral("--mail-rcpt"),
                       QStringLiteral("friend@test.example"), QStringLiteral("--upload-file"),
                       received + QStringLiteral("/1.eml")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "failed: curl\n");
            std::exit(1);
        }
        return double(timer.nsecsElapsed()) / 1e9;
    };

    ours(); // warms the file cache and leaves curl its message
    QFile message(received + QStringLiteral("/1.eml"));
    std::printf("message: %lld bytes, %lld photos\n", static_cast<long long>(message.size()),
                static_cast<long long>(placements.size()));
    std::vector<double> ourTimes, curlTimes;
    for (int run = 0; run < runs; ++run) {
        ourTimes.push_back(ours());
        curlTimes.push_back(curl());
    }
    const double ourMedian = median(ourTimes), curlMedian = median(curlTimes);
    std::printf("build and deliver (ours):          median %.3f s over %d runs\n", ourMedian, runs);
    std::printf("curl --mail-rcpt (prebuilt):       median %.3f s over %d runs\n", curlMedian, runs);
    std::printf("ratio curl / ours: %.2f (target at least 0.8)\n", curlMedian / ourMedian);
    return 0;
}
