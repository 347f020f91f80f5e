/*
 * Lets page script call into the program through a dispatch object shaped like COM's IDispatch.
 * GetIDsOfNames first turns a member name into an id, and Invoke then uses that id to answer a
 * property read or call the owning CJsImpl. Script values become numbers or code page 936 text on
 * the way.
 */
#include "fences/JsImpl.h"

#include <cstdlib>
#include <utility>

#include "win/CodePage.h"

namespace {

// The external object's members, by dispatch id.
const std::pair<std::int32_t, const wchar_t*> kNames[] = {
    {1, L"CB_IsOurCustomBrowser"},   {2, L"CB_Close"},
    {3, L"CB_CustomFunction"},       {4, L"CB_CustomFunctionWithParams"},
    {5, L"CB_CustomFunctionAdd"},    {6, L"CB_ShowModalDialog"},
    {7, L"CB_ShowModelessDialog"},   {8, L"VGXFrameInterval"},
    {9, L"InsertRegionData"},        {10, L"CB_CarAddress"},
    {11, L"CB_CustomFunctionOpenVideo"},
};

// The script's n-th argument (0 first), given last-first.
const JsValue* Argument(const std::vector<JsValue>& args, size_t n) {
    // A script call f(a, b) arrives as {b, a}, so n = 0 picks args[1], which is a. A missing
    // argument gives null.
    return n < args.size() ? &args[args.size() - 1 - n] : nullptr;
}

}  // namespace

double JsValue::AsNumber() const {
    switch (kind) {
    case Bool: return flag ? 1 : 0;
    case Number: return number;
    // Reads the leading number; a text without one gives 0.
    case Text: return std::wcstod(text.c_str(), nullptr);
    default: return 0;
    }
}

std::string JsValue::AsNarrow() const { return kind == Text ? win::WideToCp936(text) : std::string(); }

CJsImpl::CJsImpl() : m_pDispatch(new CImpIDispatch(this)) {}

// A pointer obtained from QueryInterface must not be used after this, since the dispatch object
// goes with its owner.
CJsImpl::~CJsImpl() { delete m_pDispatch; }

void CJsImpl::InsertRegionData(const char*) {}
void CJsImpl::CB_CarAddress(const char*, const char*) {}
void CJsImpl::CB_Close() {}
void CJsImpl::CB_CustomFunction() {}
void CJsImpl::CB_CustomFunctionWithParams(double, double) {}

JsResult CImpIDispatch::QueryInterface(JsInterface iid, void** out) {
    if (!out) return kJsNoInterface;
    if (iid == JsInterface::Dispatch) {
        // As in COM, the caller receives a reference of its own and has to release it.
        AddRef();
        *out = this;
        return kJsOk;
    }
    *out = nullptr;
    return kJsNoInterface;
}

JsResult CImpIDispatch::GetTypeInfoCount(unsigned*) { return kJsNotImplemented; }
JsResult CImpIDispatch::GetTypeInfo(unsigned, void**) { return kJsNotImplemented; }

JsResult CImpIDispatch::GetIDsOfNames(const std::vector<std::wstring>& names, std::int32_t* ids, unsigned count) {
    // Only names[0] is looked up; its id, or -1, fills every slot of ids.
    std::int32_t id = -1;
    if (!names.empty())
        for (const auto& [number, name] : kNames)
            if (names[0] == name) id = number;
    for (unsigned i = 0; ids && i < count; ++i) ids[i] = id;
    return id == -1 ? kJsUnknownName : kJsOk;
}

JsResult CImpIDispatch::Invoke(std::int32_t id, unsigned flags, const std::vector<JsValue>& args, JsValue* result) {
    const bool known = id >= 1 && id <= 11;
    // There is no return here, so a call with both flags gets true and still runs the method. Id 8
    // leaves the result untouched.
    if ((flags & kJsPropertyGet) && result && known && id != 8) *result = JsValue::Boolean(true);
    if (!(flags & kJsMethod)) return kJsOk;
    switch (id) {
    case 1:
        if (result) *result = JsValue::Boolean(true);
        break;
    case 2:
        if (m_owner) m_owner->CB_Close();
        break;
    case 3:
        if (m_owner) m_owner->CB_CustomFunction();
        break;
    case 4: {
        const JsValue* a = Argument(args, 0);
        const JsValue* b = Argument(args, 1);
        if (m_owner) m_owner->CB_CustomFunctionWithParams(a ? a->AsNumber() : 0, b ? b->AsNumber() : 0);
        break;
    }
    case 9: {
        const JsValue* a = Argument(args, 0);
        // The local string keeps the pointer valid for the length of the call only. A missing
        // argument is passed on as null, one that is not text as "".
        const std::string text = a ? a->AsNarrow() : std::string();
        if (m_owner) m_owner->InsertRegionData(a ? text.c_str() : nullptr);
        break;
    }
    case 10: {
        const JsValue* a = Argument(args, 0);
        const JsValue* b = Argument(args, 1);
        // Unlike in case 9, a missing argument becomes "" here, so the handler gets no null.
        const std::string first = a ? a->AsNarrow() : std::string(), second = b ? b->AsNarrow() : std::string();
        if (m_owner) m_owner->CB_CarAddress(first.c_str(), second.c_str());
        break;
    }
    default:
        break;
    }
    return kJsOk;
}
