// Readers of the control's texts around a login: the server-state text of
// the server-state event and the web-service address the platform announces.
//
// Threads: plain functions.
#pragma once

#include <string>

// "STATE:<n> ERRCODE:<n>": false when the text lacks either number.
bool ParseServerState(const wchar_t* text, int& state, int& error);

// "WEBSERVICE IP:<address> PORT:<n>": the address (up to 255 characters,
// empty when there is none) and the port (0 when there is none).
void ParseWebServiceAddress(const std::wstring& answer, std::wstring& address, int& port);
