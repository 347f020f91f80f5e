// CHistroyFrmGPS: the history track's GPS point list. It owns the list
// elements posted to the main window for it and keeps each row's address.
//
// Threads: any; every operation takes the list lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"

class CHistroyFrmGPS {
public:
    // Takes ownership of a posted row element.
    void InsertPostedRow(dui::CControlUI* element);
    // Sets the address of row `row`; an index out of range changes nothing.
    void SetPosText(int row, const std::wstring& text);
    size_t GetCount() const;
    std::wstring GetPosText(int row) const;

private:
    struct Row {
        std::unique_ptr<dui::CControlUI> element;
        std::wstring position;
    };
    mutable std::mutex m_lock;
    std::vector<Row> m_rows;
};
