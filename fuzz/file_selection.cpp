// The file-selection dialog's readers of stored and configured text: the "GridColumns" widths of its
// layout (kept in the driver's properties block) and the file masks (the configured statement extension).
// The input is "columns NUL masks NUL name" in UTF-8.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "controls/uQxFileSelectionDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string input(reinterpret_cast<const char*>(AData), ASize);
    const size_t a = input.find('\0');
    const size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    const String columns = FromUtf8(input.substr(0, a));
    const String masks = a == std::string::npos ? String() : FromUtf8(input.substr(a + 1, b == std::string::npos ? b : b - a - 1));
    const String name = b == std::string::npos ? String(u"x") : FromUtf8(input.substr(b + 1));
    for (Integer max : {0, 2, 64}) {
        const std::vector<Integer> widths = ParseGridColumnWidths(columns, max);
        if (Integer(widths.size()) > max) FuzzFault("more widths than columns", "");
        for (Integer w : widths)
            if (w < 0 || w > 9999) FuzzFault("a width out of range", std::to_string(w));
    }
    const bool any = TQxFileSelectionDialog::MatchesFileMask(name, masks);
    // no mask, no file
    if (masks.find_first_not_of(u" ;") == String::npos && any) FuzzFault("a file listed without a mask", "");
    return 0;
}
