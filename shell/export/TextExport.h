// The one writer of the system's CSV and TXT exports. A line is its cells
// joined by ",", in code page 936, ended by "\r\n". A cell that holds a
// comma, a double quote or a line break is written in double quotes with its
// quotes doubled, so that no text shifts the columns. A text that a
// spreadsheet would open as a formula (it starts with "=", "+", "-", "@", a
// tab or a carriage return and is no plain number) is written with a leading
// apostrophe.
//
// Threads: a file object is used by one thread at a time; TextExportLine is
// reentrant.
#pragma once

#include <string>
#include <vector>

#include "win/FreshFile.h"

// The bytes of one export line, "\r\n" included.
std::string TextExportLine(const std::vector<std::wstring>& cells);

// An export file: written under a fresh name from construction on and put in
// place of an existing file (never written through a link at the name) when
// it is closed; an existing file of the name stays locked exclusively till
// then.
class TextExportFile {
public:
    // `path` is a Windows path (win::MapPath).
    explicit TextExportFile(const std::wstring& path);
    ~TextExportFile();
    TextExportFile(const TextExportFile&) = delete;
    TextExportFile& operator=(const TextExportFile&) = delete;

    // False when the file could not be created or is locked by another writer.
    bool IsOpen() const { return m_file.IsOpen(); }
    bool WriteRow(const std::vector<std::wstring>& cells);
    // Bytes made by TextExportLine.
    bool WriteBytes(const std::string& bytes);
    // Puts the file in place; false when it was never open or a write
    // failed (nothing is put in place then).
    bool Close();

private:
    win::FreshFile m_file;
    int m_lock = -1;  // the existing file of the name, locked
};
