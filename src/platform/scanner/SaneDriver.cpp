/*
 * Wraps SANE's C calls behind ScannerDriver: init preloads the thread unwinder once and starts
 * SANE, devices lists what SANE reports, and open keeps one handle that the option, start, read
 * and cancel calls all use. The destructor closes that handle before it ends SANE. Every SANE
 * status passes through resultOf, so GOOD, CANCELLED, EOF and NO_DOCS keep codes of their own and
 * anything else becomes Failed with SANE's text. Options are looked up by name on each call and
 * touched only when active and settable; choices reads modes, sources and resolutions, and apply
 * sets the source, then the mode, then the resolution.
 */
#include "SaneDriver.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace telvaris {

namespace {

// Runs in a throwaway thread that exits at once, so the thread exit that loads the unwinder
// happens here and not in a backend's reader thread.
void* endThisThread(void*)
{
    pthread_exit(nullptr);
}

// A thread's first exit loads the C library's unwinder while holding the dynamic loader's
// lock. Backends end their reader threads by asynchronous cancellation, which can strike
// right then and leave that lock taken for good, so every later dlclose or thread start
// hangs. One thread ended here first loads the unwinder once and for all.
void loadThreadUnwinder()
{
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        pthread_t thread;
        // If the thread cannot be created, the unwinder is not preloaded; call_once still counts
        // as done, so it is never tried again.
        if (pthread_create(&thread, nullptr, endThisThread, nullptr) == 0)
            pthread_join(thread, nullptr);
    });
}

ScannerResult resultOf(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_GOOD:
        return {};
    case SANE_STATUS_CANCELLED:
        return {ScannerResult::Code::Cancelled, {}};
    case SANE_STATUS_EOF:
        return {ScannerResult::Code::EndOfFrame, {}};
    case SANE_STATUS_NO_DOCS:
        // NO_DOCS keeps SANE's message so it can be shown, while cancel and end of frame need
        // none.
        return {ScannerResult::Code::NoDocuments, QString::fromUtf8(sane_strstatus(status))};
    default:
        return ScannerResult::failed(QString::fromUtf8(sane_strstatus(status)));
    }
}

ScanFrame frameOf(const SANE_Parameters& parameters)
{
    ScanFrame frame;
    // Only the five SANE frame formats are mapped; any other value leaves the default Gray.
    switch (parameters.format) {
    case SANE_FRAME_GRAY: frame.format = ScanFrame::Format::Gray; break;
    case SANE_FRAME_RGB: frame.format = ScanFrame::Format::Rgb; break;
    case SANE_FRAME_RED: frame.format = ScanFrame::Format::Red; break;
    case SANE_FRAME_GREEN: frame.format = ScanFrame::Format::Green; break;
    case SANE_FRAME_BLUE: frame.format = ScanFrame::Format::Blue; break;
    }
    frame.lastFrame = parameters.last_frame;
    frame.bytesPerLine = parameters.bytes_per_line;
    frame.pixelsPerLine = parameters.pixels_per_line;
    // Stays -1 when the backend does not know the height yet, as ScanFrame expects.
    frame.lines = parameters.lines;
    frame.depth = parameters.depth;
    return frame;
}

int numberOf(const SANE_Option_Descriptor& option, SANE_Word word)
{
    // Fixed-point words are rounded to the nearest whole number, e.g. 299.6 gives int(300.1) =
    // 300; INT words pass through unchanged.
    return option.type == SANE_TYPE_FIXED ? int(SANE_UNFIX(word) + 0.5) : int(word);
}

bool settable(const SANE_Option_Descriptor* option)
{
    // A null descriptor, an inactive option, or one the software cannot set all count as not
    // settable.
    return option && SANE_OPTION_IS_ACTIVE(option->cap) && SANE_OPTION_IS_SETTABLE(option->cap);
}

} // namespace

QString ScannerDevice::label() const
{
    const QString description = QStringList{vendor, model}.join(u' ').trimmed();
    // E.g. vendor "V", model "M" and name "dev" give "V M (dev)"; with vendor and model both
    // empty, the bare device name is shown.
    return description.isEmpty() ? name : description + QStringLiteral(" (") + name + u')';
}

SaneDriver::~SaneDriver()
{
    // Both calls check their own state, so a driver that was never opened or initialised is
    // destroyed without any SANE call.
    close();
    exit();
}

ScannerResult SaneDriver::init()
{
    // Preloaded before sane_init, so no backend thread can be cancelled during a first thread
    // exit.
    loadThreadUnwinder();
    SANE_Int version = 0;
    const ScannerResult result = resultOf(sane_init(&version, nullptr));
    // Only a successful init lets exit call sane_exit.
    m_initialised = bool(result);
    return result;
}

void SaneDriver::exit()
{
    if (m_initialised)
        sane_exit();
    m_initialised = false;
}

ScannerResult SaneDriver::devices(QList<ScannerDevice>* found)
{
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for remote devices as well as local ones; found is cleared even on failure,
    // and the list is read only on success, up to its null terminator.
    const ScannerResult result = resultOf(sane_get_devices(&list, SANE_FALSE));
    found->clear();
    for (int i = 0; result && list && list[i]; ++i)
        found->append({QString::fromUtf8(list[i]->name), QString::fromUtf8(list[i]->vendor),
                       QString::fromUtf8(list[i]->model), QString::fromUtf8(list[i]->type)});
    return result;
}

ScannerResult SaneDriver::open(const QString& name)
{
    SANE_Handle handle = nullptr;
    // m_handle is replaced only on success, so a failed open leaves any earlier handle; an empty
    // name goes through as an empty string, which SANE takes as the first device.
    const ScannerResult result = resultOf(sane_open(name.toUtf8().constData(), &handle));
    if (result)
        m_handle = handle;
    return result;
}

void SaneDriver::close()
{
    if (m_handle)
        sane_close(m_handle);
    m_handle = nullptr;
}

int SaneDriver::optionIndex(const char* name) const
{
    if (!m_handle)
        return -1;
    // Option 0 holds the option count, so the search starts at 1 and runs until the backend
    // returns no descriptor.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(m_handle, i);
        if (!option)
            return -1;
        if (option->name && std::strcmp(option->name, name) == 0)
            return settable(option) ? i : -1;
    }
}

ScannerChoices SaneDriver::choices()
{
    ScannerChoices choices;
    auto textChoices = [this](const char* name, QStringList* list, QString* current) {
        const int index = optionIndex(name);
        if (index < 0)
            return;
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(m_handle, index);
        // Only string options limited to a list are offered; a free-text or numeric mode or source
        // gives no choice.
        if (option->type != SANE_TYPE_STRING || option->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return;
        for (const SANE_String_Const* item = option->constraint.string_list; *item; ++item)
            list->append(QString::fromUtf8(*item));
        // Sized to the option's declared size, at least one byte, and zero-filled, so the text
        // stays terminated even if the backend writes nothing.
        QByteArray value(std::max<int>(option->size, 1), '\0');
        if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
            *current = QString::fromUtf8(value.constData());
    };
    textChoices(SANE_NAME_SCAN_MODE, &choices.modes, &choices.mode);
    textChoices(SANE_NAME_SCAN_SOURCE, &choices.sources, &choices.source);

    const int index = optionIndex(SANE_NAME_SCAN_RESOLUTION);
    if (index >= 0) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(m_handle, index);
        if (option->type == SANE_TYPE_INT || option->type == SANE_TYPE_FIXED) {
            if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                const SANE_Word* list = option->constraint.word_list;
                // word_list[0] holds the count, and the values follow in list[1] to list[count].
                for (int i = 1; i <= list[0]; ++i)
                    choices.resolutions.append(numberOf(*option, list[i]));
            } else if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
                const int low = numberOf(*option, option->constraint.range->min);
                const int high = numberOf(*option, option->constraint.range->max);
                // A range offers only the common steps inside it, e.g. 50 to 600 yields 75, 100,
                // 150, 200, 300 and 600; the range's quantisation is not consulted.
                for (int step : {75, 100, 150, 200, 300, 600, 1200})
                    if (step >= low && step <= high)
                        choices.resolutions.append(step);
            }
            SANE_Word value = 0;
            // The value is read only when the option holds at least one word, so the single
            // SANE_Word buffer is large enough.
            if (option->size >= int(sizeof(SANE_Word))
                && sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, &value, nullptr) == SANE_STATUS_GOOD)
                choices.resolution = numberOf(*option, value);
        }
    }
    return choices;
}

bool SaneDriver::setOption(int index, const QString& text, int number)
{
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(m_handle, index);
    if (!option)
        return false;
    SANE_Int info = 0;
    if (option->type == SANE_TYPE_STRING) {
        QByteArray value = text.toUtf8();
        // The text plus its terminating zero must fit the option's size, e.g. a size of 8 takes at
        // most 7 bytes; a longer value is refused, not cut.
        if (value.size() >= option->size)
            return false;
        // Zero-padded to the declared size, which is the length the backend reads.
        value.resize(option->size, '\0');
        return sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, value.data(), &info) == SANE_STATUS_GOOD;
    }
    // Whole numbers become SANE fixed point for FIXED options, e.g. 300 becomes 300 << 16.
    SANE_Word value = option->type == SANE_TYPE_FIXED ? SANE_FIX(number) : number;
    return sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, &value, &info) == SANE_STATUS_GOOD;
}

ScannerResult SaneDriver::apply(const ScanSettings& settings)
{
    // The source and the mode come first: either may change what the other options allow.
    const struct {
        const char* name;
        QString text;
        int number;
    } wanted[] = {
        {SANE_NAME_SCAN_SOURCE, settings.source, 0},
        {SANE_NAME_SCAN_MODE, settings.mode, 0},
        {SANE_NAME_SCAN_RESOLUTION, QString(), settings.resolution},
    };
    for (const auto& [name, text, number] : wanted) {
        // An empty text with a zero number means the setting is left to the device, so a
        // resolution of 0 is never sent.
        if (text.isEmpty() && number == 0)
            continue;
        const int index = optionIndex(name);
        // An option the device lacks or will not let be set is skipped; only a refused set stops
        // the rest.
        if (index >= 0 && !setOption(index, text, number))
            return ScannerResult::failed(QStringLiteral("The scanner refused the setting %1.").arg(QLatin1String(name)));
    }
    return {};
}

ScannerResult SaneDriver::parameters(ScanFrame* frame)
{
    SANE_Parameters parameters{};
    const ScannerResult result = resultOf(sane_get_parameters(m_handle, &parameters));
    if (result)
        *frame = frameOf(parameters);
    return result;
}

ScannerResult SaneDriver::start(ScanFrame* frame)
{
    // The frame's parameters are fetched only after sane_start succeeds, so they describe the
    // frame just started.
    ScannerResult result = resultOf(sane_start(m_handle));
    if (result)
        result = parameters(frame);
    return result;
}

ScannerResult SaneDriver::read(unsigned char* buffer, int maxLength, int* length)
{
    SANE_Int got = 0;
    const ScannerResult result = resultOf(sane_read(m_handle, buffer, maxLength, &got));
    *length = result ? got : 0;
    return result;
}

void SaneDriver::cancel()
{
    // Does nothing without an open handle.
    if (m_handle)
        sane_cancel(m_handle);
}

} // namespace telvaris
