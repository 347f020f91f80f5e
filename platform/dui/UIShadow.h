// CShadowUI: the drop shadow of a skinned window: a layered, click-through
// window owned by the window, placed behind it at the window's rectangle
// shifted by the position and grown by the size on every side. It follows
// the window's moves, sizes and visibility through the paint manager's
// message filter, and shows the window's shadow bitmap (ShadowBitmap.h) for
// its size, colour, darkness and sharpness. A skin's shadow image is kept but
// not drawn.
//
// Threads: UI thread of the window.
#pragma once

#include "dui/UIManager.h"

namespace dui {

// Registers, once per name, the class of shadow windows: redrawn on every
// size change, default window procedure.
void RegisterShadowWindowClass(LPCTSTR className);

class CShadowUI : public IMessageFilterUI {
public:
    CShadowUI() = default;
    ~CShadowUI() override;
    CShadowUI(const CShadowUI&) = delete;
    CShadowUI& operator=(const CShadowUI&) = delete;

    // Creates the shadow window for the manager's window.
    void Create(CPaintManagerUI* pPaintManager);
    void ShowShadow(bool bShow);
    bool IsShowShadow() const;

    // Ranges as the skins use them; false (unchanged) outside.
    bool SetSize(int NewSize);              // -20..20
    bool SetSharpness(unsigned int NewSharpness);  // 0..20
    bool SetDarkness(unsigned int NewDarkness);    // 0..255
    bool SetPosition(int NewXOffset, int NewYOffset);  // -20..20 each
    bool SetColor(DWORD NewColor);
    void SetImage(LPCTSTR szImage);
    LPCTSTR GetImage() const;
    int GetSize() const;
    unsigned int GetSharpness() const;
    unsigned int GetDarkness() const;
    POINT GetPosition() const;

    HWND GetHWND() const;
    // Where the shadow belongs for the window's current rectangle.
    RECT ShadowRect() const;

    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void Place();
    // The bitmap for the window's current size, when that or a setting changed.
    void Render(const RECT& windowRect);

    CPaintManagerUI* m_pManager = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bShow = true;
    int m_nSize = 0;
    unsigned int m_nSharpness = 5;
    unsigned int m_nDarkness = 150;
    int m_nxOffset = 5;
    int m_nyOffset = 5;
    DWORD m_Color = 0;
    CDuiString m_sImage;
    bool m_bDirty = true;
    SIZE m_renderedSize{};
};

}  // namespace dui
