// Turns an event frame of the platform into the event's arguments, typed as
// the control declares them.
#pragma once

#include "dravlink/Protocol.h"
#include "dravlink/Value.h"

namespace dravlink {

// False for an event the control does not fire to hosts or whose fields do not
// match its declaration; `args` is then unspecified.
bool DecodeEvent(const proto::Frame& frame, Args& args);

}  // namespace dravlink
