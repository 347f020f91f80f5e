// Request side of a SOAP 1.1 call: the envelope of one RPC-style method call.
// All texts are UTF-8. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soap {

// One request parameter: element name and its text content, in call order.
using Param = std::pair<std::string, std::string>;

// Escapes a text as XML character content (also safe inside a quoted attribute).
std::string EscapeXml(std::string_view text);

// The whole request document: envelope, body, the method element in namespace
// `ns` (as its default namespace) holding one element per parameter, in order.
// The method name is written as given, a trailing blank included.
std::string BuildEnvelope(std::string_view ns, std::string_view method,
                          const std::vector<Param>& params);

}  // namespace soap
