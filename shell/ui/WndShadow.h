// The soft drop shadow of a window: the silhouette of the window's region,
// widened by a round brush, drawn in a bitmap larger than the window by
// `size` on every side and shifted by the offsets. The window itself covers
// the middle, so the middle is left transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "win/WinMessages.h"

namespace kvui {

struct ShadowParams {
    std::uint8_t darkness = 150;  // opacity of the shadow core
    std::uint8_t sharpness = 5;   // width of the soft edge
    std::int8_t size = 0;         // extent beyond the window on every side
    std::int8_t xOffset = 5;
    std::int8_t yOffset = 5;
    std::uint32_t color = 0;      // 0x00RRGGBB
};

// One row of a region: the leftmost and rightmost inside pixels, or empty.
struct RowSpan {
    int left = 0;
    int right = -1;  // right < left: no pixel of the row is inside
    bool Empty() const { return right < left; }
};

struct ShadowBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied 0xAARRGGBB, row-major
    std::uint8_t AlphaAt(int x, int y) const {
        return static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * width + x] >> 24);
    }
};

// The spans of a window region given as an inside test over width x height.
template <typename Inside>
std::vector<RowSpan> RegionSpans(int width, int height, Inside inside) {
    std::vector<RowSpan> rows(static_cast<std::size_t>(height > 0 ? height : 0));
    for (int y = 0; y < height; ++y) {
        int l = 0;
        while (l < width && !inside(l, y)) ++l;
        if (l == width) continue;
        int r = width - 1;
        while (r > l && !inside(r, y)) --r;
        rows[static_cast<std::size_t>(y)] = RowSpan{l, r};
    }
    return rows;
}

// The silhouette in bitmap rows (window rows shifted by size, margins empty),
// shrunk by (sharpness - size) steps when the sharpness exceeds the size.
std::vector<RowSpan> ShadowSilhouette(const std::vector<RowSpan>& region, const ShadowParams& p);

// The round brush of radius max(sharpness, size): (2R+1)^2 opacities.
std::vector<std::uint8_t> ShadowBrush(const ShadowParams& p, int* radius);

// The whole shadow of a window `width` x `height` with the given region rows.
ShadowBitmap ComputeShadow(int width, int height, const std::vector<RowSpan>& region,
                           const ShadowParams& p);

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
