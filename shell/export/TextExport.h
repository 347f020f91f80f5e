// The one writer of the system's CSV and TXT exports. A line is its cells
// joined by ",", in code page 936, ended by "\r\n". A cell that holds a
// comma, a double quote or a line break is written in double quotes with its
// quotes doubled, so that no text shifts the columns; every other cell is
// written as it stands.
//
// Threads: a file object is used by one thread at a time; TextExportLine is
// reentrant.
#pragma once

#include <string>
#include <vector>

// The bytes of one export line, "\r\n" included.
std::string TextExportLine(const std::vector<std::wstring>& cells);

// An export file: created at construction (an existing file is replaced) and
// held with an exclusive lock until it is closed.
class TextExportFile {
public:
    // `path` is a Windows path (win::MapPath).
    explicit TextExportFile(const std::wstring& path);
    ~TextExportFile();
    TextExportFile(const TextExportFile&) = delete;
    TextExportFile& operator=(const TextExportFile&) = delete;

    // False when the file could not be created or is locked by another writer.
    bool IsOpen() const { return m_fd >= 0; }
    bool WriteRow(const std::vector<std::wstring>& cells);
    // Bytes made by TextExportLine.
    bool WriteBytes(const std::string& bytes);
    // False when the file was never open or a write failed.
    bool Close();

private:
    int m_fd = -1;
    bool m_failed = false;
};
