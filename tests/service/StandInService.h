#pragma once
// What the stand-in services of the client tests share: an HTTPS server on loopback that hands
// every request to the test, and the listing reply telvaris-service gives.

#include "TestCertificates.h"
#include "TlsTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace telvaris::testing {

// A test whose service is a stand-in at m_server->url(), with the shared test certificates,
// that hands every request to answer() on the server's thread.
class StandInServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const TestCertificates& certificates = TestCertificates::shared();
        ASSERT_TRUE(certificates.error.isEmpty()) << certificates.error.toStdString();
        m_server = std::make_unique<TlsTestServer>(certificates.serverCert, certificates.serverKey);
        m_server->server().Post("/dllFunctionAsp.html", [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
        ASSERT_TRUE(m_server->start());
    }
    virtual void answer(const httplib::Request& request, httplib::Response& response) = 0;

    std::unique_ptr<TlsTestServer> m_server;
};

// A form field of the request, or the content of a multipart part of that name; empty when
// it has neither.
inline std::string requestParameter(const httplib::Request& request, const char* name)
{
    if (request.has_param(name))
        return request.get_param_value(name);
    const auto part = request.files.find(name);
    return part != request.files.end() ? part->second.content : std::string();
}

// A listing: the records' array, then the names' array.
inline std::string serviceListReply(const std::vector<std::pair<std::string, std::string>>& recordsAndNames)
{
    std::string reply = "<HTML><BODY>\r\nvar records = new Array(\r\n";
    for (const auto& item : recordsAndNames)
        reply += "\"" + item.first + "\"\r\n";
    reply += "\"\r\n);\r\nvar names = new Array(\r\n";
    for (const auto& item : recordsAndNames)
        reply += "\"" + item.second + "\"\r\n";
    return reply + "\"\r\n);\r\n</BODY></HTML>\r\n";
}

} // namespace telvaris::testing
