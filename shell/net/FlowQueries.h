// IFlowQueries: what the data-flow statistics page asks of the program's flow
// link through the main window: queue one flow query, and register the
// callback that gets every reply record.
//
// Threads: UI thread.
#pragma once

#include <string>

#include "shell/net/KvAccessDatabase.h"

class IFlowQueries {
public:
    // Queues a flow query (command 60015) with its 72-byte body and answers
    // its sequence number at once, or -1 without a link.
    virtual int QueryFlowData(const std::string& deviceId, const void* body, int length) = 0;
    // Kept, and handed to the link once it runs.
    virtual void SetFlowReplyCallback(FlowReplyCallback callback, void* context) = 0;

protected:
    ~IFlowQueries() = default;
};
