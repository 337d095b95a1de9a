// telvaris-service's request parsing on arbitrary bytes: no crash, the limits hold, and
// whatever it accepts is UTF-8 within the value limit.

#include "ServiceForm.h"
#include "StaticPages.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace telvaris::service;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const FormLimits limits;
    const ParsedForm form = parseServiceForm(body, limits);
    if (form.ok) {
        for (int number = 1; number <= ServiceSlotValues::Count; ++number) {
            if (form.values[number].size() > limits.valueBytes || !isValidUtf8(form.values[number]))
                std::abort();
        }
    } else if (form.error.empty()) {
        std::abort();
    }
    FormFields fields;
    std::string error;
    if (decodeForm(body, limits, fields, &error) && fields.size() > limits.parameters)
        std::abort();
    (void)pageLanguage(body.substr(0, 4), body);
    return 0;
}
