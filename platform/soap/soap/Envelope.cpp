/*
 * Builds the request text of one SOAP call by plain appending; values and the namespace pass
 * through EscapeXml, element names do not, so callers must supply names that are valid in a tag.
 */
#include "soap/Envelope.h"

namespace soap {

// Each input character is looked at once, so the ampersands written here are not escaped again.
// Bytes of multi-byte UTF-8 characters fall to the default case and stay whole.
std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A bare carriage return would be folded into a line feed by the reader.
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string BuildEnvelope(std::string_view ns, std::string_view method,
                          const std::vector<Param>& params) {
    std::string out;
    out.reserve(512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n";
    out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    out += "<SOAP-ENV:Body>";
    out += '<';
    out += method;
    out += " xmlns=\"";
    out += EscapeXml(ns);
    out += "\">";
    for (const Param& p : params) {
        out += '<';
        out += p.first;
        out += '>';
        out += EscapeXml(p.second);
        out += "</";
        out += p.first;
        out += '>';
    }
    // A trailing blank in the method name lands before the closing bracket, where XML allows white
    // space.
    out += "</";
    out += method;
    out += '>';
    out += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

}  // namespace soap
