/*
 * Switches one pointer between a private buffer and the mapped view, so callers use the same
 * access before and after Open. Open needs the name and Close clears it, so a closed object cannot
 * be opened again.
 */
#include "shell/SharedBlock.h"

#include "win/SharedMemory.h"

#include <cstdio>
#include <cstring>

SharedBlock::SharedBlock(std::wstring name)
    : m_name(std::move(name)), m_private(new BYTE[kViewSize]()) {
    // Assigned in the body because m_view is declared before m_private and would be initialised
    // before the buffer exists.
    m_view = m_private.get();
}

SharedBlock::~SharedBlock() { Close(); }

bool SharedBlock::Open() {
    if (m_name.empty()) return false;
    // A repeated call only reports the earlier result; a view that failed to map is not tried
    // again.
    if (m_mapping) return m_view != nullptr && m_view != m_private.get();
    m_mapping = win::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(kMappingSize), m_name.c_str());
    if (!m_mapping) {
        std::printf("Could not create file mapping object (%u).\n", win::GetLastError());
        return false;
    }
    void* view = win::MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, kViewSize);
    if (!view) {
        std::printf("Could not map view of file (%u).\n", win::GetLastError());
        m_view = nullptr;
        return false;
    }
    // Bytes written to the private buffer before this point are not carried over.
    m_view = static_cast<BYTE*>(view);
    return true;
}

void SharedBlock::WriteText(const char* text) {
    if (!m_view || !text) return;
    std::memcpy(m_view, text, strnlen(text, kViewSize));
}

BOOL SharedBlock::Close() {
    m_name.clear();
    if (m_view && m_view != m_private.get()) win::UnmapViewOfFile(m_view);
    m_view = m_private.get();
    if (!m_mapping) return 0;
    BOOL closed = win::CloseHandle(m_mapping);
    m_mapping = nullptr;
    return closed;
}
