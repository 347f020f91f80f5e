// ConfigDeviceId: the id of the device last chosen in the configuration
// window. The device part writes it on every tree row click, the pages when
// they take a device; the IO alarm page's fetch thread reads it.
//
// Thread-safety: Get and Set may be called from any thread.
#pragma once

#include <mutex>
#include <string>

class CConfigDeviceId {
public:
    std::wstring Get() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_id;
    }
    void Set(std::wstring id) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_id = std::move(id);
    }

private:
    mutable std::mutex m_mutex;
    std::wstring m_id;
};

extern CConfigDeviceId ConfigDeviceId;
