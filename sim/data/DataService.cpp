/*
 * Serves SOAP web methods over HTTP. Handle sorts requests by verb and path and passes calls to
 * Soap, which records the request, then lets a scripted answer or a configured stall take over,
 * and otherwise looks the method up in Methods and runs its handler. Handlers fill an Answer,
 * whose fault or inner text becomes the response envelope. The record of requests and the script
 * are shared between server threads and callers, so both are used under mutex_.
 */
#include "data/DataService.h"

#include "data/Answer.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>

namespace sim {
namespace {

// The probe page: a reachable data service names its methods on it.
const char kProbePage[] =
    "<html><head><title>DataService Web Service</title></head><body>"
    "<h2>DataService</h2><ul><li>GetHistoryGPSDataCount</li><li>GetHistoryGPSData</li>"
    "<li>GetAlarmDataCount</li><li>GetAlarmData</li></ul></body></html>";

}  // namespace

// Names are matched exactly, trailing blanks included. Where several names share a handler, it can
// tell them apart by Args::method.
const std::unordered_map<std::string, DataService::Method>& DataService::Methods() {
    using D = DataService;
    static const std::unordered_map<std::string, D::Method> table = {
        {"Hello", &D::Hello},
        {"Map_GetMonitorRegionByCompany", &D::GetFencesByCompany},
        {"GetRegionByBusId", &D::GetFencesByBus},
        {"Map_GetMonitorRegionBusList", &D::GetFenceBuses},
        {"InsertRegion", &D::InsertRegion},
        {"DeleteRegion", &D::DeleteRegion},
        {"ExecRegionBus", &D::ExecRegionBus},
        {"ExecBusRegion", &D::ExecBusRegion},
        {"GetDistinceByTimeCount", &D::MileageCount},
        {"GetDistinceByTime", &D::Mileage},
        {"GetUpdateConfigCount", &D::UpdateConfigCount},
        {"GetUpdateConfigData", &D::UpdateConfig},
        {"GetUpdateLogCount", &D::UpdateLogCount},
        {"GetUpdateLogData", &D::UpdateLog},
        {"GetImagesById", &D::ImageById},
        // Count and page of the generated series (DataServiceHistory.cpp).
        {"GetHistoryGPSDataCount", &D::Series}, {"GetHistoryGPSData", &D::Series},
        {"GetAlarmDataCount", &D::Series}, {"GetAlarmData", &D::Series},
        {"GetIODataCount", &D::Series}, {"GetIOData", &D::Series},
        {"GetAlarmDetailDataCount", &D::Series}, {"GetAlarmDetailData", &D::Series},
        {"GetOBD2DataCount", &D::Series}, {"GetOBD2Data", &D::Series},
        {"GetTaiYaDataCount", &D::Series}, {"GetTaiYaData", &D::Series},
        {"GetRegionAlarmDataCount", &D::Series}, {"GetRegionAlarmData", &D::Series},
        // The service spells these two with a trailing blank.
        {"GetRegionShipDashAlarmDataCount ", &D::Series}, {"GetRegionShipDashAlarmData ", &D::Series},
        {"GetBusImageCount", &D::Series}, {"GetBusImageList", &D::Series},
        {"GetThermometerDataCount", &D::Series}, {"GetThermometerData", &D::Series},
        {"GetTextResultDataCount", &D::Series}, {"GetTextResultData", &D::Series},
        {"GetGsensorDataCount", &D::Series}, {"GetGsensorData", &D::Series},
    };
    return table;
}

namespace {

// The envelope around `open`, `inner` and `close`, written once into a body of
// its final size (a result may hold megabytes of rows).
std::string Envelope(std::string_view open, std::string_view inner = {}, std::string_view close = {}) {
    static constexpr std::string_view kHead =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>";
    static constexpr std::string_view kTail = "</soap:Body></soap:Envelope>";
    std::string out;
    out.reserve(kHead.size() + open.size() + inner.size() + close.size() + kTail.size());
    out.append(kHead).append(open).append(inner).append(close).append(kTail);
    return out;
}

// An XML element name cannot end in a blank, so the blank that belongs to some method names is
// dropped here; the lookup in Methods still needs it.
std::string ElementName(const std::string& method) {
    std::string name = method;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

HttpResponse FaultResponse(const std::string& text) {
    HttpResponse r;
    r.status = 500;
    r.body = Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + EscapeXml(text) +
                      "</faultstring></soap:Fault>");
    return r;
}

// inner goes in as it is, so it must already be valid XML; Answer::Text and RowWriter escape their
// values for that reason. ns comes from the request and is escaped here.
HttpResponse ResultResponse(const std::string& ns, const std::string& method, const std::string& inner) {
    const std::string name = ElementName(method);
    HttpResponse r;
    r.body = Envelope("<" + name + "Response xmlns=\"" + EscapeXml(ns) + "\"><" + name + "Result>", inner,
                      "</" + name + "Result></" + name + "Response>");
    return r;
}

}  // namespace

// Page 3 with a count of 50 gives first = 2 * 50 = 100 and end = 150. Missing or non-numeric
// arguments read as 0, which means page 1 with no rows.
Paging Paging::From(const DataService::Args& a) {
    Paging p;
    long page = std::atol(a.Get("v_pagenum").c_str());
    p.size = std::atol(a.Get("v_count").c_str());
    if (page < 1) page = 1;
    if (p.size < 0) p.size = 0;
    // Both numbers come from the request: the row numbers saturate rather than overflow.
    constexpr long kLast = std::numeric_limits<long>::max();
    // Dividing kLast avoids the overflow that testing the product would cause, and the size test
    // in front prevents a division by zero.
    p.first = p.size > 0 && page - 1 > kLast / p.size ? kLast : (page - 1) * p.size;
    p.end = p.first > kLast - p.size ? kLast : p.first + p.size;
    return p;
}

DataService::DataService(const Scenario& scenario) : scenario_(scenario) {
    for (const Fence& f : scenario.fences) {
        fences_[f.id] = FenceState{f, FormatTime(scenario.historyStart)};
        // Keeps nextFence_ above every listed id: fences 3 and 7 leave it at 8 or more.
        if (f.id >= nextFence_) nextFence_ = f.id + 1;
    }
    bindings_ = scenario.bindings;
    // The stall key may occur once per method, so the entries are walked; Get would return just
    // the first.
    if (const IniSection* faults = scenario.Section("data_faults"))
        for (const auto& [key, value] : faults->entries)
            if (key == "stall") stalled_.insert(value);
}

// Stopping comes before the members are destroyed, because the server's callback uses this object.
DataService::~DataService() { Stop(); }

bool DataService::Start(const ServiceOptions& options) {
    return server_.Start(options.host, options.port, [this](const HttpRequest& r) { return Handle(r); });
}

void DataService::Stop() { server_.Stop(); }

std::vector<SeenRequest> DataService::Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {seen_.begin(), seen_.end()};
}

void DataService::ClearSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
}

// An entry serves one call and is then removed. An empty method name matches any call, and entries
// are tried in the order they were added.
void DataService::Script(ScriptedAnswer answer, std::string method) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.emplace_back(std::move(method), std::move(answer));
}

HttpResponse DataService::Handle(const HttpRequest& request) {
    // Any GET gets the probe page, whatever its path, because the path is checked further down for
    // POST alone.
    if (request.method == "GET") {
        HttpResponse r;
        r.contentType = "text/html; charset=utf-8";
        r.body = kProbePage;
        return r;
    }
    if (request.method != "POST") {
        HttpResponse r;
        r.status = 405;
        return r;
    }
    if (request.target != kPath && request.target != "/DataService/DataService.asmx") {
        HttpResponse r;
        r.status = 404;
        r.body = "no such service";
        r.contentType = "text/plain";
        return r;
    }
    return Soap(request);
}

// Builds the answer for one scripted fault. It runs without mutex_, since Stall may wait for a
// long time.
HttpResponse DataService::Scripted(const ScriptedAnswer& a, const std::string& ns, const std::string& method) {
    HttpResponse r;
    switch (a.fault) {
        case Fault::Http500:
            r.status = 500;
            r.contentType = "text/html";
            r.body = "<html><body>Server Error</body></html>";
            return r;
        case Fault::SoapFault:
            r = FaultResponse("scripted fault");
            r.status = 200;  // a fault must fail the call even with a success status
            return r;
        case Fault::Malformed:
            r = ResultResponse(ns, method, "12");
            // Halving the body before it is formatted breaks the XML inside an otherwise complete
            // response. CloseMidAnswer instead keeps the body whole and sets cutAfter to half the
            // formatted size.
            r.body.resize(r.body.size() / 2);
            return r;
        case Fault::Stall:
            // Waits once, while a method listed in stalled_ is held in a loop until the server
            // stops.
            server_.WaitStopping(60000);
            r.status = 500;
            return r;
        case Fault::CloseMidAnswer:
            r = ResultResponse(ns, method, "12");
            r.cutAfter = static_cast<long>(HttpServer::Format(r).size() / 2);
            return r;
        case Fault::Document:
            r.body = a.body;
            return r;
        case Fault::Pass:
            break;
    }
    return r;
}

// Handles one web call. With namespace "urn:x/" and action "urn:x/Hello" the method is "Hello"; if
// the action does not start with the namespace, the part after its last slash is used, or all of
// it when there is no slash, because npos + 1 is 0. Even a body that does not parse is recorded
// and can receive a scripted answer, as call is not checked until after those steps.
HttpResponse DataService::Soap(const HttpRequest& request) {
    SeenRequest seen;
    if (const std::string* action = request.Header("soapaction")) {
        seen.soapAction = *action;
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (seen.soapAction.size() >= 2 && seen.soapAction.front() == '"' && seen.soapAction.back() == '"')
            seen.soapAction = seen.soapAction.substr(1, seen.soapAction.size() - 2);
    }
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* call = nullptr;
    if (doc.Parse(request.body.data(), request.body.size()) == tinyxml2::XML_SUCCESS && doc.RootElement()) {
        for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
            std::string_view n = e->Name();
            // Accepts any namespace prefix: "soap:Body" and "s:Body" match, "MyBody" does not.
            if (n == "Body" || (n.size() > 5 && n.substr(n.size() - 5) == ":Body")) {
                call = e->FirstChildElement();
                break;
            }
        }
    }
    if (call) {
        seen.element = call->Name();
        // The closing tag is cut from the raw body because the parsed document does not keep its
        // exact spelling. The last occurrence is taken, so an earlier equal tag inside the call is
        // passed over.
        const std::size_t tag = request.body.rfind("</" + seen.element);
        if (tag != std::string::npos) {
            const std::size_t end = request.body.find('>', tag);
            if (end != std::string::npos) seen.closingTag = request.body.substr(tag, end - tag + 1);
        }
        if (const char* ns = call->Attribute("xmlns")) seen.ns = ns;
        for (const tinyxml2::XMLElement* p = call->FirstChildElement(); p; p = p->NextSiblingElement())
            seen.params.emplace_back(p->Name(), p->GetText() ? p->GetText() : "");
    }
    // The web method is what follows the namespace in the SOAPAction.
    if (!seen.ns.empty() && seen.soapAction.rfind(seen.ns, 0) == 0)
        seen.method = seen.soapAction.substr(seen.ns.size());
    else
        seen.method = seen.soapAction.substr(seen.soapAction.rfind('/') + 1);

    std::optional<ScriptedAnswer> scripted;
    {
        // The lock covers just the record and the script. It is released before any answer is
        // produced, so a stalled call does not block the others.
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
        // Drops the oldest request, so a long run holds at most kSeenKept of them.
        if (seen_.size() > kSeenKept) seen_.pop_front();
        // The first scripted answer meant for any method or for this one.
        for (auto s = script_.begin(); s != script_.end(); ++s) {
            if (!s->first.empty() && s->first != seen.method) continue;
            scripted = std::move(s->second);
            // erase invalidates s, so the loop has to end right after it.
            script_.erase(s);
            break;
        }
    }
    // A Pass entry is used up like any other but lets the call go on, so one Pass followed by a
    // fault makes the second matching call fail.
    if (scripted && scripted->fault != Fault::Pass) return Scripted(*scripted, seen.ns, seen.method);
    if (stalled_.count(seen.method)) {
        // Announced, so that a test run against the program knows the call is held.
        std::printf("data stalls %s\n", seen.method.c_str());
        // Without the flush the line could sit in the buffer while the call is held, if stdout is
        // a pipe.
        std::fflush(stdout);
        while (!server_.WaitStopping(60000)) {
        }
        HttpResponse r;
        r.status = 500;
        return r;
    }
    if (!call) return FaultResponse("the request is no SOAP envelope");

    auto it = Methods().find(seen.method);
    if (it == Methods().end()) return FaultResponse("unknown web method '" + seen.method + "'");
    Args args{seen.method, seen.params};
    Answer answer;
    (this->*(it->second))(args, answer);
    // A fault wins over anything the handler has already written to inner.
    if (!answer.fault.empty()) return FaultResponse(answer.fault);
    return ResultResponse(seen.ns, seen.method, answer.inner);
}

void DataService::Hello(const Args& a, Answer& out) { out.Text("Hello " + a.Get("strName") + ", " + a.Get("str")); }

std::unique_ptr<Service> MakeDataService(const Scenario& scenario) {
    return std::make_unique<DataService>(scenario);
}

}  // namespace sim
