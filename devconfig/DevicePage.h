// CDevicePage: the life that the device pages of the configuration window
// share. A page takes the device chosen in the configuration tree (a click
// on a vehicle row, the selection moved by a find or the arrow keys, or its
// own tab), reads the device's parameter blocks on its worker when asked
// (the load flag), hands what it read to the UI thread, and checks the
// device before a save. Each page gives its reads, how it fills and clears
// its controls, and its message prefix.
//
// Threads: the UI thread calls everything but RunLoad, which the page's
// worker calls. The current device id is guarded by a mutex because the
// worker copies it; the load flag is atomic. The worker never holds a lock
// during a device call and never waits for the UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "devconfig/ConfigPage.h"
#include "shell/KvThread.h"

// The polling worker of a device page: loads the page whenever its load
// flag is raised.
class CDevicePageThread : public CKvThread {
public:
    ~CDevicePageThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CDevicePage : public CConfigPage {
public:
    // `prefix` names the page's messages: prefix + "_Message_ClueOn",
    // "_Message_offline", "_BtSelectEquipment".
    CDevicePage(std::wstring skinFile, CDravlink* control, std::wstring prefix);
    ~CDevicePage() override;

    // On the worker: when the load flag is raised, clears it, reads the
    // current device and hands the values to the UI thread.
    void RunLoad();

    // The device the page shows or was last asked for, and whether it is online.
    std::wstring CurrentDeviceId() const;
    bool IsCurrentOnline() const { return m_nOnline == 1; }
    const std::wstring& LastLoadedId() const { return m_sLastLoaded; }
    // True from a load request until its values are on the page.
    bool IsLoading() const { return m_bLoad.load() || m_nReading.load() > 0; }

protected:
    // Reads the device's blocks on the worker; answers what puts the values
    // into the controls on the UI thread (run only while the device is still
    // the page's current one).
    virtual std::function<void()> ReadDevice(const std::wstring& deviceId) = 0;
    // Empties the page's fields for an offline device.
    virtual void ClearFields() = 0;
    // Called on the UI thread before a load is asked for an online device.
    virtual void BeforeLoad() {}
    // Whether taking an offline device empties the fields.
    virtual bool ClearsWhenOffline() const { return true; }
    // Whether a click on an offline device's row tells the operator so.
    virtual bool ReportsOfflineClick() const { return true; }
    // Called on the UI thread when a device row is taken (click or selection), before the load.
    virtual void OnTakingDevice(const dui::TreeListNode&) {}

    // Starts the worker; the owner is set and the last loaded id emptied.
    void StartPage(CConfigDlg* owner, CDevicePageThread& worker, const wchar_t* busyLabel);
    // Stops the worker; every derived page calls it first in its destructor,
    // before the members its reads use are destroyed.
    void StopPage();

    // "itemclick" on a device row of the tree: takes the device, asks for a
    // load when it is online, or empties the fields and shows the offline
    // message. Answers false when the row was no device row or the page has
    // no owner.
    bool TakeClickedDevice(dui::TNotifyUI& msg);
    // The same for a device node.
    bool TakeDevice(dui::TreeListNode* node);
    // "itemselect" of the tree (a find, the arrow keys) moves the selection
    // without a click: the page takes the selected device as a click on its
    // row would, unless it is the page's device already. True when it took one.
    bool FollowSelection(const dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    // The page's own tab was clicked: takes the tree's selected node; an
    // online device other than the last loaded one is loaded, an offline one
    // empties the fields silently.
    void TakeSelectedDevice(dui::CTreeListUI* tree);
    // The notifications every device page handles: a click on a device row
    // (TakeClickedDevice), a selection moved in the tree (FollowSelection),
    // a click on the page's own tab (TakeSelectedDevice) or on its save
    // button. Answers true for a click on the save button while the page
    // has an owner.
    bool HandleDeviceNotify(dui::TNotifyUI& msg, dui::CTreeListUI* tree, const wchar_t* tab,
                            const wchar_t* saveButton);
    // Before a save: false after showing the select-device or offline message.
    bool CheckSaveDevice();
    // The refusal of a value the operator typed that would add an item.
    void ShowTypedValueRefused();
    // Before a save: false, after a message naming `field` and the range and
    // with the edit selected, when the edit holds no whole number from `low`
    // to `high` (an empty edit passes when `emptyPasses`).
    bool CheckNumberEdit(const wchar_t* editName, const std::wstring& field, int low, int high,
                         bool emptyPasses = false);

    const std::wstring& Prefix() const { return m_prefix; }
    void ShowPrefixMessage(const wchar_t* ending);
    // Makes `id` the page's current device (and ConfigDeviceId).
    void SetCurrent(const std::wstring& id, int online);
    void SetLastLoaded(std::wstring id) { m_sLastLoaded = std::move(id); }
    void SetBusy(bool busy);

private:
    void RaiseLoad();

    std::wstring m_prefix;
    CDevicePageThread* m_pWorker = nullptr;
    dui::CControlUI* m_pBusy = nullptr;

    mutable std::mutex m_idMutex;
    std::wstring m_sDeviceId;  // guarded by m_idMutex
    int m_nOnline = 0;
    std::wstring m_sLastLoaded;
    std::atomic<bool> m_bLoad{false};
    std::atomic<int> m_nReading{0};
};

// The node of a tree row that a notification names, or null.
dui::TreeListNode* NodeOfRow(dui::CControlUI* row);
// The node of the tree's selected row, or null.
dui::TreeListNode* SelectedNode(dui::CTreeListUI* tree);
