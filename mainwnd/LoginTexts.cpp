/*
 * Reads numbers and an address out of two fixed-format control texts with swscanf, whose count of
 * converted items or preset defaults tell what was missing.
 */
#include "mainwnd/LoginTexts.h"

#include <cwchar>

bool ParseServerState(const wchar_t* text, int& state, int& error) {
    return text && std::swscanf(text, L"STATE:%d ERRCODE:%d", &state, &error) == 2;
}

void ParseWebServiceAddress(const std::wstring& answer, std::wstring& address, int& port) {
    wchar_t text[256] = {};
    port = 0;
    // The width 255 leaves the last of the 256 characters for the terminator.
    std::swscanf(answer.c_str(), L"WEBSERVICE IP:%255ls PORT:%d", text, &port);
    address = text;
}
