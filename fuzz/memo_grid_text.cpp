// Outside text shown by the memo and sorted by the string grid (BLOB fields, pasted text, cell texts).
// Byte 0 picks the width and the word wrap; the rest is UTF-16 text. The memo lays it out (every character
// in exactly one shown line, in order), and its lines are edited; the same text, split at line breaks and
// tabs, fills a string grid that detects each column's type and sorts by two levels (the rows stay a
// permutation of themselves).
#include <algorithm>
#include <cstdint>

#include "FuzzSupport.h"
#include "controls/uQCLStringGrid.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Memo.h"

namespace {
void Memo(const String& AText, Integer AWidth, bool AWrap) {
    TMemo memo;
    memo.SetBounds(0, 0, AWidth, 60);
    memo.SetWordWrap(AWrap);
    memo.Lines()->SetText(AText);
    const String& t = memo.Text();
    Integer next = 0;
    for (const TMemoLine& l : memo.ShownLines()) {
        if (l.Start != next || l.Length < 0 || l.Start + l.Length > Integer(t.size()) || l.Next < l.Start + l.Length)
            FuzzFault("shown lines do not cover the text in order");
        next = l.Next;
    }
    if (next != Integer(t.size())) FuzzFault("shown lines end before the text");
    const Integer count = memo.Lines()->Count();
    if (count > 0) {
        memo.Lines()->Delete(count / 2);
        memo.Lines()->Insert(0, u"x");
        memo.Lines()->SetStrings(0, u"y\tz");
    }
    (void)memo.Perform(EM_LINEFROMCHAR, WPARAM(memo.Text().size()), 0);
}

void Grid(const String& AText) {
    TQCLStringGrid grid;
    std::vector<std::vector<String>> rows(1);
    for (Char ch : AText) {
        if (ch == u'\n') {
            if (rows.size() >= 40) break;
            rows.emplace_back();
        } else if (ch == u'\t' || rows.back().empty()) {
            if (rows.back().size() < 6) rows.back().emplace_back();
            if (ch != u'\t') rows.back().back() += ch;
        } else rows.back().back() += ch;
    }
    grid.SetColCount(6);
    grid.SetRowCount(Integer(rows.size()) + 1);
    std::vector<String> before;
    for (size_t r = 0; r < rows.size(); ++r) {
        String joined;
        for (Integer c = 0; c < 6; ++c) {
            const String cell = c < Integer(rows[r].size()) ? rows[r][size_t(c)] : String();
            grid.SetCells(c, Integer(r) + 1, cell);
            joined += cell + u"\x1f";
        }
        before.push_back(joined);
    }
    grid.ColumnsOptions()->GetColumnOptions(0)->SetOrderSorted(1);
    grid.ColumnsOptions()->GetColumnOptions(1)->SetOrderSorted(0);
    for (Integer c = 2; c < 6; ++c) grid.ColumnsOptions()->GetColumnOptions(c);
    grid.SortByOptions();
    std::vector<String> after;
    for (Integer r = 1; r < grid.RowCount(); ++r) {
        String joined;
        for (Integer c = 0; c < 6; ++c) joined += grid.GetCells(c, r) + u"\x1f";
        after.push_back(joined);
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after) FuzzFault("sorting changed the rows");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static bool started = [] {
        FormatSettings = TFormatSettings::Create(u"sk-SK");
        return true;
    }();
    (void)started;
    FuzzInput in(AData, ASize);
    const uint8_t pick = in.Byte();
    String text;
    for (size_t i = 0; i + 1 < in.Left() && text.size() < 2000; i += 2)
        text += Char(in.Rest()[i] | (in.Rest()[i + 1] << 8));
    try {
        Memo(text, 20 + (pick & 0x7F), (pick & 0x80) != 0);
        Grid(text);
    } catch (const Exception&) {
        // refused input is fine; a crash or a broken invariant is not
    }
    return 0;
}
