// A scripted web view for unit tests: records every script and load, answers
// EvalJs from a table, and lets a test set the load state and call the bound
// native functions as a page would.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "wke/WebView.h"

namespace wke {

class FakeWebView : public WebView {
public:
    void LoadUrl(const std::wstring& url) override;
    void RunJs(const std::wstring& script) override { scripts.push_back(script); }
    std::wstring EvalJs(const std::wstring& script) override;
    bool IsLoadingCompleted() const override { return completed; }
    bool IsLoadingFailed() const override { return failed; }
    void Resize(int w, int h) override { width = w; height = h; }
    void Show(bool v) override { visible = v; }
    void Update() override { ++updates; }
    void* NativeWidget() const override { return nativeWidget; }

    // The arguments of every call of `function` in the scripts run so far, in
    // order; quoted arguments read back without their escapes, others as written.
    std::vector<std::vector<std::wstring>> CallsOf(const std::wstring& function) const;

    std::vector<std::wstring> loads;
    std::vector<std::wstring> scripts;
    std::map<std::wstring, std::wstring> answers;  // EvalJs results by script
    bool completed = false;
    bool failed = false;
    int width = 0, height = 0;
    bool visible = false;
    int updates = 0;
    WebView* related = nullptr;
    // What a display back end would host; none by default.
    void* nativeWidget = nullptr;
};

// Installs a factory that makes FakeWebViews and remembers them (in creation
// order, not owned) until the scope ends; then restores the real factory.
class FakeViews {
public:
    FakeViews();
    ~FakeViews();
    FakeViews(const FakeViews&) = delete;
    FakeViews& operator=(const FakeViews&) = delete;
    std::vector<FakeWebView*> views;
    // Views destroyed so far are taken out of `views`.
    void Forget(FakeWebView* view);
    // The native widget views made from now on answer.
    void* nativeWidget = nullptr;
};

}  // namespace wke
