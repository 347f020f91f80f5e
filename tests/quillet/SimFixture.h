// A data service of the simulator on an ephemeral loopback port, and a
// CQuillet initialised against it, for every test of this folder.
#pragma once

#include "core/Scenario.h"
#include "data/DataService.h"
#include "quillet/Quillet.h"
#include "win/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// The scenario is loaded on the first call and then shared by every test of the process. It is
// const, so one test cannot change it for the next.
inline const sim::Scenario& DefaultScenario() {
    static const sim::Scenario scenario = [] {
        sim::Scenario s;
        std::string error;
        // The variable names the folder that holds sim/default.ini. Without it the current
        // directory is used.
        const char* run = std::getenv("NORVANE_RUN_DIR");
        std::string path = std::string(run ? run : ".") + "/sim/default.ini";
        // A failed load is recorded but does not stop here, as the lambda has to return a
        // scenario.
        if (!sim::LoadScenario(path, s, error)) ADD_FAILURE() << error;
        return s;
    }();
    return scenario;
}

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the port is known only once the service has started, Endpoint() is
        // built from hostPort_, and InitQuillet needs both.
        service_ = std::make_unique<sim::DataService>(DefaultScenario());
        ASSERT_TRUE(service_->Start(sim::ServiceOptions{}));
        hostPort_ = "127.0.0.1:" + std::to_string(service_->Port());
        ASSERT_EQ(0, q_.InitQuillet(Endpoint().c_str(), hostPort_.c_str(), "DataService"));
    }
    void TearDown() override { service_->Stop(); }

    std::string Endpoint() const { return "http://" + hostPort_ + "//DataService//DataService.asmx"; }
    std::string Ns() const { return "http://" + hostPort_ + "/DataService/"; }

    // Returns a copy of the latest request. With none seen it fails the test and gives an empty
    // one, since back() on an empty list is undefined.
    sim::SeenRequest Last() const {
        auto seen = service_->Seen();
        if (seen.empty()) {
            ADD_FAILURE() << "the service saw no request";
            return {};
        }
        return seen.back();
    }
    size_t SeenCount() const { return service_->Seen().size(); }

    // The next request is answered with a result element holding `inner`.
    void Answer(const std::string& inner) { service_->Script({sim::Fault::Document, Envelope(inner)}); }
    // The next request meets the given fault instead of a document.
    void Fail(sim::Fault fault) { service_->Script({fault, {}}); }

    static std::string Envelope(const std::string& inner) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
               "<XResponse xmlns=\"urn:x\"><XResult>" + inner + "</XResult></XResponse></soap:Body></soap:Envelope>";
    }

    static std::string Cp936(const char* utf8) { return win::Utf8ToCp936(utf8); }

    // Declared before q_, so it is destroyed after it.
    std::unique_ptr<sim::DataService> service_;
    std::string hostPort_;
    CQuillet q_;
};
