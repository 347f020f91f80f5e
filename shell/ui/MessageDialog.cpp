/*
 * Shows a skinned message box and turns clicks or a system close into an answer code. Build
 * creates the window, whose WM_CREATE handler loads the skin and finds the buttons, and then fills
 * in the texts, widens the box and centres it. Clicks reach Notify, which passes OK or Cancel to
 * Answer; that informs the notify window, keeps the code and closes the box. ShowModal then
 * returns the kept code, while a modeless box deletes itself in OnFinalMessage.
 */
#include "shell/ui/MessageDialog.h"

#include <algorithm>

#include "shell/SystemDep.h"
#include "win/Window.h"

namespace kvui {

namespace {
constexpr UINT_PTR kShadowTimer = 201;
}  // namespace

CMessageDialog::CMessageDialog() = default;
CMessageDialog::~CMessageDialog() = default;

LPCTSTR CMessageDialog::GetWindowClassName() const { return L"UIMessageDialog"; }
UINT CMessageDialog::GetClassStyle() const { return CS_DBLCLKS; }

const wchar_t* CMessageDialog::IconImage(int icon) {
    // The picture holds three tiles, each 111 wide, side by side; kinds 16 and 64 share the
    // rightmost one.
    switch (icon) {
        case 16:
        case 64: return L"file='UI\\MessageDialog\\BK.png' source='222,0,333,120' corner='111,0,0,0'";
        case 32: return L"file='UI\\MessageDialog\\BK.png' source='111,0,222,120' corner='111,0,0,0'";
        case 48: return L"file='UI\\MessageDialog\\BK.png' source='0,0,111,120' corner='111,0,0,0'";
        default: return L"";
    }
}

void CMessageDialog::SetNotifyWindow(dui::CWindowWnd* wnd, LPARAM userValue) {
    m_pNotifyWnd = wnd;
    m_userValue = userValue;
}

void CMessageDialog::SetButtonTexts() {
    if (m_pOk) m_pOk->SetText(GetLangText(L"SearchFilter_btn_ok").c_str());
    if (m_pCancel) m_pCancel->SetText(GetLangText(L"SearchFilter_btn_cancel").c_str());
}

bool CMessageDialog::Build(HWND owner, LPCTSTR caption, LPCTSTR text, int buttons, int icon) {
    if (buttons != 0 && buttons != 1) return false;
    m_hOwner = owner;
    // Must be set before Create, because WM_CREATE arrives during that call and loads this skin.
    // The button pointers used below are filled in there too.
    m_sSkin = L"MessageBoxDialog.xml";
    if (!Create(owner, L"", UI_WNDSTYLE_DIALOG | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                WS_EX_WINDOWEDGE)) {
        return false;
    }
    if (buttons == 0 && m_pCancel) m_pCancel->SetVisible(false);
    const wchar_t* image = IconImage(icon);
    if (*image) {
        if (auto* layout = m_pm.FindControl(L"TextLayout")) layout->SetBkImage(image);
    }
    if (auto* c = m_pm.FindControl(L"caption")) c->SetText(caption);
    if (auto* t = m_pm.FindControl(L"text")) t->SetText(text);
    FitText(text ? text : L"");
    // Comes after FitText, which keeps the left edge and grows the box to the right.
    CenterWindow();
    return true;
}

void CMessageDialog::FitText(const dui::CDuiString& text) {
    RECT client{};
    win::GetClientRect(m_hWnd, &client);
    const int w = client.right - client.left;
    int padding = 0, inset = 0;
    if (auto* layout = m_pm.FindControl(L"TextLayout")) {
        if (auto* box = static_cast<dui::CContainerUI*>(layout->GetInterface(L"Container"))) {
            padding = box->GetChildPadding();
            inset = box->GetInset().left;
        }
    }
    const int room = w - padding - inset - 15;
    // A text of several lines needs the room of its widest line.
    int need = 0;
    // Measures line by line: "ab\ncd" gives count 2 from 0, then the rest from 3. The line without
    // a newline after it ends the loop.
    for (size_t start = 0;;) {
        const size_t end = text.find(L'\n', start);
        const size_t count = end == std::wstring::npos ? std::wstring::npos : end - start;
        need = std::max<int>(need, m_pm.MeasureText(text.substr(start, count)).cx);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    if (need <= room) return;
    RECT rc{};
    win::GetWindowRect(m_hWnd, &rc);
    // Only the width grows, by the shortfall: with a client width of 400, padding 10 and inset 20,
    // room is 355, so a 500 wide line adds 145.
    win::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left + (need - room), rc.bottom - rc.top,
                    TRUE);
}

UINT CMessageDialog::ShowModal(HWND owner, LPCTSTR caption, LPCTSTR text, int buttons, int icon) {
    m_bModeless = false;
    // 0 means the box could not be built; once it has run, the result is nonzero.
    if (!Build(owner, caption, text, buttons, icon)) return 0;
    m_nAnswer = 0;
    UINT code = dui::CWindowWnd::ShowModal();
    // The answer is kept by the box, so a loop that did not see the close
    // message still answers the button.
    if (m_nAnswer) return m_nAnswer;
    return code ? code : static_cast<UINT>(IDCANCEL);
}

bool CMessageDialog::ShowModeless(LPCTSTR caption, LPCTSTR text, int buttons, int icon) {
    m_bModeless = true;
    if (!Build(nullptr, caption, text, buttons, icon)) return false;
    ShowWindow(true);
    return true;
}

void CMessageDialog::Answer(UINT code) {
    if (m_pNotifyWnd && win::IsWindow(m_pNotifyWnd->GetHWND())) {
        // Sent before Close, so the receiver handles the answer while this box still exists.
        m_pNotifyWnd->SendMessage(code == IDOK ? WM_MESSAGEDIALOG_OK : WM_MESSAGEDIALOG_CANCEL,
                                  reinterpret_cast<WPARAM>(m_pNotifyWnd), m_userValue);
    }
    // Stored before Close, since closing a modeless box leads to its deletion and members must not
    // be touched after that.
    m_nAnswer = code;
    Close(code);
}

void CMessageDialog::Notify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const dui::CDuiString name = msg.pSender->GetName();
    if (name == L"MessageBox_OK") Answer(IDOK);
    else if (name == L"MessageBox_Cancel" || name == L"MessageBox_Close") Answer(IDCANCEL);
}

LRESULT CMessageDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE: {
            m_pm.Init(m_hWnd);
            dui::CDialogBuilder builder;
            dui::CControlUI* root = builder.Create(m_sSkin.c_str(), nullptr, nullptr, &m_pm);
            // Without a root the window still opens and the button pointers stay null, which is
            // why their users test them.
            if (root) {
                m_pm.AttachDialog(root);
                m_pOk = m_pm.FindControl(L"MessageBox_OK");
                m_pCancel = m_pm.FindControl(L"MessageBox_Cancel");
            }
            m_pm.AddNotifier(this);
            SetButtonTexts();
            return 0;
        }
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) dui::ApplyRoundCorner(m_pm, m_hWnd);
            break;
        case WM_SHOWWINDOW:
            // The shadow is made once the box is on screen.
            if (wParam && !m_bShadowCreated && !m_bShadowTimer) {
                m_bShadowTimer = true;
                win::SetTimer(m_hWnd, kShadowTimer, 1, nullptr);
            }
            break;
        case WM_TIMER:
            if (wParam == kShadowTimer) {
                // A window timer repeats until killed, and the shadow needs a single tick.
                win::KillTimer(m_hWnd, kShadowTimer);
                if (!m_bShadowCreated) {
                    shadow.SetSize(4);
                    shadow.SetPosition(1, 1);
                    shadow.Create(m_hWnd);
                    m_bShadowCreated = true;
                }
                return 0;
            }
            break;
        case WM_NCCALCSIZE:
        // Returning 0 makes the client area fill the whole window and leaves the system frame
        // undrawn, so the skin supplies the caption.
        case WM_NCPAINT: return 0;
        case WM_NCACTIVATE:
            // Answered here to keep the default handler from drawing a system caption; TRUE on
            // deactivation lets the change go ahead.
            if (!win::IsIconic(m_hWnd)) return wParam == 0 ? TRUE : FALSE;
            break;
        case WM_NCHITTEST: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            win::ScreenToClient(m_hWnd, &pt);
            // HTCAPTION makes the system drag the window by the skin's caption area.
            return dui::IsCaptionPoint(m_pm, m_hWnd, pt) ? HTCAPTION : HTCLIENT;
        }
        case WM_SYSCOMMAND:
            if (wParam == SC_CLOSE) {
                // The system close answers as the Close button does.
                Answer(IDCANCEL);
                return 0;
            }
            break;
        default: break;
    }
    LRESULT res = 0;
    // Messages whose case ends in break come here: the paint manager goes first, and the base
    // class gets what it did not handle.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, res)) return res;
    return dui::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CMessageDialog::OnFinalMessage(HWND hWnd) {
    dui::CWindowWnd::OnFinalMessage(hWnd);
    // Has to stay last, as no member may be used afterwards. A modal box is left alone because
    // ShowMessageDialog keeps it on the stack.
    if (m_bModeless) delete this;
}

UINT ShowMessageDialog(HWND owner, LPCTSTR caption, LPCTSTR text, int buttons, int icon) {
    CMessageDialog box;
    return box.ShowModal(owner, caption, text, buttons, icon);
}

}  // namespace kvui
