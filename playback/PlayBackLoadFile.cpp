/*
 * Builds the download tab from its skin and offers functions that work on download rows and layout
 * trees. Create loads the layout and InitControls then finds the controls by name and labels them;
 * without a root it does nothing. AddDownloadRow builds a row from a layout of its own and leaves
 * in it what later clicks need: the local path as user data and the row's address as a tag.
 * OpenInExplorer reads that path back from the control that was clicked.
 */
#include "playback/PlayBackLoadFile.h"

#include <cstdio>
#include <filesystem>

#include "dui/SystemDialogs.h"
#include "playback/PlayBackTexts.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

// Goes from the row to the column's container and on to the item in it. The casts give null for a
// null pointer as well as for another type, so callers can pass an unchecked row and test just the
// result.
dui::CControlUI* ColumnContent(dui::CControlUI* row, int column, int index = 0) {
    auto* r = dynamic_cast<dui::CContainerUI*>(row);
    auto* col = r ? dynamic_cast<dui::CContainerUI*>(r->GetItemAt(column)) : nullptr;
    return col ? col->GetItemAt(index) : nullptr;
}

}  // namespace

CPlayBackLoadFile::CPlayBackLoadFile(CKvPlayBack* owner, LPCTSTR skinFile, HWND parent)
    : m_hParent(parent), m_skinFile(skinFile ? skinFile : L""), m_pOwner(owner) {}

// Touches the combo box, so the control tree has to outlive this object.
CPlayBackLoadFile::~CPlayBackLoadFile() {
    if (m_pCbType) m_pCbType->RemoveAll();
}

// The root is handed out by GetRoot; this class does not delete it.
bool CPlayBackLoadFile::Create() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

void CPlayBackLoadFile::InitControls() {
    if (!m_pRoot) return;
    // Labels the named control and returns it, or null when the skin has none, so the members
    // filled from it can be null.
    auto text = [this](LPCTSTR name, LPCTSTR id) {
        dui::CControlUI* c = FindIn(m_pRoot, name);
        if (c) c->SetText(GetLangText(id).c_str());
        return c;
    };
    m_pCbType = dynamic_cast<dui::CComboUI*>(FindIn(m_pRoot, L"playback_cbdowntype"));
    if (m_pCbType) {
        // The order of adding fixes the positions: in a combo box the skin left empty, IFV is item
        // 0 and AVI item 1.
        m_pItemIfv = new dui::CListLabelElementUI;
        m_pItemIfv->SetText(GetLangText(L"PlayBackFrm_CbTypeIfv").c_str());
        m_pCbType->Add(m_pItemIfv);
        m_pItemAvi = new dui::CListLabelElementUI;
        m_pItemAvi->SetText(GetLangText(L"PlayBackFrm_CbTypeAvi").c_str());
        m_pCbType->Add(m_pItemAvi);
    }
    m_pLbType = text(L"playback_labdowntype", L"PlayBackFrm_LbDownType");
    m_pBtSavePath = text(L"playback_btsetsavepath", L"PlayBackFrm_BtSavePath");
    m_pBtOpenPath = text(L"playback_btopenfilepath", L"PlayBackFrm_BtOpenDir");
    m_pBtDelete = text(L"playback_btdeletefile", L"PlayBackFrm_BtDeletefile");
    text(L"playback_listitemfilename", L"DeviceInfo_text_dvrname");
    text(L"playback_listitemchn", L"PlayBackFrm_LHChn");
    text(L"playback_listitemstarttime", L"PlayBackFrm_LHStarttime");
    text(L"playback_listitemendtime", L"PlayBackFrm_LHEndtime");
    text(L"playback_listitemprogress", L"PlayBackFrm_LHDownProgress");
}

// Rows are addressed by position, not by name. Moving a column or an item in
// "PlayBackLoadItem.xml" means changing the indexes here and in AddDownloadRow.
dui::CContainerUI* RowTransferPart(dui::CControlUI* row) {
    return dynamic_cast<dui::CContainerUI*>(ColumnContent(row, 5, 1));
}

dui::CContainerUI* RowOperationPart(dui::CControlUI* row) {
    return dynamic_cast<dui::CContainerUI*>(ColumnContent(row, 6, 1));
}

dui::CListContainerElementUI* AddDownloadRow(dui::CListUI* list, const RecordFileInfo& record,
                                             const std::wstring& localPath) {
    if (!list) return nullptr;
    dui::CDialogBuilder builder;
    dui::CControlUI* built = builder.Create(L"PlayBackLoadItem.xml");
    auto* row = dynamic_cast<dui::CListContainerElementUI*>(built);
    // The layout may load and still not be a list row. The cast is null then, so the control is
    // deleted through its original pointer.
    if (!row) {
        delete built;
        return nullptr;
    }
    auto set = [row](int column, const std::wstring& text) {
        if (dui::CControlUI* c = ColumnContent(row, column)) c->SetText(text.c_str());
    };
    wchar_t ch[16];
    // Pads to two digits: channel 3 shows as "03".
    std::swprintf(ch, 16, L"%02d", record.channel);
    set(1, record.deviceName);
    set(2, ch);
    set(3, FormatDateTimeText(record.downloadStart));
    set(4, FormatDateTimeText(record.downloadEnd));
    if (dui::CContainerUI* transfer = RowTransferPart(row)) {
        if (auto* bar = dynamic_cast<dui::CProgressUI*>(transfer->GetItemAt(1))) {
            // The bar counts in percent and starts empty.
            bar->SetMinValue(0);
            bar->SetMaxValue(100);
            bar->SetValue(0);
        }
        if (dui::CControlUI* label = transfer->GetItemAt(2))
            label->SetText(GetLangText(L"PlayBackFrm_Lhtxdownwait").c_str());
    }
    if (dui::CContainerUI* ops = RowOperationPart(row)) {
        // The open-folder and play buttons carry the full local path; OpenInExplorer takes it from
        // there.
        for (int i : {0, 2})
            if (dui::CControlUI* b = ops->GetItemAt(i)) b->SetUserData(localPath.c_str());
        // The redownload button leads back to its row by address, which holds just as long as the
        // row exists.
        if (dui::CControlUI* redo = ops->GetItemAt(4)) redo->SetTag(reinterpret_cast<UINT_PTR>(row));
    }
    row->SetFixedHeight(40);
    // A list that refuses the row has not taken it over, so it is deleted here.
    if (!list->Add(row)) {
        delete row;
        return nullptr;
    }
    return row;
}

// The stored path is in Windows form and is mapped to the local file system before use. When the
// file is missing, the folder is opened instead: "C:\rec\a.avi" leads to "C:\rec". A path without
// a backslash, the empty one included, does nothing.
void OpenInExplorer(dui::CControlUI* sender) {
    if (!sender) return;
    const std::wstring path(sender->GetUserData());
    std::error_code ec;
    const std::string fsPath = win::MapPath(path);
    // The error-code overload does not throw; a path that cannot be examined counts as missing.
    if (!path.empty() && std::filesystem::exists(fsPath, ec)) {
        dui::ShowFileInFileManager(win::Utf8ToWide(fsPath));
        return;
    }
    const auto slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return;
    dui::OpenFolderInFileManager(win::Utf8ToWide(win::MapPath(path.substr(0, slash))));
}

// Searches depth first and tests a control before its children, so the first match in layout order
// wins. A null root gives null, which lets the recursion pass on items unchecked.
dui::CControlUI* FindIn(dui::CControlUI* root, LPCTSTR name) {
    if (!root) return nullptr;
    if (root->GetName() == name) return root;
    // A list's items are its rows: its header (the column titles) is searched
    // on its own.
    if (auto* list = dynamic_cast<dui::CListUI*>(root))
        if (dui::CControlUI* found = FindIn(list->GetHeader(), name)) return found;
    auto* container = dynamic_cast<dui::CContainerUI*>(root);
    for (int i = 0; container && i < container->GetCount(); ++i)
        if (dui::CControlUI* found = FindIn(container->GetItemAt(i), name)) return found;
    return nullptr;
}

// The images are 16-pixel tiles stacked in one file: the first button at 0 and pressed at 16, the
// second at 32 and pressed at 48, the thumb at 64. The thumb looks the same in its four states.
void SetScrollBarImages(dui::CScrollBarUI* bar) {
    if (!bar) return;
    const wchar_t* b1 = L"file='scroll.png' source='0,0,16,16'";
    const wchar_t* b1m = L"file='scroll.png' source='0,0,16,16' mask='#FFFF00FF'";
    const wchar_t* b2 = L"file='scroll.png' source='0,32,16,48' mask='#FFFF00FF'";
    const wchar_t* thumb = L"file='scroll.png' source='0,64,16,80' corner='2,2,2,2' mask='#FFFF00FF'";
    bar->SetImage(L"button1normalimage", b1);
    bar->SetImage(L"button1hotimage", b1m);
    bar->SetImage(L"button1disabledimage", b1m);
    bar->SetImage(L"button1pushedimage", L"file='scroll.png' source='0,16,16,32' mask='#FFFF00FF'");
    bar->SetImage(L"button2normalimage", b2);
    bar->SetImage(L"button2hotimage", b2);
    bar->SetImage(L"button2disabledimage", b2);
    bar->SetImage(L"button2pushedimage", L"file='scroll.png' source='0,48,16,64' mask='#FFFF00FF'");
    for (const wchar_t* state : {L"thumbnormalimage", L"thumbhotimage", L"thumbpushedimage", L"thumbdisabledimage"})
        bar->SetImage(state, thumb);
}
