/*
 * Passes the current idle limit to the page's pane check.
 */
#include "preview/CloseVideoThread.h"

#include "preview/KvPreview.h"

void CCloseVideoThread::Run(void* user) {
    if (auto* page = static_cast<CKvPreview*>(user)) page->CheckIdlePanes(m_limitMs.load());
}
