// Where a request ends in the bytes a connection received, on arbitrary bytes: no crash, and
// an answer that never claims more bytes than arrived or more than the limits allow.

#include "ConnectionGate.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t headLimit = 512;
    constexpr size_t bodyLimit = 256;
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const telvaris::RequestExtent extent = telvaris::findRequestExtent(received, headLimit, bodyLimit);
    using State = telvaris::RequestExtent::State;
    switch (extent.state) {
    case State::Complete:
        if (extent.length == 0 || extent.length > size || extent.length > telvaris::longestRequest(headLimit, bodyLimit))
            std::abort();
        if (received.substr(0, extent.length).find("\n\r\n") == std::string_view::npos)
            std::abort();
        break;
    case State::Incomplete:
        if (size > telvaris::longestRequest(headLimit, bodyLimit))
            std::abort();
        break;
    case State::TooLong:
        if (size <= headLimit)
            std::abort();
        break;
    case State::Refused:
        if (extent.status != 400 && extent.status != 413 && extent.status != 501)
            std::abort();
        break;
    }
    // A longer stream never ends the request earlier than its beginning did.
    if (extent.state == State::Complete) {
        const telvaris::RequestExtent again = telvaris::findRequestExtent(received.substr(0, extent.length), headLimit, bodyLimit);
        if (again.state != State::Complete || again.length != extent.length)
            std::abort();
    }
    return 0;
}
