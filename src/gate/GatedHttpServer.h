#pragma once
// cpp-httplib serving the connections a ConnectionGate hands over: the library parses each
// request and writes its reply, the gate accepts, holds and closes the connections, so the
// library's own accept loop never runs. Routes and options are set as on any
// httplib::Server before the gate starts; serve() runs on the gate's workers.

#include "ConnectionGate.h"

#include <httplib.h>

namespace telvaris {

class GatedHttpServer : public httplib::Server {
public:
    // Takes the library's logger for itself.
    GatedHttpServer();

    // The socket bound by bind_to_port(), for the gate. The library sends a reply's body
    // only while it holds a socket, so it keeps the number until the gate, which closes
    // the socket, has gone; then forgetListeningSocket().
    socket_t listeningSocket() const { return svr_sock_; }
    void forgetListeningSocket() { svr_sock_ = INVALID_SOCKET; }

    // Answers the request that has arrived on `connection`; whether the connection may
    // carry another one.
    bool serve(GateConnection& connection, bool last);
};

} // namespace telvaris
