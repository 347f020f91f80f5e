/*
 * Keeps one process-wide login record behind a mutex; setting and getting copy it whole, so no
 * caller holds a reference.
 */
#include "shell/net/LoginValues.h"

#include <mutex>

namespace {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
LoginValues& Values() {
    static LoginValues v;
    return v;
}
}  // namespace

void SetLoginValues(const LoginValues& values) {
    std::lock_guard<std::mutex> g(Lock());
    Values() = values;
}

LoginValues GetLoginValues() {
    std::lock_guard<std::mutex> g(Lock());
    return Values();
}
