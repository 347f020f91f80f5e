// Native widgets over the drawing of the UI layer.
//
// Native text entries: where text is typed (edits, combos, date pickers),
// a control can lay a native entry widget over its rectangle, so typing goes
// through the desktop's input methods; the control keeps the text it is told
// about. Tab typed in the entry goes to the window (the next control). The
// headless back end has no native entries (CreateNativeEntry answers null)
// and controls take WM_CHAR from the window as before.
//
// Threads: the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dui/UIRender.h"

namespace dui {

// Called on the UI thread; a callback may destroy the entry.
struct NativeEntryCallbacks {
    std::function<void(const std::wstring& text)> onChanged;
    // Return pressed, or the entry lost the keyboard focus.
    std::function<void(const std::wstring& text)> onCommit;
    // Return pressed (after onCommit).
    std::function<void()> onReturn;
    std::function<void()> onEscape;
};

class INativeEntry {
public:
    virtual ~INativeEntry() = default;
    // Client coordinates of the entry's window.
    virtual void SetRect(const RECT& rc) = 0;
    virtual void SetText(const std::wstring& text) = 0;
    virtual std::wstring GetText() const = 0;
    virtual void SetFont(const TFontInfo& font) = 0;
    virtual void SetPassword(bool password, wchar_t mask) = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual void SetMaxChars(int count) = 0;  // 0: no limit
    // Typed or pasted characters other than the digits 0-9 are dropped.
    virtual void SetNumberOnly(bool numberOnly) = 0;
    // ARGB colours of the text and the background.
    virtual void SetColors(DWORD text, DWORD background) = 0;
    virtual void SelectAll() = 0;
    virtual void Focus() = 0;
};

// An entry over `rc` of window `hwnd`, shown and focused; null when the back
// end has none.
std::unique_ptr<INativeEntry> CreateNativeEntry(HWND hwnd, const RECT& rc,
                                                NativeEntryCallbacks callbacks);

using NativeEntryFactory = std::unique_ptr<INativeEntry> (*)(HWND, const RECT&,
                                                             NativeEntryCallbacks);
// Installed by a display back end; nullptr: none.
void SetNativeEntryFactory(NativeEntryFactory factory);

// Hosted widgets: a display back end shows every child window as a native
// widget inside its top-level window. A host (the web view) can put a native
// widget of its own (a GtkWidget*) over the child window's whole client area;
// it then moves, sizes, shows and hides with the window and leaves it when
// the window is destroyed. False when the back end has no native widgets
// (headless) or `child` is not one of its child windows.
bool HostNativeWidget(HWND child, void* widget);
using NativeWidgetHost = bool (*)(HWND child, void* widget);
void SetNativeWidgetHost(NativeWidgetHost host);

}  // namespace dui
