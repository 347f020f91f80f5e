/*
 * Converts the rules between matrix cells, the text of the rules file and the tables used at run
 * time. The file holds for each vehicle one text per action column, with a digit for each alarm
 * row. The parser keeps those texts for the page and also turns them round into active rules,
 * keyed by alarm row with the set of actions to run. An alarm finds its row through
 * AlarmLinkageType, and InLinkageWindow tests the time of day.
 */
#include "devconfig/AlarmLinkageRules.h"

#include <tinyxml.h>

#include <cstdlib>

#include "shell/SystemDep.h"
#include "shell/settings/UserFile.h"

namespace {

std::string To936(const std::wstring& text) {
    CodeConv conv;
    conv.codePage = 936;
    conv.ToNarrow(text.c_str());
    return conv.narrow;
}

std::wstring From936(const char* text) {
    CodeConv conv;
    conv.codePage = 936;
    conv.ToWide(text ? text : "");
    return conv.wide;
}

// The C conversion of decimal text; `fallback` when the attribute is missing.
int IntAttribute(const TiXmlElement* e, const char* name, int fallback) {
    const char* v = e->Attribute(name);
    return v ? std::atoi(v) : fallback;
}

bool ValidTime(const TimeOfDay& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

}  // namespace

// Cells lie column by column, ten apart, so column 2 row 3 is cell 23. A column with rows 1 and 3
// ticked becomes "0101000000".
std::vector<std::wstring> ColumnTextsOf(const LinkageCells& cells) {
    std::vector<std::wstring> texts;
    for (int c = 0; c < kLinkageColumns; ++c) {
        std::wstring text;
        for (int r = 0; r < kLinkageRows; ++r) text += std::to_wstring(cells[static_cast<size_t>(c * 10 + r)]);
        texts.push_back(text);
    }
    return texts;
}

// Reverses ColumnTextsOf and takes texts of other shapes too: surplus columns and rows are
// ignored, missing ones stay 0, and a character that is no digit counts as 0.
LinkageCells CellsOf(const std::vector<std::wstring>& columns) {
    LinkageCells cells{};
    for (size_t c = 0; c < columns.size() && c < static_cast<size_t>(kLinkageColumns); ++c) {
        const std::wstring& text = columns[c];
        for (size_t r = 0; r < text.size() && r < static_cast<size_t>(kLinkageRows); ++r) {
            const wchar_t ch = text[r];
            cells[c * 10 + r] = ch >= L'0' && ch <= L'9' ? ch - L'0' : 0;
        }
    }
    return cells;
}

void AddActiveRule(ActiveRuleTable& table, const std::wstring& vehicle, int column, const std::wstring& text,
                   const TimeOfDay& start, const TimeOfDay& end) {
    auto it = table.find(vehicle);
    if (it == table.end()) {
        ActiveLinkageRule rule;
        rule.start = start;
        rule.end = end;
        it = table.emplace(vehicle, std::move(rule)).first;
    }
    // Starts at 1 because row 0 stands for no alarm type. Column 3 with the text "0101000000" adds
    // action 3 to types 1 and 3.
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == L'1') it->second.actions[static_cast<int>(i)].insert(column);
}

// Several device types share a row: 1, 4, 5 and 16 all give 9. The result -1 means that the type
// has no row, and OnAlarm drops it.
int AlarmLinkageType(int type) {
    switch (type) {
    case 0: return 2;
    case 1: case 4: case 5: case 16: return 9;
    case 6: return 4;
    case 9: case 10: case 11: case 15: return 8;
    case 13: return 6;
    case 14: return 1;
    case 19: return 5;
    case 20: return 7;
    case 22: return 3;
    default: return -1;
    }
}

// Both ends belong to the window, and a start later than the end matches no time.
bool InLinkageWindow(const ActiveLinkageRule& rule, int secondsOfDay) {
    return secondsOfDay >= rule.start.Seconds() && secondsOfDay <= rule.end.Seconds();
}

bool ParseAlarmLinkageText(const std::string& xml, AlarmLinkageFile& file) {
    file.rules.clear();
    file.active.clear();
    // Checked before Parse, because TinyXML descends into nested elements by recursion and deep
    // nesting could exhaust the stack.
    if (!settings::NestingWithinLimit(xml)) return false;
    TiXmlDocument doc;
    // The legacy encoding makes TinyXML hand the bytes on unconverted, as From936 expects.
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    const TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    for (const TiXmlElement* v = root->FirstChildElement(); v; v = v->NextSiblingElement()) {
        AlarmLinkageRule rule;
        rule.start = {IntAttribute(v, "Hour", 0), IntAttribute(v, "Minute", 0), IntAttribute(v, "Second", 0)};
        rule.end = {IntAttribute(v, "HourEnd", 0), IntAttribute(v, "MinuteEnd", 0), IntAttribute(v, "SecondEnd", 0)};
        // Page-wide values stored in each vehicle element; the last element read wins, even one
        // skipped below for a bad time.
        file.soundSeconds = IntAttribute(v, "iSoundTwinkleTimelen", kDefaultLinkageSeconds);
        file.recordSeconds = IntAttribute(v, "iRecordTimelen", kDefaultLinkageSeconds);
        if (!ValidTime(rule.start) || !ValidTime(rule.end)) continue;
        const std::wstring name = From936(v->Attribute("CarNo"));
        int position = 0;
        for (const TiXmlElement* c = v->FirstChildElement(); c; c = c->NextSiblingElement(), ++position) {
            const std::wstring text = From936(c->Attribute("alarmType"));
            // Columns go by position, not by element name, and column 0 is kept only for the page.
            if (position > 0) AddActiveRule(file.active, name, position, text, rule.start, rule.end);
            rule.columns.push_back(text);
        }
        file.rules.emplace(name, std::move(rule));
    }
    return true;
}

bool ReadAlarmLinkageFile(const std::wstring& windowsPath, AlarmLinkageFile& file) {
    std::string text;
    if (!settings::ReadSettingsText(windowsPath, text)) {
        file.rules.clear();
        file.active.clear();
        return false;
    }
    return ParseAlarmLinkageText(text, file);
}

std::string FormatAlarmLinkageText(const LinkageRuleTable& rules, const TimeOfDay& start, const TimeOfDay& end,
                                   int soundSeconds, int recordSeconds) {
    TiXmlDocument doc;
    auto* root = new TiXmlElement("AlarmLinkage");
    // LinkEndChild takes ownership, so the document frees the elements made here.
    doc.LinkEndChild(root);
    for (const auto& [name, rule] : rules) {
        auto* v = new TiXmlElement("Info");
        v->SetAttribute("CarNo", To936(name).c_str());
        // The window passed in is written for each vehicle; the times held in its rule are not
        // used.
        v->SetAttribute("Hour", start.hour);
        v->SetAttribute("Minute", start.minute);
        v->SetAttribute("Second", start.second);
        v->SetAttribute("HourEnd", end.hour);
        v->SetAttribute("MinuteEnd", end.minute);
        v->SetAttribute("SecondEnd", end.second);
        v->SetAttribute("iSoundTwinkleTimelen", soundSeconds);
        v->SetAttribute("iRecordTimelen", recordSeconds);
        for (size_t c = 0; c < rule.columns.size(); ++c) {
            auto* column = new TiXmlElement(("alarmType" + std::to_string(c)).c_str());
            column->SetAttribute("alarmType", To936(rule.columns[c]).c_str());
            v->LinkEndChild(column);
        }
        root->LinkEndChild(v);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

bool WriteAlarmLinkageFile(const std::wstring& windowsPath, const LinkageRuleTable& rules, const TimeOfDay& start,
                           const TimeOfDay& end, int soundSeconds, int recordSeconds) {
    return settings::WriteSettingsText(windowsPath,
                                       FormatAlarmLinkageText(rules, start, end, soundSeconds, recordSeconds));
}
