// The device part's start of the upload tool: the tool holds its lock file
// open while it runs, so a lock file that can be opened means no tool runs
// and one is started; otherwise the running tool is asked to show itself
// through the show-request block.
#include "devconfig/ConfigIds.h"
#include "devconfig/DeviceConfig.h"
#include "win/CodePage.h"
#include "win/LockFile.h"
#include "win/Path.h"
#include "win/Process.h"

void CDeviceConfig::StartFtpClientTool() {
    const std::wstring folder = win::ProgramFolder();
    win::ExclusiveFile lock;
    if (lock.Open(folder + configids::kFtpToolLockFile)) {
        lock.Close();
        win::ReleaseProcess(m_toolPid);
        m_toolPid = win::StartProcess(folder + win::Utf8ToWide(win::ExecutableFileName(configids::kFtpToolProgram)));
        return;
    }
    if (BYTE* view = m_toolBlock.Data()) view[0] = 1;
}
