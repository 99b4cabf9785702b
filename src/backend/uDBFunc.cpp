/*
 * Turns SQL written for several platforms into the text for one of them. PrepareSQLForPlatform
 * keeps the lines that the markers switch on and rewrites them one by one, then the joined result
 * passes through the collation macros and last through the national types. Each stage cuts its
 * text with Segments, replaces in the code and macro segments and joins the pieces again. The scan
 * state is carried from line to line, so the lines must be scanned in order, skipped ones
 * included.
 */
#include "backend/uDBFunc.h"

#include <vector>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

const String kCRLF = u"\r\n";

// Macros and rewrites apply to the SQL itself, never inside string literals, quoted names or comments; the
// two comment macros "/*end if*/" and "/*:*/" are tokens of their own.
enum class TSegKind { Code, Literal, Comment, EndIfMacro, ColonMacro };

struct TSegment {
    TSegKind Kind;
    String Text;
};

// What is still open at the end of a piece of text. A "--" comment has no mode here because it
// ends with its line.
struct TScanState {
    enum { Code, BlockComment, SingleQuoted, DoubleQuoted } Mode = Code;
};

// Folds only the letters A to Z. The position must not lie past the end of s, since the unsigned
// subtraction would wrap round and let the comparison read outside the text.
bool StartsWithCI(const String& s, size_t at, StringView word) {
    if (s.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        Char a = s[at + i], b = word[i];
        if (a >= u'A' && a <= u'Z') a += 32;
        if (b >= u'A' && b <= u'Z') b += 32;
        if (a != b) return false;
    }
    return true;
}

// Cuts the text into segments without losing or changing a character, so Join gives back the
// input. AState says in which mode the text begins and afterwards in which it ended, which lets a
// literal or block comment run over several calls.
std::vector<TSegment> Segments(const String& AText, TScanState& AState) {
    std::vector<TSegment> out;
    auto push = [&](TSegKind k, size_t from, size_t to) {
        if (to <= from) return;
        // Neighbouring pieces of one kind become one segment: the opening quote is pushed apart
        // from the rest of its literal, yet both end up together. Macros bypass this, as each is
        // later replaced as a whole.
        if (!out.empty() && out.back().Kind == k && (k == TSegKind::Code || k == TSegKind::Literal ||
                                                      k == TSegKind::Comment))
            out.back().Text.append(AText, from, to - from);
        else
            out.push_back({k, AText.substr(from, to - from)});
    };
    size_t i = 0;
    const size_t n = AText.size();
    while (i < n) {
        switch (AState.Mode) {
        case TScanState::BlockComment: {
            const size_t end = AText.find(u"*/", i);
            const size_t stop = end == String::npos ? n : end + 2;
            push(TSegKind::Comment, i, stop);
            if (end != String::npos) AState.Mode = TScanState::Code;
            i = stop;
            break;
        }
        case TScanState::SingleQuoted:
        case TScanState::DoubleQuoted: {
            const Char quote = AState.Mode == TScanState::SingleQuoted ? u'\'' : u'"';
            size_t j = i;
            while (j < n) {
                if (AText[j] == quote) {
                    // A doubled quote is a quote character within the literal and does not end it:
                    // 'it''s' stays one literal.
                    if (j + 1 < n && AText[j + 1] == quote) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    AState.Mode = TScanState::Code;
                    break;
                }
                ++j;
            }
            push(TSegKind::Literal, i, j);
            i = j;
            break;
        }
        case TScanState::Code: {
            size_t j = i;
            while (j < n) {
                const Char c = AText[j];
                if (c == u'\'' || c == u'"' || (c == u'-' && j + 1 < n && AText[j + 1] == u'-') ||
                    (c == u'/' && j + 1 < n && AText[j + 1] == u'*'))
                    break;
                ++j;
            }
            push(TSegKind::Code, i, j);
            i = j;
            if (i >= n) break;
            const Char c = AText[i];
            if (c == u'\'' || c == u'"') {
                AState.Mode = c == u'\'' ? TScanState::SingleQuoted : TScanState::DoubleQuoted;
                push(TSegKind::Literal, i, i + 1);
                ++i;
            } else if (c == u'-') {
                size_t end = AText.find_first_of(u"\r\n", i);
                if (end == String::npos) end = n;
                push(TSegKind::Comment, i, end);
                i = end;
            } else if (StartsWithCI(AText, i, u"/*end if*/")) {
                out.push_back({TSegKind::EndIfMacro, AText.substr(i, 10)});
                i += 10;
            } else if (StartsWithCI(AText, i, u"/*:*/")) {
                out.push_back({TSegKind::ColonMacro, AText.substr(i, 5)});
                i += 5;
            } else {
                AState.Mode = TScanState::BlockComment;
                push(TSegKind::Comment, i, i + 2);
                i += 2;
            }
            break;
        }
        }
    }
    return out;
}

String Join(const std::vector<TSegment>& ASegments) {
    String s;
    for (const TSegment& seg : ASegments) s += seg.Text;
    return s;
}

// The code alone, for searches that must not be answered by a word in a literal or comment.
String CodeOf(const std::vector<TSegment>& ASegments) {
    String s;
    for (const TSegment& seg : ASegments)
        if (seg.Kind == TSegKind::Code) s += seg.Text;
    return s;
}

bool ContainsCI(const String& AText, StringView AWord) {
    for (size_t i = 0; i + AWord.size() <= AText.size(); ++i)
        if (StartsWithCI(AText, i, AWord)) return true;
    return false;
}

// Every occurrence, case-insensitively, left to right; inserted text is not searched again.
String ReplaceAllCI(const String& AText, StringView AFrom, StringView ATo) {
    // An empty search text would match at every position without moving on, and the loop would not
    // end.
    if (AFrom.empty()) return AText;
    String out;
    size_t i = 0;
    while (i < AText.size()) {
        if (StartsWithCI(AText, i, AFrom)) {
            out += ATo;
            i += AFrom.size();
        } else {
            out += AText[i++];
        }
    }
    return out;
}

// Works within one segment at a time, so a word interrupted by a comment is not replaced.
void ReplaceInCode(std::vector<TSegment>& ASegments, StringView AFrom, StringView ATo) {
    for (TSegment& seg : ASegments)
        if (seg.Kind == TSegKind::Code) seg.Text = ReplaceAllCI(seg.Text, AFrom, ATo);
}

String TrimSpaces(const String& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.substr(b, e - b);
}

struct TLine {
    String Text;
    // the line break in front of the line as the input has it
    String Break;
};

// CR LF, a lone CR and a lone LF each count as one break. The first line has an empty Break, and
// an empty line between two breaks is a line of its own.
std::vector<TLine> SplitLines(const String& AText) {
    std::vector<TLine> lines;
    size_t i = 0, start = 0;
    const size_t n = AText.size();
    String before;
    while (i < n) {
        if (AText[i] == u'\r' || AText[i] == u'\n') {
            lines.push_back({AText.substr(start, i - start), before});
            const size_t from = i;
            if (AText[i] == u'\r' && i + 1 < n && AText[i + 1] == u'\n') ++i;
            start = ++i;
            before = AText.substr(from, i - from);
        } else {
            ++i;
        }
    }
    // A break at the very end starts no further line: "a", CR, LF gives the single line "a", and
    // that break is dropped.
    if (start < n) lines.push_back({AText.substr(start), before});
    return lines;
}

// Switches of the target platform after a marker: Firebird, Oracle, MS SQL.
bool MarkerSwitch(const String& AMarker, TDBPlatform APlatform, bool& AIsMarker) {
    static const struct {
        const char16_t* Name;
        bool On[3];
    } kMarkers[] = {{u"#ALL", {true, true, true}},
                    {u"#IB", {true, false, false}},
                    {u"#ORA", {false, true, false}},
                    {u"#MS", {false, false, true}},
                    {u"#ORAMS", {false, true, true}}};
    for (const auto& m : kMarkers)
        if (AMarker == m.Name) {
            AIsMarker = true;
            // The platform's number is the index into On, whose columns must keep the order of
            // TDBPlatform.
            QX_ASSERT(APlatform <= dbpMSSQL);
            return m.On[APlatform];
        }
    AIsMarker = false;
    return false;
}

// Works on a single line. For example, "if (old.ID <> new.ID)" becomes "if (:old.ID <> :new.ID)".
String RewriteForOracle(std::vector<TSegment> ASegments, bool ASetTerm) {
    const String code = CodeOf(ASegments);
    // "gold." contains "old." and ":old." is already done, so a line whose code holds either is
    // left without this replacement. The same goes for "gnew." and ":new." below.
    if (!ContainsCI(code, u":old.") && !ContainsCI(code, u"gold.")) ReplaceInCode(ASegments, u"old.", u":old.");
    const String code2 = CodeOf(ASegments);
    if (!ContainsCI(code2, u":new.") && !ContainsCI(code2, u"gnew.")) ReplaceInCode(ASegments, u"new.", u":new.");
    // The space belongs to the searched word, so "exception" standing at the end of a line
    // remains.
    ReplaceInCode(ASegments, u"exception ", u"");
    for (TSegment& seg : ASegments) {
        if (seg.Kind == TSegKind::EndIfMacro) seg.Text = u"end if;";
        else if (seg.Kind == TSegKind::ColonMacro) seg.Text = u":";
    }
    // A procedure call becomes an anonymous block: "execute procedure P(1)" turns into "begin",
    // "P(1);" and "end;" on three lines. Any other line is finished here.
    if (!ContainsCI(CodeOf(ASegments), u"execute procedure ")) return Join(ASegments);
    ReplaceInCode(ASegments, u"execute procedure ", u"");
    String body = Join(ASegments);
    while (!body.empty() && body.back() == u' ') body.pop_back();
    if (body.empty() || body.back() != u';') body += u";";
    String block = u"begin" + kCRLF + u"  " + body + kCRLF + u"end;";
    if (ASetTerm)
        block = u"#SET TERM \\\\" + kCRLF + kCRLF + block + kCRLF + u"\\\\" + kCRLF + kCRLF + u"#SET TERM ;";
    return block;
}

// For instance, "#NVARCHAR(20)" becomes VARCHAR(20) on Firebird, NVARCHAR2(20) on Oracle and
// NVARCHAR(20) on MS SQL.
String PrepareNationalTypes(const String& ASQL, TDBPlatform APlatform) {
    static const char16_t* const kNVarChar[] = {u"VARCHAR", u"NVARCHAR2", u"NVARCHAR"};
    static const char16_t* const kNChar[] = {u"CHAR", u"NCHAR", u"NCHAR"};
    QX_ASSERT(APlatform <= dbpMSSQL);
    TScanState state;
    std::vector<TSegment> segs = Segments(ASQL, state);
    ReplaceInCode(segs, u"#NVARCHAR", kNVarChar[APlatform]);
    ReplaceInCode(segs, u"#NCHAR", kNChar[APlatform]);
    return Join(segs);
}

} // namespace

String PrepareSQLForPlatform(TDBPlatform APlatform, const String& ASQL, bool ASetTerm) {
    String out;
    // Lines ahead of the first marker belong to every platform; a marker then holds until the next
    // one.
    bool taken = true;
    TScanState state;
    for (const TLine& each : SplitLines(ASQL)) {
        const String& line = each.Text;
        // A line that goes on with a literal of the line before is the literal's text: it stays, with its
        // line break, even when empty.
        const bool inLiteral = state.Mode == TScanState::SingleQuoted || state.Mode == TScanState::DoubleQuoted;
        // Markers count only outside comments and literals that began on earlier lines.
        if (state.Mode == TScanState::Code) {
            bool isMarker;
            const bool on = MarkerSwitch(TrimSpaces(line), APlatform, isMarker);
            if (isMarker) {
                taken = on;
                continue;
            }
        }
        // A line that is switched off is scanned too, because a comment or literal it opens
        // decides whether later lines can be markers.
        std::vector<TSegment> segs = Segments(line, state);
        // Empty lines outside literals are dropped, also those within a block comment.
        if ((line.empty() && !inLiteral) || !taken) continue;
        String rewritten;
        if (APlatform == dbpOracle) {
            rewritten = RewriteForOracle(std::move(segs), ASetTerm);
        } else {
            for (TSegment& seg : segs)
                if (seg.Kind == TSegKind::EndIfMacro || seg.Kind == TSegKind::ColonMacro) seg.Text.clear();
            rewritten = Join(segs);
        }
        // The original break is part of the literal's value; between other lines the break becomes
        // CR LF, whatever the input had.
        if (inLiteral)
            out += each.Break;
        else if (!out.empty())
            out += kCRLF;
        out += rewritten;
    }
    // Collations and national types for the same platform as the lines.
    out = PrepareCollationsForPlatform(out, APlatform, CFxLocalization::Kind());
    return PrepareNationalTypes(out, APlatform);
}

String PrepareSQLForCurrentPlatform(const String& ASQL, bool ASetTerm) {
    return PrepareSQLForPlatform(CurrentDBPlatform(), ASQL, ASetTerm);
}

// A macro meant for other platforms is replaced by nothing: "#COLLATION_IB_MS" disappears on
// Oracle, and "#COLLATION_MS_ORA" on Firebird.
String PrepareCollationsForPlatform(const String& ASQL, TDBPlatform APlatform, CFxLocalization::TKind AKind) {
    const String ci = CollateClause(TDBCollationKind::ckUnicodeCaseInsensitive, APlatform, AKind);
    const String cs = CollateClause(TDBCollationKind::ckUnicodeCaseSensitive, APlatform, AKind);
    const String ansi = CollateClause(TDBCollationKind::ckAnsi, APlatform, AKind);
    String ansiMsOra, msOra, ibMs;
    switch (APlatform) {
    case dbpFirebird:
        ibMs = ci;
        break;
    case dbpOracle:
        ansiMsOra = u"COLLATE USING_NLS_COMP";
        msOra = ci;
        break;
    case dbpMSSQL:
        ansiMsOra = ansi;
        msOra = ci;
        ibMs = ci;
        break;
    }
    TScanState state;
    std::vector<TSegment> segs = Segments(ASQL, state);
    ReplaceInCode(segs, u"#COLLATION_ANSI_MS_ORA", ansiMsOra);
    ReplaceInCode(segs, u"#COLLATION_CS", cs);
    ReplaceInCode(segs, u"#COLLATION_MS_ORA", msOra);
    ReplaceInCode(segs, u"#COLLATION_IB_MS", ibMs);
    // Must come last, since "#COLLATION" is the beginning of the other four names: run earlier, it
    // would turn "#COLLATION_CS" into the case-insensitive clause followed by "_CS".
    ReplaceInCode(segs, u"#COLLATION", ci);
    return Join(segs);
}

String PrepareCollationsForCurrentPlatform(const String& ASQL) {
    return PrepareCollationsForPlatform(ASQL, CurrentDBPlatform(), CFxLocalization::Kind());
}
