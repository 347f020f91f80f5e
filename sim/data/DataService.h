// The simulated SOAP data service "DataService": answers every web method of
// the platform's data service from the scenario's generated history, keeps
// fences and their bindings in memory while it runs, and serves the probe page
// on GET. Requests are dispatched on the SOAPAction (quoted or bare).
//
// For tests it records the requests it saw (the last kSeenKept, without their
// bodies) and can be scripted to answer the
// next requests with faults (HTTP 500, SOAP Fault, broken XML, a stall, a
// connection closed mid-answer) or with a given document. The scenario's
// [data_faults] section names web methods that stall for the whole run.
//
// Threads: Handle may run on several connection threads at once; the fence
// state, the request log and the script are guarded by one lock.
#pragma once

#include "core/HttpServer.h"
#include "core/Scenario.h"
#include "core/Service.h"

#include <deque>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct SeenRequest {
    std::string soapAction;  // without its quotes
    std::string method;      // the web method named by the SOAPAction
    std::string element;     // name of the body's method element
    std::string ns;          // namespace of the method element
    std::vector<std::pair<std::string, std::string>> params;  // in order, UTF-8
    std::string closingTag;  // the method element's closing tag as sent, e.g. "</Hello >"
};

// Pass: answered from the data as if unscripted (lets a script skip a call).
enum class Fault { Http500, SoapFault, Malformed, Stall, CloseMidAnswer, Document, Pass };

struct ScriptedAnswer {
    Fault fault = Fault::SoapFault;
    std::string body;  // Document: the whole reply body, sent with status 200
};

class DataService : public Service {
public:
    explicit DataService(const Scenario& scenario);
    ~DataService() override;

    bool Start(const ServiceOptions& options) override;
    void Stop() override;
    uint16_t Port() const override { return server_.Port(); }

    // Answers one request; no socket needed (benchmarks call it directly).
    HttpResponse Handle(const HttpRequest& request);

    static constexpr std::size_t kSeenKept = 1000;
    std::vector<SeenRequest> Seen() const;
    void ClearSeen();
    // The next request (of web method `method`, when one is named) is
    // answered so instead of from the data; queued in order.
    void Script(ScriptedAnswer answer, std::string method = "");

    // The path of the service's endpoint, double slashes as the clients write it.
    static constexpr const char* kPath = "//DataService//DataService.asmx";

    struct Args;
    struct Answer;
    using Method = void (DataService::*)(const Args&, Answer&);

private:
    static const std::unordered_map<std::string, Method>& Methods();
    HttpResponse Soap(const HttpRequest& request);
    HttpResponse Scripted(const ScriptedAnswer& a, const std::string& ns, const std::string& method);

    // Web methods (DataServiceFences.cpp, DataServiceHistory.cpp).
    void Hello(const Args&, Answer&);
    void GetFencesByCompany(const Args&, Answer&);
    void GetFencesByBus(const Args&, Answer&);
    void GetFenceBuses(const Args&, Answer&);
    void InsertRegion(const Args&, Answer&);
    void DeleteRegion(const Args&, Answer&);
    void ExecRegionBus(const Args&, Answer&);
    void ExecBusRegion(const Args&, Answer&);
    void MileageCount(const Args&, Answer&);
    void Mileage(const Args&, Answer&);
    void UpdateConfigCount(const Args&, Answer&);
    void UpdateConfig(const Args&, Answer&);
    void UpdateLogCount(const Args&, Answer&);
    void UpdateLog(const Args&, Answer&);
    void ImageById(const Args&, Answer&);
    void Series(const Args&, Answer&);

    struct FenceState {
        Fence fence;
        std::string buildDate;
    };
    bool BindLocked(int fence, const std::string& bus, const std::vector<std::string>& rule);

    const Scenario& scenario_;
    HttpServer server_;
    mutable std::mutex mutex_;
    std::deque<SeenRequest> seen_;
    std::deque<std::pair<std::string, ScriptedAnswer>> script_;  // method (or empty), answer
    std::set<std::string> stalled_;  // [data_faults] stall: web methods never answered while running
    std::map<int, FenceState> fences_;
    std::vector<Binding> bindings_;
    int nextFence_ = 1;
};

std::unique_ptr<Service> MakeDataService(const Scenario& scenario);

}  // namespace sim
