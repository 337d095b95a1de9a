/*
 * Turns the filled slots of a request into a URL-encoded form body.
 */
#include "ServiceSlots.h"

namespace telvaris {

QByteArray encodeServiceForm(const ServiceSlots& parameters)
{
    QByteArray form;
    for (int number = 1; number <= ServiceSlots::Count; ++number) {
        if (parameters[number].isEmpty())
            continue;
        // The separator goes only between entries. Filling slots 1 and 3 gives "h1=…&h3=…".
        if (!form.isEmpty())
            form += '&';
        form += 'h' + QByteArray::number(number) + '=' + parameters[number].toUtf8().toPercentEncoding();
    }
    return form;
}

} // namespace telvaris
