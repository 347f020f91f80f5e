// Any file given as a workbook: the compound file and BIFF8 reader must fail
// cleanly or give sheets whose cells can be read.
#include <cstdint>

#include "office/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    office::Workbook book;
    std::string error;
    if (!book.LoadFromBytes(data, size, &error)) return 0;
    std::size_t total = 0;
    for (int i = 0; i < book.SheetCount(); ++i)
        for (const auto& [pos, cell] : book.GetSheet(i).Cells())
            total += cell.Display().size() + book.GetFont(cell.font).name.size();
    // What was read can be written again.
    if (book.SheetCount() > 0) {
        std::vector<std::uint8_t> out;
        book.SaveToBytes(out, &error);
    }
    return total == SIZE_MAX;
}
