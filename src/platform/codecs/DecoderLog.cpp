/*
 * Routes messages from libtiff and Qt's image readers into one log that an environment variable
 * switches on. routeDecoderMessages installs the handlers once. The Qt handler diverts only
 * picture-reader messages and passes the rest to the handler it replaced, or prints them itself.
 */
#include "DecoderLog.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtGlobal>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace telvaris {

namespace {

// Serialises writes so that lines from several decoding threads do not interleave.
std::mutex logMutex;

void tiffMessage(const char* module, const char* format, va_list arguments)
{
    char text[512];
    // Longer messages are cut at 511 characters.
    std::vsnprintf(text, sizeof text, format, arguments);
    logDecoderMessage(QStringLiteral("libtiff: %1%2").arg(module ? QString::fromUtf8(module) + QStringLiteral(": ") : QString(),
                                                          QString::fromUtf8(text)));
}

QtMessageHandler previousHandler = nullptr;

bool fromImageReaders(const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category.startsWith(QLatin1String("qt.gui.imageio")) || category.startsWith(QLatin1String("qt.imageformats")) || category.startsWith(QLatin1String("qt.svg"))
        || message.startsWith(QLatin1String("QTiffHandler")) || message.startsWith(QLatin1String("libpng"));
}

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Fatal messages are never diverted, so they still end the program.
    if (type != QtFatalMsg && fromImageReaders(context, message)) {
        logDecoderMessage(message);
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    // With no earlier handler, the message is formatted with qFormatLogMessage and written to the
    // standard error; a fatal one then aborts.
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void routeDecoderMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(tiffMessage);
        TIFFSetErrorHandler(tiffMessage);
        previousHandler = qInstallMessageHandler(qtMessage);
    });
}

void logDecoderMessage(const QString& message)
{
    // The variable is read on each message, so it can change while running. A file is opened,
    // appended to and closed per line, and a file that cannot be opened loses the line.
    const QString target = qEnvironmentVariable("TELVARIS_DECODER_LOG");
    if (target.isEmpty())
        return;
    const QByteArray line = message.toUtf8() + '\n';
    const std::lock_guard<std::mutex> lock(logMutex);
    if (target == u"-") {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return;
    }
    QFile file(target);
    if (file.open(QIODevice::Append))
        file.write(line);
}

} // namespace telvaris
