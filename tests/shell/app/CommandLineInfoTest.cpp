// The command line: flags, the "loginto" values and the choice of the
// direct login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app/CommandLineInfo.h"

namespace {

// One row: the arguments in order, the four values expected from them and whether DirectLogin
// should hold.
struct Case {
    std::vector<std::wstring> args;
    std::wstring server, port, user, password;
    bool direct;
};

TEST(CommandLineInfo, ParsesTheLoginValues) {
    // Values are cut at '&' from the left. An empty server or port ends the reading, so "srv&&u&p"
    // keeps only srv, and a port without a following '&' is not taken. The password is all that
    // remains, as in "p&q". An empty user is not recognised: "srv&6605&&p" gives user "&p" and no
    // password. Direct login needs the exact flag, before or after the values, and a user; an
    // empty password does not prevent it.
    const Case cases[] = {
        {{L"-loginto", L"srv&6605&u&p"}, L"srv", L"6605", L"u", L"p", false},
        {{L"-loginto", L"srv&6605&u"}, L"srv", L"6605", L"u", L"", false},
        {{L"-loginto", L"srv&&u&p"}, L"srv", L"", L"", L"", false},
        {{L"-loginto", L"&6605&u&p"}, L"", L"", L"", L"", false},
        {{L"-loginto", L"srv&6605&u&p&q"}, L"srv", L"6605", L"u", L"p&q", false},
        {{L"-loginto", L"srv&6605&&p"}, L"srv", L"6605", L"&p", L"", false},
        {{L"/nologindlg", L"-loginto", L"srv&6605&admin&"}, L"srv", L"6605", L"admin", L"", true},
        {{L"-loginto", L"srv&6605&admin&pw", L"/nologindlg"}, L"srv", L"6605", L"admin", L"pw", true},
        {{L"/nologindlg", L"-loginto", L"srv&6605"}, L"srv", L"", L"", L"", false},
        {{L"/nologindlg"}, L"", L"", L"", L"", false},
        // Flags are exact and case-sensitive; values need "loginto" first.
        {{L"/NoLoginDlg", L"-loginto", L"srv&1&u&p"}, L"srv", L"1", L"u", L"p", false},
        {{L"/nologindlg", L"srv&1&u&p"}, L"", L"", L"", L"", false},
        {{L"-LOGINTO", L"srv&1&u&p", L"/nologindlg"}, L"", L"", L"", L"", false},
    };
    for (const Case& c : cases) {
        CNorvane_CommandLineInfo info;
        info.ParseCommandLine(c.args);
        std::wstring joined;
        for (const auto& a : c.args) joined += a + L" ";
        // Copying each wide character into a char is enough here because the rows hold plain
        // ASCII.
        SCOPED_TRACE(std::string(joined.begin(), joined.end()));
        EXPECT_EQ(info.m_strServer, c.server);
        EXPECT_EQ(info.m_strPort, c.port);
        EXPECT_EQ(info.m_strUser, c.user);
        EXPECT_EQ(info.m_strPassword, c.password);
        EXPECT_EQ(info.DirectLogin(), c.direct);
    }
}

TEST(CommandLineInfo, AutoLoginIsClearedAtTheLastParameterWhenValuesAreMissing) {
    CNorvane_CommandLineInfo info;
    info.ParseParam(L"loginto", TRUE, FALSE);
    EXPECT_EQ(info.m_nAutoLogin, 1);
    // The last argument marks the final parameter. The text has no user, so the 1 set by "loginto"
    // falls back to 0.
    info.ParseParam(L"srv&6605", FALSE, TRUE);
    EXPECT_EQ(info.m_nAutoLogin, 0);

    CNorvane_CommandLineInfo full;
    full.ParseParam(L"loginto", TRUE, FALSE);
    full.ParseParam(L"srv&6605&u&p", FALSE, TRUE);
    EXPECT_EQ(full.m_nAutoLogin, 1);
    EXPECT_EQ(full.m_nShowLogin, 1);
}

TEST(CommandLineInfo, PortTakesTheLeadingDigits) {
    EXPECT_EQ(PortFromText(L"6605"), 6605);
    EXPECT_EQ(PortFromText(L"6605abc"), 6605);
    EXPECT_EQ(PortFromText(L"abc"), 0);
    EXPECT_EQ(PortFromText(L""), 0);
    // Eleven digits do not fit a 32-bit int; the result is 0, not a wrapped or clipped number.
    EXPECT_EQ(PortFromText(L"99999999999"), 0);
}

}  // namespace
