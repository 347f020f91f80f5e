// The GPS page's filters: the speed header's one-item menu (CSearchMenu), the
// speed filter (CSearchFilter) that replaces the shown rows by the rows of
// the whole result that meet a speed condition, and the export row dialog
// (CSearchFilterDlg) that picks every row or per vehicle rows at least 15,
// 30, 60, 300 or 600 seconds apart for the export.
//
// Threads: UI thread only; the rows are read and replaced under the page's lock.
#pragma once

#include "dui/UIlib.h"
#include "shell/ui/SmallWindow.h"
#include "shell/ui/PopupWnd.h"

class CSearchGPS;

class CSearchMenu : public kvui::CKvMenuWnd {
public:
    void InitMenuText() override;
};

// The shared parts of the two dialogs: skin, notifications, round corners.
class CSearchDialogBase : public CSmallWindow {
protected:
    CSearchDialogBase(CSearchGPS* page, LPCTSTR skinFile) : CSmallWindow(skinFile), m_pPage(page) {}
    dui::CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }
    void SetOwnText(LPCTSTR name);

    CSearchGPS* m_pPage;
};

class CSearchFilter : public CSearchDialogBase {
public:
    explicit CSearchFilter(CSearchGPS* page) : CSearchDialogBase(page, L"SearchFilter.xml") {}
    void Notify(dui::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"SearchFilter"; }
    void InitWindow() override;

private:
    void Apply();
    dui::CComboUI* m_pType = nullptr;
    dui::CComboUI* m_pValue = nullptr;
};

class CSearchFilterDlg : public CSearchDialogBase {
public:
    static constexpr int kEstimateDivisor = 3000;
    explicit CSearchFilterDlg(CSearchGPS* page) : CSearchDialogBase(page, L"SearchFilterDlg.xml") {}
    void Notify(dui::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"SearchFilterDlg"; }
    void InitWindow() override;

private:
    void OnOptionClicked(int option, bool wasChecked);
    void OnOk();
};

// The estimate text of an option that keeps `withoutAddress` rows without
// an address.
std::wstring ExportEstimateText(int withoutAddress);
