// Colour files of any shape: every line is read or skipped, bad values are reported, nothing crashes. The
// input is the file's bytes, read as the platform's string list reads a file.
#include <cstdint>

#include "platform/rtl/Classes.h"
#include "styles/uZclColors.h"

namespace {
// References and style colours answer from the table itself, as a style manager would before a style is
// applied.
struct Resolver : IZclColorResolver {
    TQxZclColorTable* Table = nullptr;
    TColor NamedColor(const String& name) override {
        TColor c;
        return Table->FindColor(name, c) ? c : clWhite;
    }
    TColor SystemColor(TColor c) override { return c; }
    TColor StyleColorByName(const String&) override { return clNone; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    TBytesStream in(TBytes(data, data + size));
    TStringList lines;
    lines.LoadFromStream(&in);
    TQxZclColorTable table;
    Resolver r;
    r.Table = &table;
    table.SetResolver(&r);
    table.SetVariant(size % 3);
    size_t problems = 0;
    table.OnProblem = [&](const String&) { ++problems; };
    try {
        table.LoadColorLines(&lines);
    } catch (const Exception&) {
        // A "systemcolor:" value that names no colour ends the file.
    }
    for (const auto& [name, color] : table.Colors())
        // a blank name is a name like any other, but a name is stored without the blanks around it
        if (!name.empty() && (name.front() <= u' ' || name.back() <= u' ')) __builtin_trap();
    return 0;
}
