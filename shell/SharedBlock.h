// A named block of shared memory: a 1025-byte mapping of which the first
// 1024 bytes are mapped. Until Open succeeds (and after Close) Data() points
// to a private zeroed 1024-byte buffer, so writers never need to test.
//
// Threads: one object is used by one thread at a time; the shared bytes are
// not locked (writers store single bytes or whole records their peers poll).
#pragma once

#include "win/WinTypes.h"

#include <memory>
#include <string>

class SharedBlock {
public:
    static constexpr size_t kMappingSize = 1025;
    static constexpr size_t kViewSize = 1024;

    explicit SharedBlock(std::wstring name);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Creates or opens the block and maps its view; false when the block has
    // no name or cannot be mapped (the reason goes to the standard output).
    bool Open();
    // The view; nullptr only when the mapping exists but its view could not
    // be mapped.
    BYTE* Data() const { return m_view; }
    // Copies the text's bytes without its NUL to the start of the view (at
    // most 1024 bytes).
    void WriteText(const char* text);
    // Forgets the name, unmaps the view and closes the mapping; answers
    // whether a mapping was closed (TRUE) or 0 when there was none.
    BOOL Close();

    const std::wstring& Name() const { return m_name; }

private:
    BYTE* m_view;
    std::wstring m_name;
    HANDLE m_mapping = nullptr;
    std::unique_ptr<BYTE[]> m_private;
};
