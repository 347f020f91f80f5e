/*
 * Turns the program's arguments into login settings. Both ParseCommandLine forms end in one loop
 * that passes the arguments in order to ParseParam, so "loginto" has to come before the login text
 * it enables. At the last argument, incomplete login data switches the automatic login off again.
 */
#include "shell/app/CommandLineInfo.h"

#include "win/CodePage.h"

#include <cstring>

void CNorvane_CommandLineInfo::ParseParam(const wchar_t* param, BOOL bFlag, BOOL bLast) {
    const std::wstring text = param ? param : L"";
    if (bFlag) {
        ParseFlag(win::WideToUtf8(text).c_str());
    } else {
        ParseLoginArgs(text);
    }
    CheckLoginArgs(bLast);
}

void CNorvane_CommandLineInfo::ParseFlag(const char* flag) {
    if (!flag) return;
    if (std::strcmp(flag, "nologindlg") == 0) {
        m_nShowLogin = 0;
    } else if (std::strcmp(flag, "loginto") == 0) {
        m_nAutoLogin = 1;
    }
}

void CNorvane_CommandLineInfo::ParseLoginArgs(const std::wstring& text) {
    // Without an earlier "loginto" the text is ignored.
    if (!m_nAutoLogin) return;
    std::wstring rest = text;
    size_t amp = rest.find(L'&');
    if (amp == std::wstring::npos || amp == 0) return;
    m_strServer = rest.substr(0, amp);
    rest.erase(0, amp + 1);

    amp = rest.find(L'&');
    if (amp == std::wstring::npos || amp == 0) return;
    m_strPort = rest.substr(0, amp);
    rest.erase(0, amp + 1);

    amp = rest.find(L'&');
    // Only the first three separators count, so the password may contain '&' itself: "s&80&u&a&b"
    // gives the password "a&b". Without a third one the rest is the user and the password stays
    // unset.
    if (amp != std::wstring::npos && amp != 0) {
        m_strUser = rest.substr(0, amp);
        m_strPassword = rest.substr(amp + 1);
    } else {
        m_strUser = rest;
    }
}

void CNorvane_CommandLineInfo::CheckLoginArgs(BOOL bLast) {
    if (bLast && (m_strServer.empty() || m_strPort.empty() || m_strUser.empty())) m_nAutoLogin = 0;
}

void CNorvane_CommandLineInfo::ParseCommandLine(const std::vector<std::wstring>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        bool flag = !arg.empty() && (arg[0] == L'/' || arg[0] == L'-');
        ParseParam(flag ? arg.c_str() + 1 : arg.c_str(), flag, i + 1 == args.size());
    }
}

void CNorvane_CommandLineInfo::ParseCommandLine(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(win::Utf8ToWide(argv[i] ? argv[i] : ""));
    ParseCommandLine(args);
}

bool CNorvane_CommandLineInfo::DirectLogin() const {
    return m_nShowLogin == 0 && !m_strServer.empty() && !m_strPort.empty() && !m_strUser.empty();
}

int PortFromText(const std::wstring& text) {
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        value = value * 10 + (c - L'0');
        // Checked after each digit, so `value` cannot overflow. "8080x" gives 8080, 2147483648
        // gives 0.
        if (value > 0x7fffffff) return 0;
    }
    return static_cast<int>(value);
}
