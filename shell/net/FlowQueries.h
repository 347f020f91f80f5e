// IFlowQueries: what the data-flow statistics page asks of the program's flow
// link through the main window: queue one flow query, and register the
// callback that gets every reply record. FlowReplyCallback: that callback,
// called once per reply record with the reply's sequence and second header
// text and the record's three texts.
//
// Threads: UI thread.
#pragma once

#include <string>

using FlowReplyCallback = void (*)(unsigned short sequence, std::string headerText2, std::string day,
                                   std::string text20, std::string text32, void* context);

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
