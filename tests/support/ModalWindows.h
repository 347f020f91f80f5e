// Windows that a test meets inside modal loops: finding this process's
// window of a class, acting on the first one that opens (from a timer, so
// the action also runs inside a modal loop) and answering the next message
// box with OK.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "dui/test/DuiTest.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Window.h"

// The first window of this process of class `cls` for which `take` holds;
// other processes' windows are seen too.
inline HWND FindOwnWindowWhere(const wchar_t* cls, const std::function<bool(HWND)>& take) {
    struct Search {
        const wchar_t* cls;
        const std::function<bool(HWND)>& take;
        HWND found;
    } search{cls, take, nullptr};
    win::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            win::GetWindowThreadProcessId(h, &pid);
            if (pid != static_cast<DWORD>(::getpid()) || win::GetClassName(h) != s->cls || !s->take(h)) return TRUE;
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND FindOwnWindow(const wchar_t* cls) {
    return FindOwnWindowWhere(cls, [](HWND) { return true; });
}

// Runs `action` on the first window of `windowClass` that opens, from a
// timer, so that it also runs inside a modal loop.
class WhenWindow {
public:
    WhenWindow(const wchar_t* windowClass, std::function<void(HWND)> action)
        : WhenWindow([windowClass] { return FindOwnWindow(windowClass); }, std::move(action)) {}
    // The window `find` answers (null while there is none).
    WhenWindow(std::function<HWND()> find, std::function<void(HWND)> action)
        : find_(std::move(find)), action_(std::move(action)) {
        id_ = win::SetTimer(nullptr, 0, 20, &WhenWindow::Tick);
        Active()[id_] = this;
    }
    ~WhenWindow() {
        Active().erase(id_);
        win::KillTimer(nullptr, id_);
    }
    bool Done() const { return done_; }

private:
    static std::map<UINT_PTR, WhenWindow*>& Active() {
        static std::map<UINT_PTR, WhenWindow*> active;
        return active;
    }
    static void Tick(HWND, UINT, UINT_PTR id, DWORD) {
        auto it = Active().find(id);
        if (it == Active().end()) return;
        WhenWindow* self = it->second;
        if (self->done_ || self->running_) return;
        // A user acts between clicks: not while a button is down somewhere.
        if (win::GetCapture()) return;
        HWND h = self->find_();
        if (!h || !win::IsWindowVisible(h)) return;
        self->running_ = true;
        dui::test::PumpPending();
        self->action_(h);
        self->done_ = true;
    }
    std::function<HWND()> find_;
    std::function<void(HWND)> action_;
    UINT_PTR id_ = 0;
    bool done_ = false;
    bool running_ = false;
};

template <class T>
T* WindowObject(HWND h);

// The visible window of this process of class `cls` whose object is a T.
template <class T>
HWND FindOwnWindowOf(const wchar_t* cls) {
    return FindOwnWindowWhere(cls, [](HWND h) { return win::IsWindowVisible(h) && WindowObject<T>(h); });
}

template <class T>
T* WindowObject(HWND h) {
    return dynamic_cast<T*>(reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
}

// The text of the message box that opens next, answered with OK.
class NextMessage {
public:
    NextMessage()
        : when_(L"UIMessageDialog", [this](HWND h) {
              auto* box = WindowObject<kvui::CMessageDialog>(h);
              if (!box) return;
              text_ = box->m_pm.FindControl(L"text")->GetText();
              dui::test::Click(box->m_pm, L"MessageBox_OK");
          }) {}
    bool Shown() const { return when_.Done(); }
    const std::wstring& Text() const { return text_; }

private:
    std::wstring text_;
    WhenWindow when_;
};


// A message box that stays open unanswered for `limit` fails the test with
// its text and is closed, so that the test ends instead of waiting in the
// box's modal loop until its time-out.
class UnansweredBoxGuard {
public:
    explicit UnansweredBoxGuard(std::chrono::milliseconds limit = std::chrono::seconds(60)) : limit_(limit) {
        id_ = win::SetTimer(nullptr, 0, 1000, &UnansweredBoxGuard::Tick);
        Active()[id_] = this;
    }
    ~UnansweredBoxGuard() {
        Active().erase(id_);
        win::KillTimer(nullptr, id_);
    }
    UnansweredBoxGuard(const UnansweredBoxGuard&) = delete;
    UnansweredBoxGuard& operator=(const UnansweredBoxGuard&) = delete;

private:
    static std::map<UINT_PTR, UnansweredBoxGuard*>& Active() {
        static std::map<UINT_PTR, UnansweredBoxGuard*> active;
        return active;
    }
    static void Tick(HWND, UINT, UINT_PTR id, DWORD) {
        auto it = Active().find(id);
        if (it == Active().end()) return;
        UnansweredBoxGuard* self = it->second;
        HWND h = FindOwnWindowWhere(L"UIMessageDialog", [](HWND w) { return win::IsWindowVisible(w) != FALSE; });
        auto* box = h ? WindowObject<kvui::CMessageDialog>(h) : nullptr;
        // Real time: a test on a manual clock waits in real time too.
        const auto now = std::chrono::steady_clock::now();
        if (!box || h != self->box_) {
            self->box_ = box ? h : nullptr;
            self->since_ = now;
            return;
        }
        if (now - self->since_ < self->limit_) return;
        dui::CControlUI* text = box->m_pm.FindControl(L"text");
        ADD_FAILURE() << "a message box nobody answered: "
                      << win::WideToUtf8(text ? std::wstring(text->GetText()) : std::wstring());
        self->box_ = nullptr;
        dui::test::Click(box->m_pm, L"MessageBox_OK");
    }
    std::chrono::milliseconds limit_;
    UINT_PTR id_ = 0;
    HWND box_ = nullptr;
    std::chrono::steady_clock::time_point since_;
};
