// RegionAdd_define_Dlg: the typed-in fence dialog. The operator enters a
// round fence by its centre and radius or a rectangle by its top-left and
// bottom-right corners, shows it on the fence map and stores it on the
// server under a name (no vehicles are bound here). The outcome of an add
// comes in a message box; the add runs on SThreadEfAddCar_define with a
// request copied when "Add" was clicked.
//
// Threads: the dialog runs modally on the UI thread and only it touches the
// dialog's windows; the add worker reports through the notice window and
// posts each outcome to the dialog (WM_FENCE_ADD_OUTCOME), whose thread
// shows the box. The add-running flag is set by the dialog's thread and
// cleared by the worker.
#pragma once

#include <atomic>
#include <string>

#include "fences/RegionDlgFrame.h"
#include "shell/SThread.h"

class CKvRegion;
class RegionAdd_define_Dlg;

class RegionAdd_define_DialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    dui::CControlUI* CreateControl(LPCTSTR) override { return nullptr; }
};

// What "Add" hands the worker: it does not depend on the dialog staying open.
struct EfDefineRequest {
    std::wstring name;
    std::string points;  // code page 936
    int shape = 0;
    HWND dialog = nullptr;
};

class SThreadEfAddCar_define : public SThread {
public:
    SThreadEfAddCar_define(EfDefineRequest request, std::atomic<bool>& running)
        : m_request(std::move(request)), m_running(running) {}
    ~SThreadEfAddCar_define() override { Stop(2000); }

protected:
    void Run() override;

private:
    EfDefineRequest m_request;
    std::atomic<bool>& m_running;
};

class RegionAdd_define_Dlg : public CRegionDlgFrame {
public:
    RegionAdd_define_Dlg();
    ~RegionAdd_define_Dlg() override;

    void SetPage(CKvRegion* page) { m_pPage = page; }
    void CloseDlg();
    // The round form: its panel shown and its box ticked.
    void ShowRoundForm() { ShowForm(true); }
    bool IsAdding() const { return m_addRunning; }

    // The points text of the typed fields and its shape kind (0 round, 1
    // rectangle); false with a message box when a needed field is empty or
    // not a number.
    bool BuildPoints(std::string& points, int& shape);
    // The add on the worker (any thread): outcomes go to `request.dialog`.
    static void AddFence(const EfDefineRequest& request);

protected:
    dui::CDuiString GetSkinFile() override { return L"RegionAdd_defined.xml"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override { return m_factory.CreateControl(pstrClass); }
    void Notify(dui::TNotifyUI& msg) override;

private:
    void BindControls();
    void InitTexts();
    void StartAdd();
    void ShowOnMap();
    // The round (or rectangle) panel shown, its box ticked and the other's not.
    void ShowForm(bool round);
    std::wstring FieldText(const wchar_t* name) const;
    void Message(const std::wstring& textId) const;

    CKvRegion* m_pPage = nullptr;
    std::string m_points;
    int m_shape = -1;
    RegionAdd_define_DialogBuilderCallbackEx m_factory;
    dui::CControlUI* m_pName = nullptr;
    std::atomic<bool> m_addRunning{false};
    SThreadEfAddCar_define* m_pAddWorker = nullptr;
};
