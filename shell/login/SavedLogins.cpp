/*
 * Turns the saved logins into two texts and back: a login list written without passwords, and a
 * password text that matches the entries by position alone. So Parse has to fill the list before
 * AssignPasswords runs, and both files have to be written from the same order of entries. Parse
 * and PutFirst keep one entry per user name, and PutFirst moves the given login to the front.
 */
#include "shell/login/SavedLogins.h"

#include "shell/settings/UserFile.h"

#include <cstdlib>

namespace {

// A text without a leading number gives 0, so such an issave reads as "do not keep the password".
int IntOf(const settings::Attributes& attrs, const char* name) {
    return static_cast<int>(std::strtol(settings::AttributeOf(attrs, name).c_str(), nullptr, 10));
}

}  // namespace

const SavedLogin* SavedLoginList::FindUser(const std::string& user) const {
    for (const SavedLogin& login : m_entries) {
        if (login.UserName == user) return &login;
    }
    return nullptr;
}

bool SavedLoginList::Parse(const std::string& xml, SavedLogin* last) {
    m_entries.clear();
    std::vector<settings::Attributes> users;
    if (!settings::ParseUserElements(xml, users)) return false;
    for (const settings::Attributes& attrs : users) {
        SavedLogin login;
        login.UserName = settings::AttributeOf(attrs, "UserName");
        login.Password = settings::AttributeOf(attrs, "UserPassWord");
        login.ServerIp = settings::AttributeOf(attrs, "ServerIp");
        login.ServerPort = settings::AttributeOf(attrs, "ServerPort");
        login.issave = IntOf(attrs, "issave");
        login.Language = IntOf(attrs, "Language");
        // Copied before the duplicate check, so `last` also takes a repeated user's later element,
        // and before the move, after which the strings of `login` can no longer be relied on.
        if (last) *last = login;
        if (!FindUser(login.UserName)) m_entries.push_back(std::move(login));
    }
    return true;
}

std::string SavedLoginList::Format(int langIndex) const {
    std::vector<settings::Attributes> users;
    users.reserve(m_entries.size());
    for (const SavedLogin& login : m_entries) {
        // Every entry is written with the same langIndex; its own Language value is not used.
        users.push_back({
            {"UserName", login.UserName},
            {"ServerIp", login.ServerIp},
            {"ServerPort", login.ServerPort},
            {"Language", std::to_string(langIndex)},
            {"issave", std::to_string(login.issave)},
            // Passwords live only in the enciphered password file.
            {"UserPassWord", ""},
        });
    }
    return settings::FormatUserFile("UserLonginInfor", users);
}

void SavedLoginList::PutFirst(const SavedLogin& login) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->UserName == login.UserName) {
            m_entries.erase(it);
            break;
        }
    }
    m_entries.insert(m_entries.begin(), login);
}

std::string SavedLoginList::JoinPasswords(const std::string& identity) const {
    // Which passwords go into the file: only those the operator chose to
    // keep, never one that would shift the "*"-separated slots.
    std::vector<std::string> slots;
    // Length of the final text, kept in step with the slots: an identity of 4 characters with
    // passwords of 6 and 0 gives 5 + 7 + 1 = 13. Emptying a slot takes off its characters but
    // leaves its star, so later positions hold.
    size_t length = identity.size() + 1;
    for (const SavedLogin& login : m_entries) {
        bool keep = login.KeepsPassword() && login.Password.find('*') == std::string::npos &&
                    login.Password.find('\0') == std::string::npos;
        slots.push_back(keep ? login.Password : std::string());
        length += slots.back().size() + 1;
    }
    // A password that could not fit even alone is dropped; then the oldest
    // logins lose their saved password first until the text fits.
    const size_t empty = identity.size() + 1 + slots.size();
    for (std::string& slot : slots) {
        if (empty + slot.size() > cipher::kMaxPlainText) {
            length -= slot.size();
            slot.clear();
        }
    }
    // Tested before it is lowered, so the body runs from the last slot down to slot 0.
    for (size_t i = slots.size(); i-- > 0 && length > cipher::kMaxPlainText;) {
        length -= slots[i].size();
        slots[i].clear();
    }
    std::string plain = identity + "*";
    for (const std::string& slot : slots) plain += slot + "*";
    return plain;
}

bool SavedLoginList::AssignPasswords(const std::string& plain, const std::string& identity) {
    // The first star ends the identity, so an identity must not contain one itself.
    size_t star = plain.find('*');
    if (star == std::string::npos || plain.compare(0, star, identity) != 0 || star != identity.size()) {
        return false;
    }
    size_t pos = star + 1;
    for (SavedLogin& login : m_entries) {
        size_t next = plain.find('*', pos);
        // A text with fewer slots than entries ends here; the remaining logins keep the password
        // they had.
        if (next == std::string::npos) break;
        login.Password = plain.substr(pos, next - pos);
        pos = next + 1;
    }
    return true;
}

bool EncipherPasswords(const SavedLoginList& list, const std::string& key, const std::string& userKey,
                       const std::string& identity, cipher::Block& out) {
    cipher::SavedPasswordCipher cipher;
    cipher.SetKey(key, cipher::IdentityBinding(), userKey);
    return cipher.Encipher(list.JoinPasswords(identity), out);
}
