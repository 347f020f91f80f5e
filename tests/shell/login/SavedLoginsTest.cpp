// The saved-login list and the password slots: one entry per user, the
// password text by position, and what is kept when it does not fit.
#include <gtest/gtest.h>

#include <string>

#include "shell/login/SavedLogins.h"

namespace {

// The saved-login list is tested by parsing its XML, joining its passwords into one text,
// splitting such a text back onto the entries and putting a login in front. The text is an
// identity followed by "*" and then one slot per entry, each closed by "*", so a password belongs
// to its login by position alone. Login builds the entries with a fixed server and port; in these
// tests, issave decides whether a password may be kept.
SavedLogin Login(const std::string& user, const std::string& password, int issave) {
    SavedLogin l;
    l.UserName = user;
    l.Password = password;
    l.ServerIp = "s";
    l.ServerPort = "1";
    l.issave = issave;
    return l;
}

TEST(SavedLoginList, ReadsOneEntryPerUserAndRemembersTheLastElement) {
    SavedLoginList list;
    SavedLogin last;
    // User "a" comes twice: the list keeps the first element with s1, while `last` receives the
    // final one with s9. The element's name does not matter, and a missing issave reads as 0.
    ASSERT_TRUE(list.Parse("<UserLonginInfor><User UserName=\"a\" ServerIp=\"s1\" ServerPort=\"1\" issave=\"3\"/>"
                           "<Any UserName=\"b\" UserPassWord=\"x\"/><User UserName=\"a\" ServerIp=\"s9\"/>"
                           "</UserLonginInfor>",
                           &last));
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].ServerIp, "s1");
    EXPECT_EQ(list.Entries()[0].issave, 3);
    EXPECT_EQ(list.Entries()[1].Password, "x");
    EXPECT_EQ(list.Entries()[1].issave, 0);
    EXPECT_EQ(last.ServerIp, "s9");
    // A failed parse also empties the list, so entries from an earlier success do not survive it.
    EXPECT_FALSE(list.Parse("garbage"));
    EXPECT_TRUE(list.Entries().empty());
}

TEST(SavedLoginList, PasswordSlotsKeepOnlyTickedPasswordsThatFit) {
    struct Case {
        std::vector<SavedLogin> logins;
        std::string plain;
    };
    const std::string big(200, 'p');
    const std::string id = "0123456789abcdef0123456789abcdef";
    // A password that is not ticked or contains "*" leaves an empty slot, so later ones keep their
    // position: "pa", none, "pc" give "*pa**pc*". In the fourth case only the first 200 characters
    // fit, for 236 in all. In the fifth the 400-character password goes and "pb" stays.
    const Case cases[] = {
        {{Login("a", "pa", 3), Login("b", "pb", 0), Login("c", "pc", 1)}, id + "*pa**pc*"},
        {{Login("a", "p*a", 3), Login("b", "pb", 3)}, id + "**pb*"},
        {{}, id + "*"},
        // The oldest logins lose their password first.
        {{Login("a", big, 3), Login("b", big, 3), Login("c", "pc", 3)}, id + "*" + big + "*" + "**"},
        {{Login("a", std::string(400, 'q'), 3), Login("b", "pb", 3)}, id + "**pb*"},
    };
    for (const Case& c : cases) {
        SavedLoginList list;
        list.Entries() = c.logins;
        std::string plain = list.JoinPasswords(id);
        EXPECT_EQ(plain, c.plain);
        EXPECT_LE(plain.size(), cipher::kMaxPlainText);
    }
}

TEST(SavedLoginList, AssignsPasswordsOnlyUnderTheSameIdentity) {
    SavedLoginList list;
    list.Entries() = {Login("a", "", 3), Login("b", "", 3), Login("c", "old", 3)};
    // The part before the first "*" must equal the identity exactly: "mee" does not pass for "me",
    // and a text without any "*" is refused too.
    EXPECT_FALSE(list.AssignPasswords("other*pa*pb*", "me"));
    EXPECT_FALSE(list.AssignPasswords("me", "me"));
    EXPECT_FALSE(list.AssignPasswords("mee*pa*", "me"));
    EXPECT_EQ(list.Entries()[0].Password, "");
    ASSERT_TRUE(list.AssignPasswords("me*pa*pb", "me"));
    EXPECT_EQ(list.Entries()[0].Password, "pa");
    // A text without its closing "*" assigns nothing to its login.
    EXPECT_EQ(list.Entries()[1].Password, "");
    // The text has no slot for the third login, so its earlier password stays.
    EXPECT_EQ(list.Entries()[2].Password, "old");
}

TEST(SavedLoginList, PutFirstReplacesTheSameUser) {
    SavedLoginList list;
    list.PutFirst(Login("a", "1", 3));
    list.PutFirst(Login("b", "2", 3));
    SavedLogin again = Login("a", "3", 0);
    again.ServerIp = "new";
    list.PutFirst(again);
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].ServerIp, "new");
    EXPECT_EQ(list.Entries()[1].UserName, "b");
}

}  // namespace
