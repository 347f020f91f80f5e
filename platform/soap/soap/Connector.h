// The HTTP connector of SOAP calls: one endpoint, one time-out, and a
// SOAPAction per request; each Send posts one request and waits for its reply.
// Not thread-safe: one object is used by one thread at a time. Never throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace soap {

enum class SendResult {
    Ok,            // a 2xx reply arrived whole; its body is in `reply`
    NotConnected,  // Connect has not succeeded
    BadRequest,    // the SOAPAction cannot travel in a header (line breaks)
    Transport,     // connect, send or receive failed, or the reply was cut off
    Timeout,       // no whole reply within the time-out
    HttpStatus,    // the server answered with a status other than 2xx (body kept)
    TooLarge,      // the reply is (or announced itself as) larger than kMaxReplyBytes
};

// No answer of the data service comes near this; a larger reply is a failed call.
inline constexpr std::size_t kMaxReplyBytes = 256u * 1024u * 1024u;

// The connector's time-out in milliseconds: `configured` unless the setting
// NORVANE_SOAP_TIMEOUT_MS (environment) holds a positive number, which wins.
long EffectiveTimeoutMs(long configured);

class Connector {
public:
    Connector();
    ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    // Known properties: "EndPointURL", "Timeout" (milliseconds as a decimal
    // text), "SoapAction". Unknown names and bad values answer false.
    bool SetProperty(std::string_view name, std::string_view value);
    // Checks the endpoint and makes the transfer handle; false when unusable.
    bool Connect();
    bool IsConnected() const { return handle_ != nullptr; }

    // Posts `body` (text/xml, UTF-8) with the current SOAPAction.
    SendResult Send(const std::string& body, std::string& reply, long* httpStatus = nullptr);

private:
    void* handle_ = nullptr;  // CURL*, reused so that connections are kept alive
    std::string endpoint_;
    std::string soapAction_;
    long timeoutMs_ = 0;
};

}  // namespace soap
