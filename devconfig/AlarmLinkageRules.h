// The alarm-linkage rules without any UI: the 6 x 10 matrix of actions by
// linkage type, its six column texts, the rules of the vehicles, the active
// rule table the alarm side uses, and the rules file
// "AlarmLinkageConfigInfo.dat" (TinyXML, code page 936 throughout).
//
// Threads: plain data and functions; the page guards its tables.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

inline constexpr int kLinkageColumns = 6;  // column 0: captions; 1..5 the actions
inline constexpr int kLinkageRows = 10;    // row 0: captions; 1..9 the linkage types
inline constexpr int kDefaultLinkageSeconds = 30;

// Actions (the matrix's columns).
enum LinkageAction { kActionSound = 1, kActionSnapshot = 2, kActionRecord = 3, kActionFlash = 4, kActionMapLabel = 5 };

// Cell values of column c, row r at c * 10 + r (1 on, 0 off).
using LinkageCells = std::array<int, kLinkageColumns * kLinkageRows>;

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    int Seconds() const { return hour * 3600 + minute * 60 + second; }
};

// A vehicle's rule as the page keeps it.
struct AlarmLinkageRule {
    std::vector<std::wstring> columns;  // the column texts in order
    TimeOfDay start, end;
};

// The rule the alarm side uses: the daily window and, per linkage type, the
// actions that are on.
struct ActiveLinkageRule {
    TimeOfDay start, end;
    std::map<int, std::set<int>> actions;
};

using LinkageRuleTable = std::map<std::wstring, AlarmLinkageRule>;
using ActiveRuleTable = std::map<std::wstring, ActiveLinkageRule>;

// The six column texts of a matrix ("%d" per cell, ten characters each).
std::vector<std::wstring> ColumnTextsOf(const LinkageCells& cells);
// The matrix of a rule's first six column texts (the digit value of each
// of the first ten characters; anything else reads as 0).
LinkageCells CellsOf(const std::vector<std::wstring>& columns);

// Adds column `column` of a vehicle's rule to the active table: every "1"
// after the first character switches the action on for that linkage type.
// A vehicle already listed keeps its window.
void AddActiveRule(ActiveRuleTable& table, const std::wstring& vehicle, int column, const std::wstring& text,
                   const TimeOfDay& start, const TimeOfDay& end);
// The linkage type (1 to 9) of an alarm type, -1 when the linkage ignores it.
int AlarmLinkageType(int type);
// Whether a time of day (seconds since midnight) lies within the window,
// both ends included.
bool InLinkageWindow(const ActiveLinkageRule& rule, int secondsOfDay);

// What a rules file holds.
struct AlarmLinkageFile {
    LinkageRuleTable rules;
    ActiveRuleTable active;
    // Page-wide durations; the last vehicle element decides them. A file
    // without vehicle elements leaves them as they were.
    int soundSeconds = kDefaultLinkageSeconds;
    int recordSeconds = kDefaultLinkageSeconds;
};

// Reads the document text into `file` (rules and active rules replaced,
// durations kept unless a vehicle element sets them). false when the text
// has no element. A vehicle element with a time of day out of range is left
// out.
bool ParseAlarmLinkageText(const std::string& xml, AlarmLinkageFile& file);
bool ReadAlarmLinkageFile(const std::wstring& windowsPath, AlarmLinkageFile& file);
// The document of a rule table, every vehicle element with the given times
// and durations.
std::string FormatAlarmLinkageText(const LinkageRuleTable& rules, const TimeOfDay& start, const TimeOfDay& end,
                                   int soundSeconds, int recordSeconds);
// Replaces the file with that document; false when it could not be written
// (the old file is then left as it was).
bool WriteAlarmLinkageFile(const std::wstring& windowsPath, const LinkageRuleTable& rules, const TimeOfDay& start,
                           const TimeOfDay& end, int soundSeconds, int recordSeconds);
