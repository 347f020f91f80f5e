// The upload rules page and the rule dialog headless against the simulated
// upload service: showing stored rules, Save with its message bytes, the
// round trip through the service, Save on a dropped link or for an id the
// service cannot take, Save's boxes with the page lock free, the tab check
// boxes, and the dialog's checks.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "KvFtpFixture.h"
#include "kvftpclient/FTPConfigSet.h"

namespace {

using dui::TreeListNode;

// Builds a complete service reply whose count byte and items are set separately, so a test can
// make them disagree. The count includes the logon item, so a well-formed message has count =
// items.size() + 1. The body holds kRulesItemsAt leading bytes, the logon item, then the rule
// items back to back.
std::vector<std::uint8_t> RulesMessage(const std::wstring& name, const std::string& id, int count,
                                       const std::vector<UploadRuleItem>& items, std::size_t cut = 0) {
    std::vector<std::uint8_t> body(upload::kRulesItemsAt + upload::kLogonItemSize +
                                   items.size() * UploadRuleItem::kSize);
    body[0] = static_cast<std::uint8_t>(count);
    std::uint8_t block[upload::kLogonReplySize] = {};
    upload::EncodeLogonItem(body.data() + upload::kRulesItemsAt, block);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].Encode(body.data() + upload::kRulesItemsAt + upload::kLogonItemSize + i * UploadRuleItem::kSize);
    // The cut comes after the count and the items are written, so the message ends in the middle
    // of an item while its count still promises the whole of it.
    if (cut) body.resize(body.size() - cut);
    ServerMsgHeader h;
    h.type = ServerMsgHeader::kReply;
    h.command = CmdUploadRule;
    h.SetText1(win::WideToCp936(name));
    h.SetText2(id);
    return upload::BuildMessage(h, body.data(), body.size());
}

// Start and end are seconds since midnight, so 86399 is 23:59:59. The networks are a sum of 1 for
// WIFI, 2 for Ethernet and 4 for 3G4G: 5 shows as "WIFI/3G4G". A type of 0x10 plus n is a Record
// item for channel n + 1, 0x20 plus n is input IO(n + 1), and 2 is the Alarm item.
UploadRuleItem Item(std::uint8_t type, std::uint32_t start, std::uint32_t end, std::uint8_t networks,
                    std::uint8_t before = 0, std::uint8_t after = 0) {
    UploadRuleItem item;
    item.type = type;
    item.start = start;
    item.end = end;
    item.networks = networks;
    item.secondsBefore = before;
    item.secondsAfter = after;
    return item;
}

// Runs `act` on the open window of class `cls` from inside its modal loop.
class InDialog {
public:
    // Must be constructed before the click that opens the dialog, because that click does not
    // return until the modal loop ends. The timer belongs to no window, so the dialog's own loop
    // dispatches it on this thread.
    InDialog(const wchar_t* cls, std::function<void(CDuiDlg&)> act) {
        s_cls = cls;
        s_act = std::move(act);
        win::SetTimer(nullptr, 0, 10, &InDialog::Run);
    }

private:
    static void Run(HWND, UINT, UINT_PTR id, DWORD) {
        HWND h = win::FindWindow(s_cls, nullptr);
        // The window keeps its C++ object in GWLP_USERDATA. The dynamic_cast below gives null both
        // for no window and for an object that is no CDuiDlg.
        auto* wnd = h ? reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)) : nullptr;
        auto* dlg = dynamic_cast<CDuiDlg*>(wnd);
        // The dialog is not up yet: the timer stays alive and tries again at its next tick.
        if (!dlg || !win::IsWindowVisible(h)) return;
        // Killed before anything pumps messages. PumpPending and the script both run message
        // loops, and a live timer would enter Run again from there.
        win::KillTimer(nullptr, id);
        dui::test::PumpPending();
        // Moved to a local first, so the running script does not depend on s_act, which the next
        // InDialog overwrites.
        auto act = std::move(s_act);
        act(*dlg);
    }
    // Static because a timer callback gets no user pointer. The price is that one script at a time
    // can wait: a second InDialog made before the first has run would replace its class and
    // action.
    static inline const wchar_t* s_cls = nullptr;
    static inline std::function<void(CDuiDlg&)> s_act;
};

// Runs `act` once with the tool's next message box, from inside its modal loop.
class OnBox {
public:
    // Like InDialog, it has to exist before the click that brings up the box, since that click
    // blocks in the box's loop.
    explicit OnBox(std::function<void(HWND)> act) {
        s_act = std::move(act);
        m_timer = win::SetTimer(nullptr, 0, 10, &OnBox::Tick);
    }
    // If the box never came, the timer is still running and the action still holds references to
    // the test's locals, so both are dropped here. After a normal run the timer is already gone
    // and KillTimer just fails.
    ~OnBox() {
        win::KillTimer(nullptr, m_timer);
        s_act = nullptr;
    }

private:
    static void Tick(HWND, UINT, UINT_PTR id, DWORD) {
        HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
        if (!h || !s_act) return;
        win::KillTimer(nullptr, id);
        auto act = std::move(s_act);
        // A moved-from std::function has an unspecified state, and Tick tests s_act to know
        // whether its work is done, so it is emptied explicitly.
        s_act = nullptr;
        act(h);
    }
    static inline std::function<void(HWND)> s_act;
    UINT_PTR m_timer = 0;
};

// Fixture for the rules page: helpers that set the page's controls, press Save, and read back what
// the simulated service received. The tests reach the page through its control names and the
// stored rules through g_ParameterConfig.
class RulesTest : public KvFtpTest {
protected:
    void SetUp() override {
        KvFtpTest::SetUp();
        OpenWindow();
        // The device list arrives over the link after the window opens. The tests address devices
        // by index, so they may start only once the whole fleet is in the tree.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));
    }

    // Text, SetText and Box use the result without a check, so the name must be one the page's
    // layout holds.
    dui::CControlUI* Control(const std::wstring& name) { return dui::test::Find(dlg->m_PaintManager, name.c_str()); }
    std::wstring Text(const std::wstring& name) { return std::wstring(Control(name)->GetText()); }
    void SetText(const std::wstring& name, const std::wstring& text) { Control(name)->SetText(text.c_str()); }
    // Tab numbers run from 1 to 8: 1 is Record, 2 to 7 are the inputs IO1 to IO6, and 8 is Alarm.
    // Input IOn therefore has box n + 1.
    dui::CCheckBoxUI* Box(int n) {
        return static_cast<dui::CCheckBoxUI*>(Control(L"FTPConfig_Chk_" + std::to_wstring(n)));
    }
    // Clears all eight boxes first, so tabs that a device's shown rules had switched on do not
    // slip into the next Save.
    void CheckTabs(std::initializer_list<int> tabs) {
        for (int n = 1; n <= 8; ++n) Box(n)->SetCheck(false);
        for (int n : tabs) Box(n)->SetCheck(true);
    }
    // Checks device i by a real click in the middle of its check box, so the tree's and the page's
    // own handlers run. It changes the tabs as a side effect, so call it before CheckTabs and
    // SetText.
    void CheckDevice(int i) {
        TreeListNode* node = DeviceNode(i);
        const dui::TreeListRange box = dlg->GetTree()->GetCheckBoxRange(node);
        // Read before the click, because the click itself can lead to an answer that fills the
        // store, and this flag decides whether there is an answer to wait for.
        const bool stored = !g_ParameterConfig.StoredRules(DeviceName(i)).empty();
        ASSERT_TRUE(ClickRow(node, (box.left + box.right) / 2));
        ASSERT_TRUE(node->checked);
        // The click shows the device's rules; unless it had them, it asks the
        // service, whose default rules (a Record item per channel) fill the
        // tabs when the answer comes: wait for it before the test sets them.
        if (!stored) {
            auto* record = static_cast<dui::CCheckBoxUI*>(dui::test::Find(dlg->m_PaintManager, L"FTPConfig_Chk_1"));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return record->GetCheck(); }, 8000));
        }
    }
    // Presses Save; answers the text of the box it shows.
    std::wstring Save() {
        // In place before the click, since the box is modal and has to be answered while Click is
        // still running.
        BoxAnswer answer;
        // EXPECT rather than ASSERT: a fatal assertion can be used only in a function returning
        // void.
        EXPECT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_Save"));
        return BoxAnswer::Text();
    }
    // The service's list grows through the whole test, so count is a running total and not the
    // number of new messages. On a timeout the function returns what has come, and the caller's
    // check of the size reports the shortfall.
    std::vector<std::vector<std::uint8_t>> Received(std::size_t count) {
        dui::test::PumpUntil([&] { return Seen().ruleMessages.size() >= count; }, 5000);
        return Seen().ruleMessages;
    }
    // Drops the header, for comparing messages whose headers rightly differ in name, id or type.
    // The message must hold at least a whole header.
    static std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& message) {
        return {message.begin() + ServerMsgHeader::kSize, message.end()};
    }

    std::wstring Chn() { return GetLangText(L"FTPRecord_Chn"); }
};

TEST_F(RulesTest, StoredRulesShowInTheirTabs) {
    const std::wstring name = DeviceName(7);
    const std::string id = DeviceId(7);
    // Feeds a message in by the same store that the service's answers go to, then shows it. The
    // name stays the same, so each call replaces the rules of the call before.
    auto show = [&](const std::vector<std::uint8_t>& message) {
        g_ParameterConfig.StoreDeviceRules(static_cast<std::uint32_t>(message.size()), message.data(), name);
        EXPECT_TRUE(g_ParameterConfig.ShowDeviceRules(win::Utf8ToWide(id), name));
    };

    // 30615 is 8 * 3600 + 30 * 60 + 15, shown as 08:30:15. Type 0x10 is channel 1, and the count 2
    // covers the logon item and this one.
    show(RulesMessage(name, id, 2, {Item(0x10, 30615, 86399, 5)}));
    EXPECT_TRUE(Box(1)->GetCheck());
    EXPECT_TRUE(Control(L"FTPConfig_Bt_SetRecord")->IsEnabled());
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetTimeRecord"), L"08:30:15-23:59:59");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetNetRecord"), L"WIFI/3G4G");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetChnRecord"), Chn() + L"1");

    // Channels in item order; the first Record item's times and networks.
    show(RulesMessage(name, id, 3, {Item(0x12, 3600, 7200, 1), Item(0x10, 0, 86399, 2)}));
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetTimeRecord"), L"01:00:00-02:00:00");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetNetRecord"), L"WIFI");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetChnRecord"), Chn() + L"3,1");

    // IO2 and Alarm; an unknown item is passed over.
    show(RulesMessage(name, id, 4, {Item(0x50, 0, 0, 0), Item(0x21, 60, 120, 2, 7, 9), Item(2, 0, 600, 4, 3, 4)}));
    // Record was on after the previous message. Showing rules without a Record item has to switch
    // it off again, not merely leave it alone.
    EXPECT_FALSE(Box(1)->GetCheck());
    EXPECT_FALSE(Control(L"FTPConfig_Bt_SetRecord")->IsEnabled());
    EXPECT_TRUE(Box(3)->GetCheck());
    EXPECT_TRUE(Control(L"FTPConfig_Bt_SetIO2")->IsEnabled());
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetTimeIO2"), L"00:01:00-00:02:00");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetNetIO2"), GetLangText(L"FTPRecord_Ethernet"));
    EXPECT_EQ(Text(L"FTPConfig_Lab_BeforeIO2"),
              GetLangText(L"FTPRecord_AlarmBefor") + L"7" + GetLangText(L"FTPRecord_AlarmSecond"));
    EXPECT_EQ(Text(L"FTPConfig_Lab_BackIO2"),
              GetLangText(L"FTPRecord_AlarmBack") + L"9" + GetLangText(L"FTPRecord_AlarmSecond"));
    EXPECT_TRUE(Box(8)->GetCheck());
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetTimeAlarm"), L"00:00:00-00:10:00");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetNetAlarm"), L"3G4G");

    // The logon block alone: every tab unchecked and disabled.
    show(RulesMessage(name, id, 1, {}));
    // The message before this one had IO2 and Alarm on, so this also shows that old tabs are
    // cleared.
    for (int n = 1; n <= 8; ++n) EXPECT_FALSE(Box(n)->GetCheck()) << n;
    EXPECT_FALSE(Control(L"FTPConfig_Bt_SetAlarm")->IsEnabled());
    EXPECT_FALSE(Control(L"FTPConfig_Lab_SetTimeIO2")->IsEnabled());

    // A count that promises more items than the message holds.
    show(RulesMessage(name, id, 200, {Item(0x11, 0, 10, 1), Item(0x22, 0, 10, 1)}, 10));
    // Type 0x11 is channel 2 and arrives whole. The IO3 item behind it has lost 10 of its 24
    // bytes, so it must be dropped and box 4 stays clear, whatever the count of 200 says.
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetChnRecord"), Chn() + L"2");
    EXPECT_FALSE(Box(4)->GetCheck());

    // A message longer than an entry holds is not kept.
    auto big = RulesMessage(name, id, 22, std::vector<UploadRuleItem>(21, Item(0x10, 0, 1, 1)));
    // Makes sure the message really is over the limit; if the store grew, the check below would
    // otherwise fail for a misleading reason. With 21 items it is 76 + 143 + 21 * 24 = 723 bytes.
    ASSERT_GT(big.size(), upload::kRulesStoreSize);
    // Stored under a name no other message used, so an empty result cannot be confused with rules
    // kept from before.
    g_ParameterConfig.StoreDeviceRules(static_cast<std::uint32_t>(big.size()), big.data(), L"other");
    EXPECT_TRUE(g_ParameterConfig.StoredRules(L"other").empty());
}

TEST_F(RulesTest, SaveSendsWhatTheTabsShowToEveryCheckedDevice) {
    // Nothing is checked yet, so Save has to stop at its box and send nothing.
    EXPECT_EQ(Save(), GetLangText(L"FTPConfigSet_Msg_Device"));
    EXPECT_TRUE(Seen().ruleMessages.empty());

    // Checked in the order 2, 1 on purpose: the messages below must come as 1, 2, which shows that
    // the order is by name and not by click.
    CheckDevice(2);
    CheckDevice(1);
    // No tab: the count 0 and the time, to both devices in name order.
    CheckTabs({});
    EXPECT_EQ(Save(), GetLangText(L"FTPConfigSet_Msg_Save"));
    auto got = Received(2);
    ASSERT_EQ(got.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        // 76 header bytes and the 5 bytes in front of the first item. With no tab on, even the
        // logon item is left out, which is why the count at offset 76 is 0 and not 1.
        ASSERT_EQ(got[k].size(), 81u);
        const ServerMsgHeader h = ServerMsgHeader::Decode(got[k].data());
        EXPECT_EQ(h.command, CmdUploadRule);
        EXPECT_EQ(h.type, 0);
        EXPECT_EQ(h.sequence, 0);
        EXPECT_EQ(h.Text1(), win::WideToCp936(DeviceName(1 + k)));
        EXPECT_EQ(h.Text2(), DeviceId(1 + k));
        EXPECT_EQ(got[k][76], 0);
        // A sent message is also what the tool keeps for the device, byte for byte, so showing the
        // device again needs no new request.
        EXPECT_EQ(g_ParameterConfig.StoredRules(DeviceName(1 + k)), got[k]);
    }
    // One Save gives all its devices the same body, the time included; only name and id in the
    // header differ.
    EXPECT_EQ(Body(got[0]), Body(got[1]));

    // Record with a channel label without numbers: the logon block alone.
    CheckTabs({1});
    SetText(L"FTPConfig_Lab_SetChnRecord", Chn());
    Save();
    // Two devices are checked, so each Save adds two messages: 4 in all here and 6 after the next
    // one. The first of the new pair is at index 2, then at index 4.
    got = Received(4);
    ASSERT_EQ(got.size(), 4u);
    // 143 is 5 bytes before the items plus the 138 of the logon item. Record being checked is
    // enough to bring the logon item in, although no rule item follows.
    EXPECT_EQ(got[2].size(), 76u + 143u);
    EXPECT_EQ(got[2][76], 1);
    // The logon item starts 5 bytes into the body, and its block starts 3 bytes into the item.
    EXPECT_EQ(0, std::memcmp(got[2].data() + 76 + 5 + 3, LogonReplyBlock, upload::kLogonReplySize));

    // One channel number gives one Record item; IO1 reads its labels as
    // InitPage left them (5 seconds, every network, the whole day).
    CheckTabs({1, 2});
    SetText(L"FTPConfig_Lab_SetChnRecord", Chn() + L"5");
    SetText(L"FTPConfig_Lab_SetNetRecord", L"WIFI/" + GetLangText(L"FTPRecord_Ethernet"));
    Save();
    got = Received(6);
    ASSERT_EQ(got.size(), 6u);
    ASSERT_EQ(got[4].size(), 76u + 143u + 48u);
    // The logon item, one Record item and the IO1 item; the two rule items take 24 bytes each,
    // hence the 48.
    EXPECT_EQ(got[4][76], 3);
    const UploadRuleItem record = UploadRuleItem::Decode(got[4].data() + 76 + 143);
    // Channel 5 is 0x10 + 4, as channels count from 0 in the type.
    EXPECT_EQ(record.type, 0x14);
    // WIFI is 1 and Ethernet is 2. The page's label is the source of this value, so its text must
    // parse back to the same bits.
    EXPECT_EQ(record.networks, 3);
    EXPECT_EQ(record.end, 86399u);
    const UploadRuleItem io = UploadRuleItem::Decode(got[4].data() + 76 + 143 + 24);
    EXPECT_EQ(io.type, 0x20);
    EXPECT_EQ(io.secondsBefore, 5);
    EXPECT_EQ(io.secondsAfter, 5);
    EXPECT_EQ(io.networks, 7);
}

// The largest message: eight Record items, six IO items and the Alarm item.
TEST_F(RulesTest, RulesRoundTripThroughTheServiceByteForByte) {
    // A single device, so one Save gives one message and got[0] is the one to look at.
    CheckDevice(9);
    CheckTabs({1, 2, 3, 4, 5, 6, 7, 8});
    SetText(L"FTPConfig_Lab_SetChnRecord", Chn() + L"1,2,3,4,5,6,7,8");
    SetText(L"FTPConfig_Lab_SetTimeRecord", L"06:30:00-22:15:30");
    SetText(L"FTPConfig_Lab_SetTimeAlarm", L"01:02:03-04:05:06");
    const std::wstring second = GetLangText(L"FTPRecord_AlarmSecond");
    SetText(L"FTPConfig_Lab_BeforeAlarm", GetLangText(L"FTPRecord_AlarmBefor") + L"120" + second);
    SetText(L"FTPConfig_Lab_BackAlarm", GetLangText(L"FTPRecord_AlarmBack") + L"180" + second);
    SetText(L"FTPConfig_Lab_SetNetAlarm", L"3G4G");
    EXPECT_EQ(Save(), GetLangText(L"FTPConfigSet_Msg_Save"));
    const auto got = Received(1);
    ASSERT_EQ(got.size(), 1u);
    // 76 + 5 + 138 + 15 * 24 = 579, and the count of 16 is the 15 rule items plus the logon item.
    // This must still fit in a store entry, or the comparison with StoredRules below would find
    // nothing.
    ASSERT_EQ(got[0].size(), 579u);
    EXPECT_EQ(got[0][76], 16);
    const std::vector<std::uint8_t> sent = g_ParameterConfig.StoredRules(DeviceName(9));
    EXPECT_EQ(sent, got[0]);
    // The Alarm item is written last, so it is the final 24 bytes of the message.
    const UploadRuleItem alarm = UploadRuleItem::Decode(got[0].data() + 579 - 24);
    EXPECT_EQ(alarm.type, 2);
    // 1 * 3600 + 2 * 60 + 3 = 3723, and for the end 4 * 3600 + 5 * 60 + 6 = 14706.
    EXPECT_EQ(alarm.start, 3723u);
    EXPECT_EQ(alarm.end, 14706u);
    EXPECT_EQ(alarm.secondsBefore, 120);
    EXPECT_EQ(alarm.secondsAfter, 180);
    EXPECT_EQ(alarm.networks, 4);

    // Asked again, the service answers the same body.
    dlg->RequestUploadRule(win::Utf8ToWide(DeviceId(9)));
    // The store already holds the message Save sent, so waiting for a non-empty entry would end at
    // once. That message has type 0 and the service's answer has type 2, so the type tells when
    // the answer has replaced it.
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return ServerMsgHeader::Decode(g_ParameterConfig.StoredRules(DeviceName(9)).data()).type == 2; },
        5000));
    const auto back = g_ParameterConfig.StoredRules(DeviceName(9));
    ASSERT_EQ(back.size(), 579u);
    // The whole messages differ in the header's type, so the bodies are compared and the header's
    // name and id are checked on their own.
    EXPECT_EQ(Body(back), Body(sent));
    const ServerMsgHeader h = ServerMsgHeader::Decode(back.data());
    EXPECT_EQ(h.Text1(), win::WideToCp936(DeviceName(9)));
    EXPECT_EQ(h.Text2(), DeviceId(9));
}

TEST_F(RulesTest, SaveWithTheLinkDownSaysSoAndKeepsTheStoredRules) {
    ASSERT_TRUE(ClickRow(DeviceNode(3), 150));
    // The device needs rules in the store before the link goes, otherwise the last check would
    // compare empty with empty.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !g_ParameterConfig.StoredRules(DeviceName(3)).empty(); }, 5000));
    const auto before = g_ParameterConfig.StoredRules(DeviceName(3));
    CheckDevice(3);
    service.Stop();
    // The tool notices the lost link some time after the service stops. Saving earlier could still
    // find the link up and take the path that sends.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsLinkUp(); }, 5000));
    CheckTabs({1});
    EXPECT_EQ(Save(), GetLangText(L"FTPConfigSet_Msg_LinkDown"));
    // The tabs were changed before Save, so a store written in spite of the failure would show up
    // as a difference here.
    EXPECT_EQ(g_ParameterConfig.StoredRules(DeviceName(3)), before);
}

// A device id longer than the header's 31 bytes is not sent, and the box
// says why, naming the device; the other checked device is saved.
TEST_F(RulesTest, SaveNamesTheDevicesWhoseIdTheServiceCannotTake) {
    CheckDevice(4);
    CheckDevice(7);
    // Taken after CheckDevice, which has waited for the service's rules, so there is something to
    // keep.
    const auto kept = g_ParameterConfig.StoredRules(DeviceName(7));
    // Save reads the id from the tree node, so changing the key is enough. 32 characters are one
    // more than the header can carry.
    DeviceNode(7)->key = std::wstring(32, L'7');  // an id filling its whole field
    CheckTabs({});
    const std::size_t before = Seen().ruleMessages.size();
    EXPECT_EQ(Save(), GetLangText(L"FTPConfigSet_Msg_IdTooLong") + L" " + DeviceName(7));
    const auto got = Received(before + 1);
    // Exactly one message more: device 4 is sent although the other checked device is refused.
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(ServerMsgHeader::Decode(got.back().data()).Text2(), DeviceId(4));
    EXPECT_EQ(g_ParameterConfig.StoredRules(DeviceName(7)), kept);
}

// While Save's box is up the link's receive thread still stores the rules
// the service sends: the box waits until the page lock is free.
TEST_F(RulesTest, SaveShowsItsBoxWithThePageLockFree) {
    const std::vector<std::uint8_t> rules = RulesMessage(DeviceName(8), DeviceId(8), 1, {});
    // Written by the receiver thread and polled by this one, hence atomic. storedWhileUp is
    // written and read on this thread alone and can be a plain bool.
    std::atomic<bool> stored{false};
    bool storedWhileUp = false;
    std::thread receiver;
    // Declared after the variables its action captures by reference, so it is destroyed before
    // them.
    OnBox watch([&](HWND h) {
        // The store runs on a thread of its own, as the link's does. If Save held the lock during
        // its box, this call could not finish until the box closed.
        receiver = std::thread([&] {
            g_ParameterConfig.StoreDeviceRules(static_cast<std::uint32_t>(rules.size()), rules.data(), DeviceName(8));
            stored = true;
        });
        // The wait has a limit, so with the lock held the action still goes on to close the box,
        // Save lets go, and the test fails at storedWhileUp instead of hanging.
        storedWhileUp = dui::test::PumpUntil([&] { return stored.load(); }, 5000);
        auto* box = dynamic_cast<kvui::CMessageDialog*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
        ASSERT_NE(box, nullptr);
        // Closes the box from inside its own loop; only then does the Click on Save below return.
        dui::test::Click(box->m_pm, L"MessageBox_OK");
    });
    // No device checked: the box that says so.
    EXPECT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_Save"));
    // If no box came the thread was never started, and join would throw. If it was started it must
    // be joined before its destructor runs, which would otherwise end the process.
    if (receiver.joinable()) receiver.join();
    EXPECT_TRUE(storedWhileUp);
    EXPECT_EQ(g_ParameterConfig.StoredRules(DeviceName(8)), rules);
}

TEST_F(RulesTest, TabCheckBoxesEnableTheirControls) {
    ASSERT_FALSE(Control(L"FTPConfig_Bt_SetIO2")->IsEnabled());
    // A real click and not SetCheck, because the page's handler for the check box is what enables
    // the controls.
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Chk_3"));
    EXPECT_TRUE(Box(3)->GetCheck());
    for (const wchar_t* name : {L"FTPConfig_Bt_SetIO2", L"FTPConfig_Lab_SetTimeIO2", L"FTPConfig_Lab_BeforeIO2",
                                L"FTPConfig_Lab_BackIO2", L"FTPConfig_Lab_SetNetIO2", L"FTPConfig_Lab_SetChnIO2"})
        EXPECT_TRUE(Control(name)->IsEnabled()) << name;
    // The neighbouring tab stays disabled, so the handler acts on the clicked tab alone.
    EXPECT_FALSE(Control(L"FTPConfig_Bt_SetIO3")->IsEnabled());
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Chk_3"));
    EXPECT_FALSE(Box(3)->GetCheck());
    EXPECT_FALSE(Control(L"FTPConfig_Bt_SetIO2")->IsEnabled());
}

TEST_F(RulesTest, SetButtonRunsTheDialogAndWritesItsRuleIntoTheTab) {
    // The Set button is disabled until its tab is checked, so the tab has to come first.
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Chk_3"));
    InDialog script(L"FTPConfigSet", [](CDuiDlg& d) {
        dui::CPaintManagerUI& pm = d.m_PaintManager;
        // For an input tab the dialog shows layout 1 and hides layout 2; for the Record tab,
        // further down, layout 1 is hidden.
        EXPECT_TRUE(dui::test::Find(pm, L"FTPSet_HorizontalLayout1")->IsVisible());
        EXPECT_FALSE(dui::test::Find(pm, L"FTPSet_HorizontalLayout2")->IsVisible());
        dui::test::Find(pm, L"FTPSet_Edit_BeforSecord")->SetText(L"7");
        dui::test::Find(pm, L"FTPSet_Edit_BackSecord")->SetText(L"9");
        static_cast<dui::CCheckBoxUI*>(dui::test::Find(pm, L"FTPSet_Lab_Ethernet"))->SetCheck(false);
        static_cast<dui::CCheckBoxUI*>(dui::test::Find(pm, L"FTPSet_Lab_4g"))->SetCheck(false);
        SYSTEMTIME t{};
        // SYSTEMTIME needs a valid date, though only the time of day reaches the label.
        t.wYear = 2026;
        t.wMonth = t.wDay = 1;
        t.wHour = 9;
        t.wMinute = 5;
        t.wSecond = 7;
        static_cast<dui::CDateTimeUI*>(dui::test::Find(pm, L"FTPSet_Time_StartTime"))->SetTime(&t);
        t.wHour = 17;
        t.wMinute = 30;
        t.wSecond = 0;
        static_cast<dui::CDateTimeUI*>(dui::test::Find(pm, L"FTPSet_Time_EndTime"))->SetTime(&t);
        EXPECT_TRUE(dui::test::Click(pm, L"FTPSet_Bt_OK"));
    });
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_SetIO2"));
    const std::wstring second = GetLangText(L"FTPRecord_AlarmSecond");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetTimeIO2"), L"09:05:07-17:30:00");
    EXPECT_EQ(Text(L"FTPConfig_Lab_BeforeIO2"), GetLangText(L"FTPRecord_AlarmBefor") + L"7" + second);
    EXPECT_EQ(Text(L"FTPConfig_Lab_BackIO2"), GetLangText(L"FTPRecord_AlarmBack") + L"9" + second);
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetNetIO2"), L"WIFI");
    // The script left the channel boxes alone, so the label lists all eight.
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetChnIO2"), Chn() + L"1,2,3,4,5,6,7,8");
    EXPECT_TRUE(Box(3)->GetCheck());

    // Cancel keeps the tab as it was.
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Chk_1"));
    const std::wstring channels = Text(L"FTPConfig_Lab_SetChnRecord");
    // Clears channel 2 and then leaves by Cancel. Had the dialog written its values anyway, the
    // label would lack the 2.
    InDialog cancel(L"FTPConfigSet", [](CDuiDlg& d) {
        EXPECT_FALSE(dui::test::Find(d.m_PaintManager, L"FTPSet_HorizontalLayout1")->IsVisible());
        static_cast<dui::CCheckBoxUI*>(dui::test::Find(d.m_PaintManager, L"FTPSet_Chk_2"))->SetCheck(false);
        EXPECT_TRUE(dui::test::Click(d.m_PaintManager, L"FTPSet_Bt_Cancel"));
    });
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_SetRecord"));
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetChnRecord"), channels);
}

// A tab's rule opens in the dialog as stored, and OK without a change
// writes it unchanged: "WIFI, channels 1 to 4" stays so.
TEST_F(RulesTest, RuleDialogShowsTheTabsRuleAsStored) {
    auto box = [](dui::CPaintManagerUI& pm, const std::wstring& name) {
        return static_cast<dui::CCheckBoxUI*>(dui::test::Find(pm, name.c_str()));
    };
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Chk_1"));
    // Narrows the rule away from the defaults in channels, networks and start time, so the second
    // opening can tell stored values from defaults.
    InDialog narrow(L"FTPConfigSet", [&](CDuiDlg& d) {
        for (int n = 5; n <= 8; ++n) box(d.m_PaintManager, L"FTPSet_Chk_" + std::to_wstring(n))->SetCheck(false);
        box(d.m_PaintManager, L"FTPSet_Lab_Ethernet")->SetCheck(false);
        box(d.m_PaintManager, L"FTPSet_Lab_4g")->SetCheck(false);
        SYSTEMTIME t{};
        t.wYear = 2026;
        t.wMonth = t.wDay = 1;
        t.wHour = 6;
        static_cast<dui::CDateTimeUI*>(dui::test::Find(d.m_PaintManager, L"FTPSet_Time_StartTime"))->SetTime(&t);
        EXPECT_TRUE(dui::test::Click(d.m_PaintManager, L"FTPSet_Bt_OK"));
    });
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_SetRecord"));
    ASSERT_EQ(Text(L"FTPConfig_Lab_SetChnRecord"), Chn() + L"1,2,3,4");
    ASSERT_EQ(Text(L"FTPConfig_Lab_SetNetRecord"), L"WIFI");
    const std::wstring time = Text(L"FTPConfig_Lab_SetTimeRecord");
    // Only the start was set; the end keeps the whole-day default of 23:59:59.
    ASSERT_EQ(time, L"06:00:00-23:59:59");

    // A script runs once, so the second opening needs its own. It checks the dialog and presses OK
    // without touching a value.
    InDialog reopened(L"FTPConfigSet", [&](CDuiDlg& d) {
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(box(d.m_PaintManager, L"FTPSet_Chk_" + std::to_wstring(n))->GetCheck(), n <= 4) << n;
        EXPECT_TRUE(box(d.m_PaintManager, L"FTPSet_Lab_Wifi")->GetCheck());
        EXPECT_FALSE(box(d.m_PaintManager, L"FTPSet_Lab_Ethernet")->GetCheck());
        EXPECT_FALSE(box(d.m_PaintManager, L"FTPSet_Lab_4g")->GetCheck());
        EXPECT_EQ(dui::test::Find(d.m_PaintManager, L"FTPSet_Time_StartTime")->GetText(), L"06:00:00");
        EXPECT_TRUE(dui::test::Click(d.m_PaintManager, L"FTPSet_Bt_OK"));
    });
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_SetRecord"));
    // The same three texts as before the second OK: reading a label into the dialog and writing it
    // back must lose nothing.
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetChnRecord"), Chn() + L"1,2,3,4");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetNetRecord"), L"WIFI");
    EXPECT_EQ(Text(L"FTPConfig_Lab_SetTimeRecord"), time);

    // An alarm-like tab keeps its seconds too.
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Chk_2"));
    InDialog alarm(L"FTPConfigSet", [&](CDuiDlg& d) {
        dui::test::Find(d.m_PaintManager, L"FTPSet_Edit_BeforSecord")->SetText(L"12");
        box(d.m_PaintManager, L"FTPSet_Lab_Wifi")->SetCheck(false);
        EXPECT_TRUE(dui::test::Click(d.m_PaintManager, L"FTPSet_Bt_OK"));
    });
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_SetAlarm"));
    InDialog alarmAgain(L"FTPConfigSet", [&](CDuiDlg& d) {
        EXPECT_EQ(dui::test::Find(d.m_PaintManager, L"FTPSet_Edit_BeforSecord")->GetText(), L"12");
        EXPECT_FALSE(box(d.m_PaintManager, L"FTPSet_Lab_Wifi")->GetCheck());
        EXPECT_TRUE(box(d.m_PaintManager, L"FTPSet_Lab_Ethernet")->GetCheck());
        EXPECT_TRUE(dui::test::Click(d.m_PaintManager, L"FTPSet_Bt_Cancel"));
    });
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTPConfig_Bt_SetAlarm"));
}

// The dialog's checks, in its two modes.
TEST_F(RulesTest, RuleDialogChecksItsValues) {
    // One row per check. Times may be equal but not reversed, seconds run from 1 to 180 and count
    // in alarm mode only, a network is needed in the alarm row that clears them, and missing
    // channels are refused in Record mode but accepted in alarm mode.
    struct Case {
        const char* what;
        bool alarm;
        int start, end;  // seconds since midnight
        const wchar_t* before;
        const wchar_t* after;
        bool nets, channels;
        const wchar_t* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"equal times", true, 8 * 3600, 8 * 3600, L"5", L"5", true, true, nullptr},
        {"end before start", true, 8 * 3600, 8 * 3600 - 1, L"5", L"5", true, true, L"FTPConfigSet_Msg_Time"},
        {"before 0", true, 0, 60, L"0", L"5", true, true, L"FTPConfigSet_Msg_Alarm"},
        {"after 181", true, 0, 60, L"5", L"181", true, true, L"FTPConfigSet_Msg_Alarm"},
        {"1 and 180", true, 0, 60, L"1", L"180", true, true, nullptr},
        {"record ignores seconds", false, 0, 60, L"0", L"999", true, true, nullptr},
        {"no network", true, 0, 60, L"5", L"5", false, false, L"FTPConfigSet_Msg_Net"},
        {"alarm without channels", true, 0, 60, L"5", L"5", true, false, nullptr},
        {"record without channels", false, 0, 60, L"5", L"5", true, false, L"FTPConfigSet_Msg_Chn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each row, so nothing set for one case carries over. It is shown without
        // a modal loop here, so the test can drive it directly and no InDialog is needed.
        CFTPConfigSet d;
        d.SetAlarmMode(c.alarm);
        d.ShowDialog(nullptr, WS_POPUP | WS_VISIBLE, 0);
        dui::CPaintManagerUI& pm = d.m_PaintManager;
        auto setTime = [&](const wchar_t* name, int v) {
            auto* picker = static_cast<dui::CDateTimeUI*>(dui::test::Find(pm, name));
            // Starts from the picker's own value to keep a valid date, and replaces just the time.
            // For 8 * 3600 - 1 = 28799 that gives 7 hours, 3599 / 60 = 59 minutes and 59 seconds.
            SYSTEMTIME t = picker->GetTime();
            t.wHour = static_cast<WORD>(v / 3600);
            t.wMinute = static_cast<WORD>(v % 3600 / 60);
            t.wSecond = static_cast<WORD>(v % 60);
            picker->SetTime(&t);
        };
        setTime(L"FTPSet_Time_StartTime", c.start);
        setTime(L"FTPSet_Time_EndTime", c.end);
        dui::test::Find(pm, L"FTPSet_Edit_BeforSecord")->SetText(c.before);
        dui::test::Find(pm, L"FTPSet_Edit_BackSecord")->SetText(c.after);
        for (const wchar_t* net : {L"FTPSet_Lab_Wifi", L"FTPSet_Lab_Ethernet", L"FTPSet_Lab_4g"})
            static_cast<dui::CCheckBoxUI*>(dui::test::Find(pm, net))->SetCheck(c.nets);
        for (int n = 1; n <= 8; ++n)
            static_cast<dui::CCheckBoxUI*>(dui::test::Find(pm, (L"FTPSet_Chk_" + std::to_wstring(n)).c_str()))
                ->SetCheck(c.channels);
        // Ready before OK is pressed, as a refused value brings up a modal box inside the click.
        BoxAnswer answer;
        ASSERT_TRUE(dui::test::Click(pm, L"FTPSet_Bt_OK"));
        // Lets the closing of an accepted dialog finish before its window is tested below.
        dui::test::PumpPending();
        UploadRule rule;
        // Works for both outcomes, since d outlives its window; confirmed tells whether OK was
        // accepted.
        d.GetRule(&rule);
        EXPECT_EQ(rule.confirmed, c.message == nullptr);
        EXPECT_EQ(BoxAnswer::Text(), c.message ? GetLangText(c.message) : L"");
        // An accepted rule has closed the window by itself. A refused one leaves the dialog open
        // for correction, so the test closes it.
        if (!c.message) EXPECT_EQ(win::IsWindow(d.GetHWND()), FALSE);
        else d.Close(1);
        // Handles the messages of the closing while d still exists; it is destroyed at the end of
        // this pass.
        dui::test::PumpPending();
    }
}

}  // namespace
