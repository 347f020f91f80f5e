/*
 * Turns typed coordinates into a fence's points text, then draws it on the page's map or stores it
 * through the web service. Both buttons go through BuildPoints, so an incomplete form stops before
 * anything is drawn or sent. StartAdd packs the name, points, shape and window handle into a
 * request for a one-shot worker, and AddFence works from that request alone. Its outcome comes
 * back as a posted text id, which HandleCustomMessage shows in a box. m_addRunning admits one add
 * at a time and is also what the destructor waits for.
 */
#include "fences/RegionAdd_define_Dlg.h"

#include <memory>

#include "fences/EfRecords.h"
#include "fences/KvRegion.h"
#include "fences/RegionGlobals.h"
#include "fences/RegionMessages.h"
#include "fences/UIProcessThread.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Thread.h"
#include "win/Window.h"

namespace {

// Hands an outcome's text id to the dialog's thread; dropped with the dialog.
void PostOutcome(HWND dialog, const wchar_t* textId) {
    // The string travels with the message: HandleCustomMessage frees it after a successful post,
    // and a post that fails leaves it to be freed here.
    auto* text = new std::wstring(textId);
    if (!dialog || !win::PostMessage(dialog, WM_FENCE_ADD_OUTCOME, 0, reinterpret_cast<LPARAM>(text))) delete text;
}

}  // namespace

void SThreadEfAddCar_define::Run() {
    RegionAdd_define_Dlg::AddFence(m_request);
    // m_running refers to the dialog's own flag, so it is cleared last: once it reads false, the
    // destructor may go on to free the worker and the flag.
    m_running = false;
}

RegionAdd_define_Dlg::RegionAdd_define_Dlg() { m_PaintManager.SetInstance(nullptr); }

RegionAdd_define_Dlg::~RegionAdd_define_Dlg() {
    // The worker's run holds no pointer to the dialog, but its object is ours.
    PumpUntil([this] { return !m_addRunning; });
    delete m_pAddWorker;
    if (win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

void RegionAdd_define_Dlg::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        win::SetWindowText(m_hWnd, GetLangText(L"Region_newef").c_str());
        BindControls();
        InitTexts();
        ShowRoundForm();
    } else if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"regionmanage_btnclose" || name == L"regioadd_closebtn") CloseDlg();
        else if (name == L"regioadd_add") StartAdd();
        else if (name == L"regioadd_show") ShowOnMap();
        else if (name == L"regioadd_type_round") ShowForm(true);
        else if (name == L"regioadd_type_rect") ShowForm(false);
    }
}

// Only the name field is kept; the coordinate fields are looked up again at each read. If this
// lookup fails, StartAdd sends an empty name, which AddFence refuses.
void RegionAdd_define_Dlg::BindControls() { m_pName = m_PaintManager.FindControl(L"regioadd_efname"); }

void RegionAdd_define_Dlg::InitTexts() {
    SetTexts({{L"regioadd_txtitle", L"Region_newef"},
              {L"regioadd_addef", L"Region_EfName"},
              {L"regioadd_add", L"RegionDashShip_add"},
              {L"regioadd_show", L"RegionDashShip_show"},
              {L"regioadd_text_type_round", L"RegionDashShip_fineType_round"},
              {L"regioadd_text_type_rect", L"RegionDashShip_fineType_rect"},
              {L"regionadd_round_jindu", L"RegionDashShip_centerjindu"},
              {L"regionadd_round_weidu", L"RegionDashShip_centerweidu"},
              {L"regionadd_round_banjin", L"RegionDashShip_centerbanjin"},
              {L"regionadd_rect_jindu_lt", L"RegionDashShip_ltjindu"},
              {L"regionadd_rect_weidu_lt", L"RegionDashShip_ltweidu"},
              {L"regionadd_rect_jindu_rb", L"RegionDashShip_rbjindu"},
              {L"regionadd_rect_weidu_rb", L"RegionDashShip_rbweidu"}});
}

void RegionAdd_define_Dlg::ShowForm(bool round) {
    const std::pair<const wchar_t*, bool> states[] = {{L"regionadd_round", round},
                                                      {L"regionadd_rect", !round},
                                                      {L"regioadd_type_round", round},
                                                      {L"regioadd_type_rect", !round}};
    for (const auto& [name, on] : states) {
        dui::CControlUI* c = m_PaintManager.FindControl(name);
        if (!c) continue;
        // The table mixes panels and option buttons, told apart by the Option interface:
        // ShowForm(false) hides the round panel, shows the rectangle panel and moves the selection
        // to the rectangle button.
        if (auto* option = static_cast<dui::COptionUI*>(c->GetInterface(L"Option"))) option->Selected(on);
        else c->SetVisible(on);
    }
}

std::wstring RegionAdd_define_Dlg::FieldText(const wchar_t* name) const {
    dui::CControlUI* c = const_cast<dui::CPaintManagerUI&>(m_PaintManager).FindControl(name);
    return c ? std::wstring(c->GetText()) : std::wstring();
}

void RegionAdd_define_Dlg::Message(const std::wstring& textId) const {
    kvui::ShowMessageDialog(program::MainWindow.load(), GetLangText(L"ChnConfig_Message_ClueOn").c_str(),
                            GetLangText(textId).c_str(), 0, kvui::MB_ICONKIND_EXCLAMATION);
}

bool RegionAdd_define_Dlg::BuildPoints(std::string& points, int& shape) {
    dui::CControlUI* round = m_PaintManager.FindControl(L"regioadd_type_round");
    auto* option = round ? static_cast<dui::COptionUI*>(round->GetInterface(L"Option")) : nullptr;
    std::wstring text;
    // Anything but a selected round button, even a missing one, is read as a rectangle.
    if (option && option->IsSelected()) {
        shape = kEfRound;
        // Centre first, radius last: fields 113.5, 22.8 and 500 give "113.5,22.8,500".
        text = FieldText(L"regionadd_round_jindu_edit") + L"," + FieldText(L"regionadd_round_weidu_edit") + L"," +
               FieldText(L"regionadd_round_banjin_edit");
    } else {
        shape = kEfRectangle;
        // Two typed corners give four points: 113.5,22.8 and 113.9,22.5 become
        // "113.5,22.8,113.9,22.8,113.9,22.5,113.5,22.5".
        const std::wstring a = FieldText(L"regionadd_rect_jindu_ltedit"), b = FieldText(L"regionadd_rect_weidu_ltedit"),
                           c = FieldText(L"regionadd_rect_jindu_rb_edit"), d = FieldText(L"regionadd_rect_weidu_rb_edit");
        // Corners left-top, right-top, right-bottom, left-bottom.
        text = a + L"," + b + L"," + c + L"," + b + L"," + c + L"," + d + L"," + a + L"," + d;
    }
    points = win::WideToCp936(text);
    // An empty or non-numeric field leaves the fence incomplete: nothing is drawn, stored or started.
    if (IsEfShapeComplete(shape, points)) return true;
    // Both outputs are reset, since StartAdd passes its members here and a refused form must not
    // leave half-built points in them.
    points.clear();
    shape = -1;
    Message(L"RegionDashShip_formatnotfull");
    return false;
}

void RegionAdd_define_Dlg::ShowOnMap() {
    // Locals keep a preview from changing the points and shape that the last add left in the
    // members.
    std::string points;
    int shape = -1;
    if (BuildPoints(points, shape) && m_pPage) m_pPage->ShowRegion(shape, points.c_str());
}

void RegionAdd_define_Dlg::StartAdd() {
    m_shape = -1;
    m_points.clear();
    if (!BuildPoints(m_points, m_shape)) return;
    CurrentEfShape = m_shape;
    // One add at a time: a second click while one runs is refused.
    if (m_addRunning.exchange(true)) {
        FenceNotice(GetFenceBusyText());
        return;
    }
    // The flag was clear, so the previous worker's run is over and its object can be replaced.
    delete m_pAddWorker;
    EfDefineRequest request{m_pName ? std::wstring(m_pName->GetText()) : std::wstring(), m_points, m_shape, m_hWnd};
    m_pAddWorker = new SThreadEfAddCar_define(std::move(request), m_addRunning);
    if (!m_pAddWorker->Start(1)) {
        // A worker that did not start cannot clear the flag; left set, it would refuse later adds
        // and keep the destructor waiting.
        m_addRunning = false;
        return;
    }
    win::Sleep(kFenceStartPauseMs);
}

void RegionAdd_define_Dlg::AddFence(const EfDefineRequest& request) {
    std::unique_ptr<CQuillet, void (*)(CQuillet*)> service(ConnectWebService(), &FreeWebService);
    // The connection is tested before the name, so with both missing the operator hears of the
    // connection. The deleter releases the service on each later return.
    if (!service) return PostOutcome(request.dialog, L"Region_MessageConnectWrapper");
    if (request.name.empty()) return PostOutcome(request.dialog, L"Region_RegionNameNull");
    ef_info_t ef;
    ef.Title = win::WideToCp936(request.name);
    ef.XYS = request.points;
    ef.RegionType = std::to_string(request.shape);
    ef.Company = UserGroupText();
    ef.UserName = win::WideToCp936(program::GetLoginValues().user);
    FenceNotice(GetLangText(L"Region_MsgCurrAddEfcar"), false, true);
    std::string newId;
    const int added = service->AddEf(ef, newId);
    PostOutcome(request.dialog, AddEfOutcomeId(added, newId));
}

LRESULT RegionAdd_define_Dlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_FENCE_ADD_OUTCOME) {
        std::unique_ptr<std::wstring> textId(reinterpret_cast<std::wstring*>(lParam));
        // The box tells the outcome: the standing "adding" notice goes.
        HideFenceNotice();
        if (textId) Message(*textId);
        return 0;
    }
    return CRegionDlgFrame::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void RegionAdd_define_Dlg::CloseDlg() {
    // A running add has its own copy of the points, so clearing these does not disturb it.
    m_points.clear();
    if (m_pPage) m_pPage->ForgetTypedDialog();
    // The modal run ends with the window; the page releases the dialog then.
    Close(1);
}
