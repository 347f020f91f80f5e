// The page-to-program dispatch bridge: CImpIDispatch is an automation-style
// object that a web page could reach as its external object; it looks
// member names up in a fixed name-to-id table and forwards the calls it
// knows to the virtual operations of its owner, a CJsImpl. The fence map page
// derives from CJsImpl so that a drawn shape arriving here joins its message
// queue. No web view is given the bridge: the fence map page's own callback
// goes through a bound native function.
//
// Plain C++: the interface ids, result codes, argument values and call kinds
// below carry the automation convention's values without COM.
//
// Threads: the caller's; the owner's operations run on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using JsResult = std::int32_t;
constexpr JsResult kJsOk = 0;                                        // S_OK
constexpr JsResult kJsNotImplemented = static_cast<JsResult>(0x80004001u);  // E_NOTIMPL
constexpr JsResult kJsNoInterface = static_cast<JsResult>(0x80004002u);     // E_NOINTERFACE
constexpr JsResult kJsUnknownName = static_cast<JsResult>(0x80020006u);     // DISP_E_UNKNOWNNAME

enum class JsInterface { Unknown, Dispatch, Other };

// Call kinds of Invoke, as flags.
constexpr unsigned kJsMethod = 1;       // DISPATCH_METHOD
constexpr unsigned kJsPropertyGet = 2;  // DISPATCH_PROPERTYGET

// One argument or result value.
struct JsValue {
    enum Kind { Empty, Bool, Number, Text } kind = Empty;
    bool flag = false;
    double number = 0;
    std::wstring text;

    static JsValue Boolean(bool b) { JsValue v; v.kind = Bool; v.flag = b; return v; }
    static JsValue Of(double d) { JsValue v; v.kind = Number; v.number = d; return v; }
    static JsValue Of(std::wstring s) { JsValue v; v.kind = Text; v.text = std::move(s); return v; }
    // The value as a double (texts read as numbers, 0 when none).
    double AsNumber() const;
    // The value as a narrow text in the system's code page (936).
    std::string AsNarrow() const;
};

class CImpIDispatch;

class CJsImpl {
public:
    CJsImpl();
    virtual ~CJsImpl();
    CJsImpl(const CJsImpl&) = delete;
    CJsImpl& operator=(const CJsImpl&) = delete;

    virtual void InsertRegionData(const char* text);
    virtual void CB_CarAddress(const char* first, const char* second);
    virtual void CB_Close();
    virtual void CB_CustomFunction();
    virtual void CB_CustomFunctionWithParams(double first, double second);

    CImpIDispatch* Dispatch() const { return m_pDispatch; }

protected:
    CImpIDispatch* m_pDispatch = nullptr;
};

class CImpIDispatch {
public:
    explicit CImpIDispatch(CJsImpl* owner) : m_owner(owner) {}

    JsResult QueryInterface(JsInterface iid, void** out);
    std::int32_t AddRef() { return ++m_refs; }
    std::int32_t Release() { return --m_refs; }  // never deletes: the owner does
    JsResult GetTypeInfoCount(unsigned* count);
    JsResult GetTypeInfo(unsigned index, void** info);
    // Looks the first of `names` up; every place of `ids` gets its id, or -1.
    JsResult GetIDsOfNames(const std::vector<std::wstring>& names, std::int32_t* ids, unsigned count);
    // `args` in the automation order: the script's last argument first.
    JsResult Invoke(std::int32_t id, unsigned flags, const std::vector<JsValue>& args, JsValue* result);

    std::int32_t RefCount() const { return m_refs; }
    void DetachOwner() { m_owner = nullptr; }

private:
    std::int32_t m_refs = 0;
    CJsImpl* m_owner;
};
