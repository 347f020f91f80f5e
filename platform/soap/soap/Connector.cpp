/*
 * Posts SOAP requests over HTTP through one libcurl easy handle per Connector. Properties are
 * stored first; Connect checks the endpoint and makes the handle, and Send works only after that.
 * Each Send clears the handle's options, sets them again from the stored fields, and lets Collect
 * gather the body in the caller's string. The outcome is then judged from the collector's flag,
 * the curl code and the HTTP status, in that order.
 */
#include "soap/Connector.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace soap {
namespace {

// libcurl's global set-up has to come before the first handle; call_once keeps two connectors on
// different threads from running it together.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Collected {
    CURL* curl;
    std::string* out;
    bool tooLarge = false;
};

// Runs once for each received piece. Returning anything but n makes curl_easy_perform fail with a
// write error, so tooLarge is what tells Send that the size limit was the cause.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Collected*>(user);
    const size_t n = size * count;
    if (c->out->size() + n > kMaxReplyBytes) {
        c->tooLarge = true;
        return 0;  // ends the transfer
    }
    // Once a piece is stored the string is no longer empty, so room is reserved at most at the
    // start. A body that arrives in one piece skips it: with 900 bytes announced and n = 900, the
    // append alone is enough.
    if (c->out->empty()) {
        // A body of announced length is stored once, not grown piece by piece.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && static_cast<curl_off_t>(n) < announced &&
            static_cast<std::size_t>(announced) <= kMaxReplyBytes) {
            // Only the server's word: without the room the body still grows as it comes.
            try {
                c->out->reserve(static_cast<std::size_t>(announced));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    c->out->append(data, n);
    return n;
}

// Takes digits only, so a sign, a blank or a unit fails, and so does zero; ms changes only on
// success. "150" builds v as 1, 15, 150.
bool ParseMs(std::string_view text, long& ms) {
    if (text.empty() || text.size() > 12) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v <= 0) return false;
    ms = v;
    return true;
}

}  // namespace

long EffectiveTimeoutMs(long configured) {
    const char* env = std::getenv("NORVANE_SOAP_TIMEOUT_MS");
    long ms = 0;
    // Read anew at each Send; a value that ParseMs refuses falls back to the configured one.
    if (env && ParseMs(env, ms)) return ms;
    return configured;
}

Connector::Connector() = default;

Connector::~Connector() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

bool Connector::SetProperty(std::string_view name, std::string_view value) {
    if (name == "EndPointURL") {
        endpoint_.assign(value);
        return true;
    }
    if (name == "Timeout") return ParseMs(value, timeoutMs_);
    if (name == "SoapAction") {
        soapAction_.assign(value);
        return true;
    }
    return false;
}

bool Connector::Connect() {
    // Only plain or secured HTTP endpoints; anything else is refused here
    // rather than handed to the transfer library.
    if (endpoint_.rfind("http://", 0) != 0 && endpoint_.rfind("https://", 0) != 0) return false;
    if (endpoint_.find_first_of("\r\n") != std::string::npos) return false;
    GlobalInit();
    // A repeated Connect keeps the handle and with it the open connections.
    if (!handle_) handle_ = curl_easy_init();
    return handle_ != nullptr;
}

SendResult Connector::Send(const std::string& body, std::string& reply, long* httpStatus) {
    reply.clear();
    if (httpStatus) *httpStatus = 0;
    if (!handle_) return SendResult::NotConnected;
    // The action travels between quotes, so a quote inside it would end the value early, and a
    // line break would start another header.
    if (soapAction_.find_first_of("\r\n\"") != std::string::npos) return SendResult::BadRequest;
    CURL* curl = static_cast<CURL*>(handle_);
    // Drops the options of the previous call but keeps live connections.
    curl_easy_reset(curl);

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    // Quoted, so that a method name ending in a blank keeps it.
    std::string action = "SOAPAction: \"" + soapAction_ + "\"";
    headers = curl_slist_append(headers, action.c_str());
    // An empty value stops curl from adding this header itself, and with it the wait for a "100
    // Continue" before larger bodies.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, endpoint_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl keeps only the pointer, so body must stay unchanged until the transfer ends; the
    // explicit size lets it hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    Collected collected{curl, &reply};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    // A reply that announces more is refused before its body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    long timeout = EffectiveTimeoutMs(timeoutMs_);
    if (timeout > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle outlives this list, so it must let go of it before the list is freed.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (httpStatus) *httpStatus = status;

    if (collected.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        reply.clear();
        return SendResult::TooLarge;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) return SendResult::Timeout;
    if (rc != CURLE_OK) return SendResult::Transport;
    if (status < 200 || status > 299) return SendResult::HttpStatus;
    return SendResult::Ok;
}

}  // namespace soap
