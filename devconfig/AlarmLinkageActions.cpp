// The alarm side of the linkage: the alarm entry, the stop operations and
// the runtime tables the workers and the alarm information panel read.
#include <ctime>

#include "devconfig/AlarmLinkage.h"
#include "devconfig/AlarmLinkageHost.h"
#include "win/Clock.h"
#include "win/Path.h"

namespace {

// The local time of day of the clock's wall time, in seconds.
int LocalSecondsOfDay() {
    const std::time_t now = static_cast<std::time_t>(win::GetClock().UnixSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    // 07:30:15 gives 7 * 3600 + 30 * 60 + 15 = 27015, the unit InLinkageWindow compares in.
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

// Filters the alarm by vehicle, daily window, linkage type and state before anything changes, then
// records it and runs the actions ticked for its type. The rule is copied out under m_ruleLock, so
// the host and the workers are called without that lock.
void CAlarmLinkage::OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount,
                            int alarmType, int alarmState) {
    ActiveLinkageRule rule;
    {
        CLockerGuard lock(m_ruleLock);
        auto it = m_active.find(vehicleName);
        if (it == m_active.end()) return;
        rule = it->second;
    }
    if (!InLinkageWindow(rule, LocalSecondsOfDay())) return;
    const int linkageType = AlarmLinkageType(alarmType);
    if (linkageType < 0) return;
    auto actions = rule.actions.find(linkageType);
    if (actions == rule.actions.end() || !m_host) return;
    const bool raised = alarmState == 1;
    const bool ended = alarmState == 2;
    if (!raised && !ended) return;

    {
        CLockerGuard lock(m_alarmLock);
        if (raised) {
            m_alarms[vehicleName].insert(linkageType);
        } else {
            auto it = m_alarms.find(vehicleName);
            // The vehicle's entry stays when its last type goes, so ActiveAlarmsOf then returns
            // true with an empty set.
            if (it != m_alarms.end()) it->second.erase(linkageType);
        }
    }

    for (int action : actions->second) {
        switch (action) {
        case kActionSound: {
            StartWorker(m_sound);
            CLockerGuard lock(m_soundLock);
            if (raised) {
                m_soundSet[vehicleName].insert(linkageType);
                m_todo.StartSoundTimer();
            } else if (m_soundSet.count(vehicleName)) {
                // The set is not changed here; the vehicle leaves it when OnTodo gets kind 0.
                m_todo.NotifyStopSound(vehicleName);
            }
            break;
        }
        case kActionSnapshot:
            if (raised) {
                // The control's channel argument holds 16 bits: 16 or more
                // channels send them all set (-1, every channel).
                const int n = channelCount < 0 ? 0 : (channelCount > 16 ? 16 : channelCount);
                // The limit also keeps the shift within the width of unsigned. Four channels give
                // 1 << 4 = 16, less 1 = 15, the lowest four bits; no channels give 0.
                m_host->PrepareAlarmLinkFolder(deviceId, static_cast<int>((1u << n) - 1));
            }
            break;
        case kActionRecord:
            // While the vehicle's timer takes the touch, a repeated alarm starts no second
            // recording. The end of the alarm does nothing here.
            if (raised && !m_todo.TouchRecordTimer(vehicleName)) m_host->StartAlarmRecord(deviceId, vehicleName);
            break;
        case kActionFlash: {
            StartWorker(m_flash);
            CLockerGuard lock(m_flashLock);
            if (raised) {
                m_flashSet[vehicleName].insert(linkageType);
                m_todo.TouchFlashTimer(vehicleName);
            }
            break;
        }
        default:
            break;
        }
    }
}

// Takes the vehicle out of the sound and flash sets only; its recordings and raised alarms stay
// listed. The inner block releases m_soundLock before m_flashLock is taken.
void CAlarmLinkage::OnDeviceOffline(const std::wstring& vehicleName) {
    {
        CLockerGuard lock(m_soundLock);
        m_soundSet.erase(vehicleName);
    }
    CLockerGuard lock(m_flashLock);
    m_flashSet.erase(vehicleName);
}

void CAlarmLinkage::TodoCallback(int kind, const std::wstring& vehicleName, void* user) {
    if (user) static_cast<CAlarmLinkage*>(user)->OnTodo(kind, vehicleName);
}

// The kinds are the first three values of AlarmLinkageOperation. An empty name clears all vehicles
// for sound and flashing but stops no recording; StopAllRecords does that.
void CAlarmLinkage::OnTodo(int kind, const std::wstring& vehicleName) {
    if (!m_host) return;
    switch (kind) {
    case 0: {
        CLockerGuard lock(m_soundLock);
        if (vehicleName.empty()) m_soundSet.clear();
        else m_soundSet.erase(vehicleName);
        break;
    }
    case 1:
        if (!vehicleName.empty()) StopVehicleRecords(vehicleName);
        break;
    case 2: {
        CLockerGuard lock(m_flashLock);
        if (vehicleName.empty()) {
            // The icons are restored before the set is cleared, because the set is the only list
            // of the vehicles that flash.
            for (const auto& [name, types] : m_flashSet) m_host->SetCarIcon(name, 1);
            m_flashSet.clear();
        } else if (m_flashSet.count(vehicleName)) {
            m_host->SetCarIcon(vehicleName, 1);
            m_flashSet.erase(vehicleName);
        }
        break;
    }
    default:
        break;
    }
}

// Takes the first channel again on each round and erases it only after the host call, which is
// given the path held in that entry. The host is called with m_recordLock held.
void CAlarmLinkage::StopVehicleRecords(const std::wstring& vehicleName) {
    CLockerGuard lock(m_recordLock);
    auto it = m_records.find(vehicleName);
    if (it == m_records.end()) return;
    while (!it->second.empty()) {
        auto channel = it->second.begin();
        if (m_host) m_host->StopAlarmRecord(vehicleName, channel->second);
        it->second.erase(channel);
    }
}

void CAlarmLinkage::StopAllRecords() {
    CLockerGuard lock(m_recordLock);
    for (auto& [vehicle, channels] : m_records) {
        for (const auto& [channel, path] : channels)
            if (m_host) m_host->StopAlarmRecord(vehicle, path);
        // The vehicles keep their empty entries, so a second call finds nothing to stop.
        channels.clear();
    }
}

void CAlarmLinkage::AddRecordChannel(int channel, const std::wstring& vehicleName, const std::wstring& path) {
    CLockerGuard lock(m_recordLock);
    m_records[vehicleName].emplace(channel, path);
}

void CAlarmLinkage::FlashTick() {
    if (!m_host) return;
    CLockerGuard lock(m_flashLock);
    for (const auto& [name, types] : m_flashSet) m_host->SetCarIcon(name, 0);
}

void CAlarmLinkage::RequestStopActions() {
    m_todo.m_stopSound = true;
    m_todo.m_stopFlash = true;
}

size_t CAlarmLinkage::SoundVehicleCount() {
    CLockerGuard lock(m_soundLock);
    return m_soundSet.size();
}

size_t CAlarmLinkage::FlashVehicleCount() {
    CLockerGuard lock(m_flashLock);
    return m_flashSet.size();
}

// Takes no lock: m_soundPath is written in the constructor only.
void CAlarmLinkage::PlayAlarmSound() { m_player.Play(win::MapPath(m_soundPath)); }

bool CAlarmLinkage::ActiveAlarmsOf(const std::wstring& vehicleName, std::set<int>& types) {
    CLockerGuard lock(m_alarmLock);
    auto it = m_alarms.find(vehicleName);
    if (it == m_alarms.end()) return false;
    types = it->second;
    return true;
}

// The copy is made before the lock is released, so the caller can walk it while the table changes.
std::map<std::wstring, std::set<int>> CAlarmLinkage::SoundSet() {
    CLockerGuard lock(m_soundLock);
    return m_soundSet;
}

std::map<std::wstring, std::set<int>> CAlarmLinkage::FlashSet() {
    CLockerGuard lock(m_flashLock);
    return m_flashSet;
}

std::map<std::wstring, std::map<int, std::wstring>> CAlarmLinkage::RecordTable() {
    CLockerGuard lock(m_recordLock);
    return m_records;
}
