// The saved logins: the login list "Info\UserLonginInfor.dat" and the
// enciphered passwords "Info\PassWordInfor.dat", which holds the passwords
// by position in the list.
//
// Threads: any thread; one list per thread.
#pragma once

#include "cipher/SavedPasswordCipher.h"

#include <string>
#include <vector>

inline constexpr const wchar_t* kLoginListFile = L"UserLonginInfor.dat";
inline constexpr const wchar_t* kPasswordFile = L"PassWordInfor.dat";

// One saved login; narrow texts in code page 936.
struct SavedLogin {
    std::string UserName;
    std::string Password;
    std::string ServerIp;
    std::string ServerPort;
    int issave = 0;  // 3 (or 1) when the password is to be kept
    int Language = 0;

    bool KeepsPassword() const { return issave == 1 || issave == 3; }
};

class SavedLoginList {
public:
    const std::vector<SavedLogin>& Entries() const { return m_entries; }
    std::vector<SavedLogin>& Entries() { return m_entries; }
    const SavedLogin* FindUser(const std::string& user) const;

    // Reads a list text: each element child of the first element in order
    // adds an entry unless its user name is present already. `last` takes
    // the last element read. false when the text has no element.
    bool Parse(const std::string& xml, SavedLogin* last = nullptr);
    // The list text: root "UserLonginInfor", one "User" per entry with
    // UserName, ServerIp, ServerPort, Language, issave and an empty
    // UserPassWord.
    std::string Format(int langIndex) const;
    // Removes the entry of the same user name and puts `login` in front.
    void PutFirst(const SavedLogin& login);

    // Plain text of the password file: identity, "*", then each entry's
    // password and "*". Entries that do not keep their password, and
    // passwords that contain "*", have an empty slot; when the whole does not
    // fit cipher::kMaxPlainText, a password too long to fit alone is emptied,
    // then passwords from the end of the list (the oldest logins) until it
    // fits. The logins themselves are always kept.
    std::string JoinPasswords(const std::string& identity) const;
    // Assigns the passwords of a deciphered text in list order; false (and
    // no password assigned) when the text has no "*" or its identity is not
    // `identity`.
    bool AssignPasswords(const std::string& plain, const std::string& identity);

private:
    std::vector<SavedLogin> m_entries;
};

// The password file's 400 bytes for the list, enciphered with the key text
// `key` and the user's key `userKey`; false when the cipher fails.
bool EncipherPasswords(const SavedLoginList& list, const std::string& key, const std::string& userKey,
                       const std::string& identity, cipher::Block& out);
