// The program's window shadow: a layered window beside its parent showing
// the parent's shadow bitmap (dui/ShadowBitmap.h).
#pragma once

#include <cstdint>

#include "dui/ShadowBitmap.h"
#include "win/WinMessages.h"

namespace kvui {

using dui::ComputeShadow;
using dui::RegionSpans;
using dui::RowSpan;
using dui::ShadowBitmap;
using dui::ShadowBrush;
using dui::ShadowParams;
using dui::ShadowSilhouette;

// The shadow window of a parent window: a layered, click-through window
// owned by the parent that follows it (the parent's window procedure is
// chained) and holds the shadow bitmap of the parent's region. Display back
// ends push the bitmap to the screen; the object keeps it for them.
class CWndShadow {
public:
    enum Status : std::uint8_t { kEnabled = 1, kVisible = 2, kParentVisible = 4 };

    CWndShadow() = default;
    virtual ~CWndShadow();
    CWndShadow(const CWndShadow&) = delete;
    CWndShadow& operator=(const CWndShadow&) = delete;

    void Create(HWND parent);
    // Recomputes the bitmap and places the shadow window.
    void Update(HWND parent);

    bool SetSize(int size);            // -20..20
    bool SetSharpness(unsigned int s);  // 0..20
    bool SetDarkness(unsigned int d);   // 0..255
    bool SetPosition(int x, int y);    // -20..20 each
    bool SetColor(std::uint32_t rgb);

    HWND GetHWND() const { return m_hWnd; }
    std::uint8_t GetStatus() const { return m_status; }
    bool IsUpdatePending() const { return m_bUpdate; }
    const ShadowParams& Params() const { return m_params; }
    const ShadowBitmap& Bitmap() const { return m_bitmap; }

private:
    static LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Show(HWND parent);
    void MoveToParent(HWND parent);

    HWND m_hWnd = nullptr;
    HWND m_hParent = nullptr;
    WNDPROC m_oldProc = nullptr;
    std::uint8_t m_status = 0;
    ShadowParams m_params;
    std::uint32_t m_lastSize = 0;
    bool m_bUpdate = false;
    ShadowBitmap m_bitmap;
};

}  // namespace kvui
