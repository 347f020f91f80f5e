// The playback page's export of the found recordings to a workbook: one row
// per recording, a recording without a seamless neighbour in its channel in
// red with a note.
#include <cstdio>

#include "dui/SystemDialogs.h"
#include "playback/KvPlayBack.h"
#include "playback/PlayBackTexts.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "shell/export/ExcelAutomation.h"
#include "shell/ui/MessageDialog.h"
#include "shell/ProgramState.h"

namespace {

// The insertion runs before the leading bracket is added, so position 4 counts from the bare text:
// "2024-05-06" becomes "[2024]-05-06".
std::wstring TimeText(std::int32_t t) { return L"[" + FormatDateTimeText(t).insert(4, L"]"); }

}  // namespace

// Answers false when there is nothing to export, the book cannot be opened or saving fails. The
// records are a local vector, so the marks set below stay within this export.
bool CKvPlayBack::ExportFoundFilesTo(const std::wstring& path) {
    std::vector<RecordFileInfo> records = FoundFiles(m_deviceId);
    if (records.empty() || ExcelOpenBook(path) == -1) return false;
    const int sheet = ExcelAddSheet(GetLangText(L"PlayBackFrm_videolog"));
    ExcelSelectSheet(sheet);
    static const wchar_t* const kHeaders[] = {L"PlayBackFrm_chn", L"PlayBackFrm_videotype", L"PlayBackFrm_start_time",
                                              L"PlayBackFrm_end_time", L"PlayBackFrm_filename", L"PlayBackFrm_filesize",
                                              L"PlayBackFrm_video_timelen", L"PlayBackFrm_biaozhu"};
    // Workbook columns and rows count from 1, hence c + 1; the headers take row 1 and the records
    // start at row 2.
    for (int c = 0; c < 8; ++c) ExcelSetCell(c + 1, 1, GetLangText(kHeaders[c]), 0, true, false);
    // Must come before the loop, which reads each record's mark for both the colour and the last
    // column.
    MarkGaps(records);
    long row = 2;
    for (const RecordFileInfo& r : records) {
        auto model = DeviceMap.find(r.deviceId);
        const bool rv41 = model != DeviceMap.end() && IsRv41Model(model->second.model);
        const std::wstring typeId = RecordTypeTextId(r.recordType, rv41);
        std::uint8_t type = r.recordType;
        // Bit 64 is dropped only for the number shown when the type has no text: 66 is shown as 2.
        // The text lookup above gets the full value.
        if (type & 64) type = static_cast<std::uint8_t>(type - 64);
        wchar_t size[32], length[32];
        // Dividing by a double keeps the fraction: 1572864 comes out as "1.50".
        std::swprintf(size, 32, L"%.2f", r.fileSize / 1048576.0);
        const int seconds = r.end - r.start;
        // 3725 seconds give "01:02:05"; hours are not wrapped at 24.
        std::swprintf(length, 32, L"%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        const std::wstring cells[] = {std::to_wstring(r.channel),
                                      typeId.empty() ? std::to_wstring(type) : GetLangText(typeId),
                                      TimeText(r.start),
                                      TimeText(r.end),
                                      r.fileName,
                                      size,
                                      length,
                                      r.mark ? GetLangText(L"PlayBackFrm_biaozhuText") : std::wstring()};
        // The cells follow the order of kHeaders, so a new column needs an entry in both arrays
        // and a higher count in both loops.
        for (int c = 0; c < 8; ++c) ExcelSetCell(c + 1, row, cells[c], r.mark ? 255 : 0, true, false);
        ++row;
    }
    return ExcelSaveAndClose() == 0;
}

void CKvPlayBack::ExportFoundFiles() {
    // Asked before the dialog opens, so the user does not choose a file for an empty export.
    if (FoundFiles(m_deviceId).empty()) return;
    dui::FileDialogOptions options;
    options.save = true;
    options.owner = m_hParent;
    options.defaultExt = L"xls";
    options.filter = L"xls File (*.xls)|*.xls|";
    std::wstring path;
    if (!dui::ShowFileDialog(options, &path) || path.empty()) return;
    if (ExportFoundFilesTo(path))
        kvui::ShowMessageDialog(program::MainWindow.load(), GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                                GetLangText(L"PlayBackFrm_savexlsok").c_str(), 0, kvui::MB_ICONKIND_ASTERISK);
}
