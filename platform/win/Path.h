// Windows paths as the system's code writes them, mapped to the file system
// at the point where a file is opened.
#pragma once

#include <string>
#include <string_view>

namespace win {

// The folder of the running executable with its trailing separator, in the
// file system's form (L"/opt/norvane/bin/"). The system appends Windows
// relative paths to it ("Info\\PathConfigInfo.dat"); MapPath turns the whole
// into a file-system path.
std::wstring ProgramFolder();
// Overrides the program folder (tests lay out a run folder of their own).
// An empty text restores the executable's folder.
void SetProgramFolder(std::wstring folder);

// Maps a Windows path to a file-system path in UTF-8: backslashes become
// slashes, doubled separators collapse, and a drive root ("c:\\", "D:/")
// becomes the user's home folder.
std::string MapPath(std::wstring_view windowsPath);
std::string MapPath(std::string_view windowsPathUtf8);

// Where this user's running programs meet: the window registry lives in it
// and named shared memory is scoped by it. $XDG_RUNTIME_DIR/norvane, or
// /tmp/norvane-<uid> without a runtime folder; a process given another
// runtime folder (a test) meets only the processes that share it. Not
// created here.
std::string UserRuntimeFolder();
// The same for a process whose XDG_RUNTIME_DIR is `runtimeDir` (nullptr: unset).
std::string UserRuntimeFolder(const char* runtimeDir);

// This user's configuration folder for the programs: $XDG_CONFIG_HOME/norvane,
// or ~/.config/norvane when that is unset or not absolute. Never the program
// folder. Not created here.
std::string UserConfigFolder();

// Makes a text from outside (a vehicle name, a device file name) safe as one
// path component: separators, "..", control characters and the characters
// Windows forbids in names become '_'; an empty result becomes "_".
std::wstring SafePathComponent(std::wstring_view text);

// A file-system path as the path of an address: every byte outside the
// unreserved characters and "/" percent-encoded.
std::string EncodeUrlPath(std::string_view path);

}  // namespace win
