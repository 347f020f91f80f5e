#include "wke/FakeWebView.h"

#include <algorithm>

namespace wke {
namespace {

class TrackedView : public FakeWebView {
public:
    explicit TrackedView(FakeViews* owner) : owner_(owner) {}
    ~TrackedView() override {
        if (owner_) owner_->Forget(this);
    }

private:
    FakeViews* owner_;
};

}  // namespace

void FakeWebView::LoadUrl(const std::wstring& url) {
    loads.push_back(url);
    completed = false;
    failed = false;
}

std::wstring FakeWebView::EvalJs(const std::wstring& script) {
    scripts.push_back(script);
    auto it = answers.find(script);
    return it == answers.end() ? std::wstring() : it->second;
}

FakeViews::FakeViews() {
    SetViewFactory([this](WebView* related) -> std::unique_ptr<WebView> {
        auto v = std::make_unique<TrackedView>(this);
        v->related = related;
        v->nativeWidget = nativeWidget;
        views.push_back(v.get());
        return v;
    });
}

FakeViews::~FakeViews() { SetViewFactory(nullptr); }

void FakeViews::Forget(FakeWebView* view) { views.erase(std::remove(views.begin(), views.end(), view), views.end()); }

}  // namespace wke
