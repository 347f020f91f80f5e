#include "quillet/QuilletCall.h"

namespace quillet {

std::string Arg(const char* cp936) { return cp936 ? soap::FromCp936(cp936) : std::string(); }
std::string Arg(const std::string& cp936) { return soap::FromCp936(cp936); }

bool Run(const Link& link, const char* method, const Params& params, Call& call) {
    if (!link.connector || !link.connector->IsConnected()) return false;
    const std::string ns = soap::FromCp936(link.ns);
    if (!link.connector->SetProperty("SoapAction", ns + method)) return false;
    std::string reply;
    if (link.connector->Send(soap::BuildEnvelope(ns, method, params), reply) != soap::SendResult::Ok)
        return false;
    if (!call.reply.Load(reply.data(), reply.size())) return false;
    call.result = call.reply.RpcResult();
    return call.result != nullptr;
}

}  // namespace quillet
