// SOAP rows per second: a 10,000-row GetHistoryGPSData answer of the simulator
// read into records, against a plain tinyxml2 parse of the same document in
// the same run; also the whole call over loopback HTTP. Prints the ratio.
#include "core/Scenario.h"
#include "data/DataService.h"
#include "quillet/Quillet.h"
#include "quillet/ReplyRows.h"
#include "quillet/Tables.h"
#include "soap/Reply.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Serves both as the page size requested in Document() and as the row count the benchmarks check
// and divide by. BM_QuilletCallOverHttp passes the same number as the string "10000", so the two
// have to change together.
constexpr int kRows = 10000;
// The range must hold at least kRows records of bus 10001, or the row checks stop the benchmarks
// with an error.
constexpr const char* kStart = "2026-11-18 00:00:00";
constexpr const char* kEnd = "2026-11-28 23:59:59";

// Loaded on the first call and shared from then on. With NORVANE_RUN_DIR unset the path is
// relative to the working directory, and a scenario that can't be loaded ends the process, so
// callers never see a half-filled one.
const sim::Scenario& Scenario() {
    static const sim::Scenario s = [] {
        sim::Scenario out;
        std::string error;
        const char* run = std::getenv("NORVANE_RUN_DIR");
        std::string path = std::string(run ? run : "build/release/bin") + "/sim/default.ini";
        if (!sim::LoadScenario(path, out, error)) {
            std::fprintf(stderr, "%s (set NORVANE_RUN_DIR to the run folder)\n", error.c_str());
            std::exit(1);
        }
        return out;
    }();
    return s;
}

// Calls the service's handler directly, with no socket, and keeps the body. Both parse benchmarks
// read these same bytes, which is what makes their times comparable.
const std::string& Document() {
    static const std::string doc = [] {
        sim::DataService service(Scenario());
        sim::HttpRequest req;
        req.method = "POST";
        req.target = sim::DataService::kPath;
        req.headers.emplace_back("soapaction", "\"http://h:1/DataService/GetHistoryGPSData\"");
        // The std::string around the first literals lets + join the const char* values that
        // follow.
        req.body = std::string("<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<e:Body><GetHistoryGPSData xmlns=\"http://h:1/DataService/\"><v_BusNo>10001</v_BusNo>"
                               "<v_DBTimeStart>") + kStart + "</v_DBTimeStart><v_DBTimeEnd>" + kEnd +
                   "</v_DBTimeEnd><v_pagenum>1</v_pagenum><v_count>" + std::to_string(kRows) +
                   "</v_count></GetHistoryGPSData></e:Body></e:Envelope>";
        return service.Handle(req).body;
    }();
    return doc;
}

void BM_QuilletRecords(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        // Reply and rows are created inside the loop, so their allocation and destruction count in
        // each iteration, as the document's do in BM_Tinyxml2Parse.
        soap::Reply reply;
        reply.Load(doc.data(), doc.size());
        std::vector<HistoryGPS_t> rows;
        quillet::ReadRows(reply.RpcResult(), "HistoryGPSData", quillet::kHistoryGPS, rows);
        // Without this check an error answer, which holds few rows or none, would show up as a
        // very fast read.
        if (rows.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_QuilletRecords)->Unit(benchmark::kMillisecond);

void BM_Tinyxml2Parse(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        tinyxml2::XMLDocument parsed;
        parsed.Parse(doc.data(), doc.size());
        benchmark::DoNotOptimize(parsed.RootElement());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_Tinyxml2Parse)->Unit(benchmark::kMillisecond);

// The whole query: envelope, loopback HTTP, the simulator's answer, records.
void BM_QuilletCallOverHttp(benchmark::State& state) {
    sim::DataService service(Scenario());
    // The port is known only once the service has started, so the address is built after this.
    if (!service.Start(sim::ServiceOptions{})) {
        state.SkipWithError("cannot start the data service");
        return;
    }
    const std::string hostPort = "127.0.0.1:" + std::to_string(service.Port());
    CQuillet q;
    q.InitQuillet(("http://" + hostPort + "//DataService//DataService.asmx").c_str(), hostPort.c_str(), "DataService");
    for (auto _ : state) {
        std::vector<HistoryGPS_t> rows;
        if (q.GetHistoryGPSData("10001", "1", "10000", kStart, kEnd, rows) != 0 || rows.size() != kRows)
            state.SkipWithError("call failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // Reached after the last iteration, as the client needs the service listening throughout the
    // loop.
    service.Stop();
}
BENCHMARK(BM_QuilletCallOverHttp)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The plain function name is the key main looks up. Adding an Arg or a fixed iteration
            // count to a registration would put a suffix on the name, and the ratio would no
            // longer be printed. With repetitions the last one wins. The time is in the registered
            // unit, milliseconds here.
            if (r.iterations > 0) perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the answer before anything is timed, and lets a missing scenario end the run before
    // the first benchmark.
    Document();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.perIteration;
    auto records = t.find("BM_QuilletRecords"), plain = t.find("BM_Tinyxml2Parse");
    // A benchmark filter can leave either one out, and then no ratio is printed.
    if (records != t.end() && plain != t.end() && plain->second > 0) {
        // Times are in ms, hence the division by 1e3: 50 ms for the records and 25 ms for the
        // plain parse give 200,000 and 400,000 rows/s and a ratio of 2.00.
        std::printf("\n%d-row GetHistoryGPSData answer (%zu bytes): records %.0f rows/s, plain tinyxml2 parse "
                    "%.0f rows/s; records take %.2f x the plain parse\n",
                    kRows, Document().size(), kRows / (records->second / 1e3), kRows / (plain->second / 1e3),
                    records->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
