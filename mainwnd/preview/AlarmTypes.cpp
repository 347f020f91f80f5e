/*
 * Turns a parsed alarm into the operator's text and into the choices the preview page makes about
 * it. BuildAlarmText starts with the vehicle name, lets StatusWords answer for the status
 * pseudo-types, and otherwise picks the additions by type, with the words found through WordKey or
 * CardKey. NormaliseAlarm rewrites type and state for HandsToLinkage and AlarmPanelOf, which
 * expect its result. The text has to be built from the values before that: 1200 rewritten to type
 * 9, state 2 would give the missing-card word with the ended mark instead of its own words.
 * Nothing is kept between calls.
 */
#include "preview/AlarmTypes.h"

#include <cwchar>

#include "shell/SystemDep.h"
#include "win/Format.h"

namespace {

std::wstring Lang(const wchar_t* key) { return GetLangText(key); }

// The word key of a type with one word; null for the types with rules of
// their own and for the types without words.
const wchar_t* WordKey(int type) {
    // The card types 9, 10, 11 and 15 give null here because CardWord picks their words by card
    // number. BuildAlarmText skips the null check only for types that are listed, so a case
    // removed here has to be checked there.
    switch (type) {
    case 0: return L"PreView_STSignalPolice";
    case 1: return L"PreView_STHdPolice";
    case 3: return L"PreView_STMovePolice";
    case 4: return L"PreView_STFormatPolice";
    case 5: return L"PreView_STReadPolice";
    case 6: return L"PreView_STShelterPolice";
    case 13: return L"PreView_STVideoLoss";
    case 14: case 21: return L"PreView_STSpeedAlarm";
    case 16: return L"PreView_STNoDisk";
    case 18: return L"PreView_STGsensorAlarm";
    case 19: case 23: return L"PreView_STEmergencyAlarm";
    case 20: case 24: return L"PreView_STTirePressAlarm";
    case 22: return L"PreView_STfatiguedrive";
    default: return nullptr;
    }
}

// The plain key of a memory-card type; "1" or "2" is appended for numbered cards.
const wchar_t* CardKey(int type) {
    switch (type) {
    case 9: return L"PreView_STNoSD";
    case 10: return L"PreView_STSDNoFormat";
    case 11: return L"PreView_STSDFull";
    default: return L"PreView_STSDReadError";  // 15
    }
}

// Words written in every state (the status pseudo-types); false for the others.
bool StatusWords(const ParsedAlarm& a, std::wstring& words) {
    switch (a.alarmType) {
    case 1000: words = Lang(L"PreView_STOutDisk_no"); return true;
    case 1001: words = Lang(L"PreView_STOutDisk_notformat"); return true;
    case 1002: words = Lang(L"PreView_STOutDisk_full"); return true;
    case 1003: words = Lang(L"PreView_STOutDisk_rwerrro"); return true;
    // Two cards get the numbered words and one card the plain ones. With another count `words`
    // stays empty while the result is still true, so the alarm text ends after "Name:".
    case 1200:
        if (a.sdCount == 2) words = Lang(L"PreView_STSD1OK");
        else if (a.sdCount == 1) words = Lang(L"PreView_STSDOK");
        return true;
    case 1201:
        if (a.sdCount == 2) words = Lang(L"PreView_STSD2OK");
        return true;
    case 1202: words = Lang(L"PreView_STDiskOK"); return true;
    case 1203: words = Lang(L"PreView_STOutDiskOk"); return true;
    default: return false;
    }
}

// The word of a memory-card alarm by the card count and index; empty for none.
std::wstring CardWord(const ParsedAlarm& a) {
    // alarmId is the zero-based card index here, as the alarm worker stores it: card 2 of a
    // two-card device comes as index 1 with count 2, so type 11 looks up "PreView_STSDFull2".
    const std::wstring key = CardKey(a.alarmType);
    if (a.sdCount == 1) return Lang(key.c_str());
    if (a.sdCount != 2) return {};
    if (a.alarmId == 0) return Lang((key + L"1").c_str());
    if (a.alarmId == 1) return Lang((key + L"2").c_str());
    // With two cards and an index that is neither 0 nor 1, only a raised type 9 still gets a word,
    // the unnumbered one.
    if (a.alarmType == 9 && a.alarmState == 1) return Lang(key.c_str());
    return {};
}

// The word W in state 1, W and the "ended" mark in state 2, nothing else.
void AppendStateWords(std::wstring& text, const std::wstring& word, int state) {
    if (state == 1) text += word;
    else if (state == 2) text += word + Lang(L"PreView_STComeback");
}

// "CH:n," or "ID:n," for each set bit of the low 16, then the closing: the
// last character goes and "); " follows.
void AppendBitList(std::wstring& text, const wchar_t* label, std::int32_t bits, bool open) {
    // Bit 0 stands for number 1: bits 5 (binary 101) with the label "CH:" give "(CH:1,CH:3,", and
    // the closing then replaces the last comma, leaving "(CH:1,CH:3); ".
    if (open) {
        text += L"(";
        for (int i = 0; i < 16; ++i)
            if (bits & (1 << i)) text += win::Format(L"%s%d,", label, i + 1);
    }
    if (!text.empty()) text.pop_back();
    text += L"); ";
}

std::wstring TyrePosition(int position) {
    static const wchar_t* const kPositions[] = {L":LF", L":RF", L":RR", L":LR", L":LF2", L":RF2", L":RR2", L":LR2"};
    // A position outside 0 to 7 adds nothing to the text.
    return position >= 0 && position < 8 ? kPositions[position] : L"";
}

}  // namespace

std::wstring BuildAlarmText(const ParsedAlarm& a, const std::wstring& vehicleName) {
    std::wstring text = vehicleName + L":";
    const int type = a.alarmType;
    const int state = a.alarmState;
    std::wstring words;
    // The status types leave here, before the switch, so their state has no effect on the text.
    if (StatusWords(a, words)) return text + words;
    switch (type) {
    case 0: case 3: case 6: case 13:
        AppendStateWords(text, Lang(WordKey(type)), state);
        AppendBitList(text, L"CH:", a.alarmId, state == 1 || state == 2);
        return text;
    case 19:
        AppendStateWords(text, Lang(WordKey(type)), state);
        AppendBitList(text, L"ID:", a.alarmId, true);
        return text;
    case 9: case 10: case 11: case 15: {
        const std::wstring word = CardWord(a);
        if (!word.empty()) AppendStateWords(text, word, state);
        return text;
    }
    case 18:
        if (state == 1) {
            text += Lang(WordKey(type)) + L"(";
            // A G-sensor type other than 6 or 7 leaves the brackets empty.
            if (a.gsensorType == 7) text += Lang(L"PreView_STOverturned");
            else if (a.gsensorType == 6) text += Lang(L"PreView_STVehicleCrash");
            text += L")";
        } else if (state == 2) {
            text += Lang(WordKey(type)) + Lang(L"PreView_STComeback");
        }
        return text + L";";
    case 20: case 24:
        AppendStateWords(text, Lang(WordKey(type)), state);
        if (state == 1 || state == 2) text += TyrePosition(a.tyrePosition);
        // Only a raised type 24 carries the readings; type 20 and an ended type 24 stop after the
        // tyre position.
        if (type == 24 && state == 1) {
            wchar_t volts[64];
            std::swprintf(volts, 64, L"%0.02f", static_cast<double>(a.tyreVoltage / 50));
            text += L"," + Lang(L"T_TirevalueValue") + win::Format(L":%d | ", a.tyreValue) + Lang(L"T_TireTempvalue") +
                    win::Format(L":%d | ", a.tyreTemperature) + Lang(L"T_TireVoltvalue") + L":" + volts;
        }
        return text + L";";
    case 21:
        AppendStateWords(text, Lang(WordKey(type)), state);
        return text + L";";
    // Types 1, 4, 5, 14, 16, 22 and 23 get just their word and the state mark; a type without a
    // word key gives "Name:" alone.
    default:
        if (const wchar_t* key = WordKey(type)) AppendStateWords(text, Lang(key), state);
        return text;
    }
}

std::wstring AlarmTimeText(std::uint32_t seconds) {
    SYSTEMTIME t{};
    UnixTimeToSystemTime(static_cast<std::int32_t>(seconds), t);
    return win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

void NormaliseAlarm(int& type, int& state) {
    switch (type) {
    // The incoming state is overwritten, so a storage type leaves this function with state 2 only
    // by way of 1200 to 1202 below.
    case 1: case 4: case 5: case 16: case 9: case 10: case 11: case 15:
        state = 1;
        break;
    // Both cards' pseudo-types become the same type 9, so from here on the type no longer tells
    // which card it was.
    case 1200: case 1201:
        type = 9;
        state = 2;
        break;
    case 1202:
        type = 1;
        state = 2;
        break;
    default:
        break;
    }
}

// 1200 to 1202 need no exclusion because NormaliseAlarm has already made them 9 or 1, and both of
// those pass.
bool HandsToLinkage(int type) { return !(type >= 1000 && type <= 1003) && type != 1203; }

// A type 1200 that was not normalised would land in Other instead of Hdd. Types 1000 to 1003 and
// 1203, which NormaliseAlarm leaves alone, do belong to Other.
AlarmPanelKind AlarmPanelOf(int type) {
    switch (type) {
    case 1: case 4: case 5: case 9: case 10: case 11: case 15: case 16: return AlarmPanelKind::Hdd;
    case 19: case 23: return AlarmPanelKind::Exigence;
    case 14: case 21: return AlarmPanelKind::Overspeed;
    case 20: case 24: return AlarmPanelKind::Tyre;
    default: return AlarmPanelKind::Other;
    }
}
