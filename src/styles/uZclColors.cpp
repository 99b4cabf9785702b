/*
 * Reads the text of colour files into a map from names to colours. A load cuts comments off,
 * filters lines by variant, waits for the section header and then takes one name and one value
 * from a line. The form of the value decides whether it is looked up, asked of the resolver or
 * computed from numbers. Lookups happen while lines are still being read, so without a resolver a
 * reference finds just the names stored above it. Malformed numbers are reported and still give a
 * colour, which lets the load go on.
 */
#include "styles/uZclColors.h"

#include <algorithm>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"

namespace {
// Letters A to Z only, as the colour files are read.
String AsciiLower(const String& s) {
    String r = s;
    for (auto& c : r)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return r;
}

Integer HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}
}  // namespace

// Stored as written (a colour file's lines arrive in lower case already); a name stored before keeps its text.
void TQxZclColorTable::SetNamedColor(const String& name, TColor color) { fColors[name] = color; }

// Folds both sides while comparing, so "Panel" and "panel" are equal (neither is less) and share
// one map entry. Where one name begins the other, the shorter sorts first.
bool TQxZclColorTable::TNameLess::operator()(const String& a, const String& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool TQxZclColorTable::FindColor(const String& name, TColor& color) const {
    auto it = fColors.find(name);
    if (it == fColors.end()) return false;
    color = it->second;
    return true;
}

void TQxZclColorTable::Report(const String& text) {
    if (!OnProblem) return;
    // The place, as in "name.zcl(12): ", is put in front just while a file is being loaded; values
    // given directly are reported without it.
    String where = fFileName.empty() ? String() : fFileName + u"(" + IntToStr(fLineNo) + u"): ";
    OnProblem(where + text);
}

void TQxZclColorTable::LoadColorFile(const String& fileName) {
    if (!FileExists(fileName))
        throw ECannotLoadZCL(Format(SCannotLoadZCL, {fileName}));
    TStringList lines;
    lines.LoadFromFile(fileName);
    fFileName = fileName;
    // Clears the file name and line number on every way out, also when a value throws, so a later
    // report does not name a place in a file that is done.
    struct TForget {
        TQxZclColorTable* T;
        ~TForget() {
            T->fFileName.clear();
            T->fLineNo = 0;
        }
    } forget{this};
    LoadColorLines(&lines);
}

void TQxZclColorTable::LoadColorLines(TStrings* lines) {
    bool inSection = false;
    // For variant 2 the prefix is "2|": "2|panel = #102030" is read, "1|panel = #405060" is
    // skipped, and a line without a bar counts for every variant.
    const String prefix = IntToStr(fVariant) + u"|";
    for (Integer i = 0; i < lines->Count(); ++i) {
        fLineNo = i + 1;
        String line = lines->Strings(i);
        size_t comment = line.find(u"//");
        if (comment != String::npos) line.resize(comment);
        line = Trim(line);
        if (line.empty()) continue;
        size_t bar = line.find(u'|');
        if (bar != String::npos) {
            if (!SameText(line.substr(0, bar + 1), prefix)) continue;
            // Not trimmed again: "0| [colors]" opens no section.
            line = line.substr(bar + 1);
        }
        // Lines before the header are dropped. Nothing closes the section again: a later bracketed
        // line without an equals sign is ignored and the lines after it are still read as colours.
        if (!inSection) {
            inSection = AsciiLower(line) == u"[colors]";
            continue;
        }
        ParseColorLine(line);
    }
}

bool TQxZclColorTable::SplitNameValue(const String& line, String& name, String& value) {
    size_t eq = line.find(u'=');
    if (eq == String::npos || eq == 0) return false;
    // a blank name (" = 7" after a variant's bar) is a name like any other
    name = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

void TQxZclColorTable::ParseColorLine(const String& line) {
    String name, value;
    // Lower-casing the whole line here is what lets the value's prefixes be matched in lower case
    // further on.
    if (!SplitNameValue(AsciiLower(line), name, value)) return;
    SetNamedColor(name, ColorFromText(value));
}

TColor TQxZclColorTable::ColorFromText(const String& text) {
    if (!text.empty() && text[0] == u'@') {
        String ref;
        for (char16_t c : text)
            if (c != u'@') ref += c;
        size_t blank = ref.find(u' ');
        if (blank != String::npos) ref.resize(blank);
        // With a resolver set this table is not searched, so the resolver itself has to know the
        // names read so far.
        if (fResolver) return fResolver->NamedColor(ref);
        TColor c;
        if (FindColor(ref, c)) return c;
        Report(u"colour \"" + ref + u"\" is not defined before it is used");
        return clWhite;
    }
    static const String sys = u"systemcolor:", style = u"stylecolor:";
    size_t at = text.find(sys);
    if (at != String::npos) {
        TColor c = StringToColor(Trim(text.substr(at + sys.size())));
        return fResolver ? fResolver->SystemColor(c) : c;
    }
    at = text.find(style);
    if (at != String::npos) {
        String n = Trim(text.substr(at + style.size()));
        return fResolver ? fResolver->StyleColorByName(n) : clNone;
    }
    String problem;
    TColor c = !text.empty() && text[0] == u'#' ? ColorFromHexText(text, &problem) : ColorFromRGBText(text, &problem);
    if (!problem.empty()) Report(problem);
    return c;
}

TColor TQxZclColorTable::ColorFromHexText(const String& text, String* problem) {
    auto fail = [&] {
        if (problem) *problem = u"malformed colour \"" + text + u"\" (expected #RRGGBB)";
        return TColor(0);
    };
    // Characters after the seventh are not looked at.
    if (text.size() < 7) return fail();
    Integer parts[3];
    for (Integer i = 0; i < 3; ++i) {
        Integer hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return fail();
        parts[i] = hi * 16 + lo;
    }
    // Red is the low byte: "#FF8000" gives 255 + 128 * 256 + 0 = 33023.
    return TColor(parts[0] + parts[1] * 256 + parts[2] * 65536);
}

// A component out of the byte range is reported and taken as written: the colour files' own rule, by which
// 300 reaches into the green byte.
TColor TQxZclColorTable::ColorFromRGBText(const String& text, String* problem) {
    if (!text.empty() && text[0] == u'#') return ColorFromHexText(text, problem);
    static const Integer weights[3] = {1, 256, 65536};
    Integer used = 0, found = 0;
    Integer color = 0;
    String rest = text;
    String note;
    for (Integer read = 0; read < 3; ++read) {
        size_t comma = rest.find(u',');
        String part = Trim(comma == String::npos ? rest : rest.substr(0, comma));
        rest = comma == String::npos ? String() : rest.substr(comma + 1);
        // An empty part ends the list: "10,,30" gives 10 and no report.
        if (part.empty()) break;
        Integer v;
        if (!TryStrToInt(part, v)) {
            if (note.empty()) note = u"malformed colour component \"" + part + u"\" in \"" + text + u"\"";
        } else {
            if ((v < 0 || v > 255) && note.empty())
                note = u"colour component " + part + u" out of range 0..255 in \"" + text + u"\"";
            // Wraps as the 32-bit colour does, whatever the component's size.
            color = Integer(uint32_t(color) + uint32_t(v) * uint32_t(weights[used++]));
            ++found;
        }
        if (comma == String::npos) break;
    }
    if (found == 0 && note.empty()) note = u"no colour in \"" + text + u"\"";
    if (problem) *problem = note;
    return TColor(color);
}
