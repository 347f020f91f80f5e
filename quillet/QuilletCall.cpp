/*
 * Turns a method name and its parameters into one SOAP request and leaves the answer's result
 * element in the caller's Call. Run needs a connected connector, sets the SOAPAction before it
 * sends, then trims, scans or parses the reply text. Arg and RowsAsked serve its callers,
 * converting parameter texts and deriving the row limit.
 */
#include "quillet/QuilletCall.h"

namespace quillet {

std::string Arg(const char* cp936) { return cp936 ? soap::FromCp936(cp936) : std::string(); }
std::string Arg(const std::string& cp936) { return soap::FromCp936(cp936); }

std::size_t RowsAsked(const Params& params) {
    for (const soap::Param& p : params) {
        if (p.first != "v_count") continue;
        const int asked = AtoiText(p.second);
        if (asked > 0) return static_cast<std::size_t>(asked);
    }
    return kMaxRows;
}

bool Run(const Link& link, const char* method, const Params& params, Call& call, const RowLimit* rows) {
    if (!link.connector || !link.connector->IsConnected()) return false;
    const std::string ns = soap::FromCp936(link.ns);
    if (!link.connector->SetProperty("SoapAction", ns + method)) return false;
    soap::Reply& parsed = link.reply ? *link.reply : call.reply;
    std::string& reply = parsed.Text();
    const bool sent = link.connector->Send(soap::BuildEnvelope(ns, method, params), reply) == soap::SendResult::Ok;
    // Rows beyond those asked never reach the document tree, and the text
    // is emptied once it is parsed (its storage kept for the next reply).
    if (sent && rows) soap::KeepFirstRows(reply, rows->rowName, rows->maxRows);
    // A successful scan leaves call.result null though Run answers true, so a caller that sets one
    // must remember that its rows are already read.
    if (sent && rows && rows->scan && rows->scan(reply)) {
        reply.clear();
        return true;
    }
    const bool loaded = sent && parsed.Load(reply.data(), reply.size());
    reply.clear();
    if (!loaded) return false;
    call.result = parsed.RpcResult();
    return call.result != nullptr;
}

}  // namespace quillet
