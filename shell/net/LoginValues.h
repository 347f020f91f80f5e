// The program-wide copies of the last login's server address, user name and
// password. The main window writes them at each login request; the flow link
// reads them whenever it connects.
//
// Thread-safety: any thread; each call copies the values under a lock.
#pragma once

#include <string>

struct LoginValues {
    std::wstring server;    // dotted IPv4 address
    std::wstring user;
    std::wstring password;
};

void SetLoginValues(const LoginValues& values);
LoginValues GetLoginValues();
