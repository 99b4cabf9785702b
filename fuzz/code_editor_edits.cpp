// The code editor's text handling under random edits: byte 0 picks the highlighter and the options, then a
// length and that many bytes of text (Latin-1, with line breaks, tabs and brackets as they come), then one
// byte per edit command (typing, deleting words and lines, breaks, selections, moves past line ends, search
// and replace, clipboard, undo and redo, bookmarks, line and column selections). After each step the caret, the selection and the bookmarks
// lie in the text, the
// highlighter's tokens cover every line in order, and a bracket's partner is a bracket; at the end undoing
// every step gives the first text back and redoing them the last one.
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/vcl/SynCompletionProposal.h"
#include "platform/vcl/SynHighlighterSQL.h"
#include "scripteditor/uQxSynPasSyn.h"

namespace {
// The range is reset only before the first line, so the lines must be passed from the top in order
// for state that spans lines to carry over.
void CheckTokens(TSynCustomHighlighter* AHl, TCustomSynEdit& AEd) {
    AHl->ResetRange();
    for (Integer i = 0; i < AEd.LineCount(); ++i) {
        const String s = AEd.Lines()->Strings(i);
        AHl->SetLine(s, i);
        // at is the offset where the next token has to start: for "ab cd" split into "ab", " " and
        // "cd" the starts are 0, 2 and 3, and the end is 5, the line's length.
        Integer at = 0, guard = 0;
        while (!AHl->GetEol()) {
            if (AHl->GetTokenPos() != at) FuzzFault("tokens leave a gap or overlap");
            const Integer len = Integer(AHl->GetToken().size());
            if (len <= 0) FuzzFault("empty token before the line's end");
            at += len;
            AHl->Next();
            if (++guard > 100000) FuzzFault("highlighter does not end its line");
        }
        if (at != Integer(s.size())) {
            std::string detail = "line " + std::to_string(i) + ": ";
            // Characters outside 32 to 127 are shown as '?', so the message stays on one line and
            // in plain ASCII.
            for (Char ch : s) detail += ch < 128 && ch >= 32 ? char(ch) : '?';
            detail += " (" + std::to_string(at) + " of " + std::to_string(s.size()) + ")";
            FuzzFault("tokens do not reach the line's end", detail);
        }
    }
}

void CheckState(TCustomSynEdit& AEd) {
    const Integer lines = std::max(1, AEd.LineCount());
    const TBufferCoord c = AEd.CaretXY();
    // The column has no upper limit here, because eoScrollPastEol lets the caret stand beyond the
    // end of its line.
    if (c.Line < 1 || c.Line > lines || c.Char < 1) FuzzFault("caret outside the text");
    const Integer len = Integer(AEd.Text().size());
    if (AEd.SelStart() < 0 || AEd.SelStart() > AEd.SelEnd() || AEd.SelEnd() > len) FuzzFault("selection outside");
    if (AEd.ActiveSelectionMode() == smNormal) {
        if (AEd.SelText().size() != size_t(AEd.SelLength())) FuzzFault("selected text and offsets differ");
    } else if (AEd.SelAvail()) {
        // a line or column block has a piece of every line between its ends
        Integer breaks = 0;
        for (Char ch : AEd.SelText()) breaks += ch == u'\n';
        const Integer lines = AEd.BlockEnd().Line - AEd.BlockBegin().Line + 1;
        if (breaks != lines - (AEd.ActiveSelectionMode() == smColumn ||
                               AEd.BlockEnd().Line >= AEd.LineCount() ? 1 : 0))
            FuzzFault("a line or column block misses lines");
    }
    // Rows are counted apart from lines, since word wrap, switched on by one of the steps, can
    // spread a line over several rows.
    const Integer row = AEd.RowOf(c);
    if (row < 1 || row > AEd.RowCount()) FuzzFault("caret's row outside the rows");
    const TPoint p = AEd.RowColumnToPixels(c);
    // One pixel right and down lands inside the character cell instead of on its edge, so the way
    // back must give the same line.
    if (AEd.PixelsToRowColumn(p.X + 1, p.Y + 1).Line != std::min(c.Line, lines)) FuzzFault("caret's pixel is not its line");
    for (Integer n = 0; n < cSynBookmarkCount; ++n) {
        Integer x = 0, y = 0;
        // Only bookmarks that are set are checked, and their column only from below, as with the
        // caret.
        if (AEd.GetBookMark(n, x, y) && (y < 1 || y > lines || x < 1)) FuzzFault("bookmark outside the text");
    }
    // Column 0 means there is no partner. Line and column count from 1, hence the - 1 for the line
    // list and the string index.
    const TBufferCoord m = AEd.GetMatchingBracket();
    if (m.Char != 0) {
        const String s = AEd.Lines()->Strings(m.Line - 1);
        if (m.Char > Integer(s.size()) || String(u"()[]{}<>").find(s[size_t(m.Char - 1)]) == String::npos)
            FuzzFault("matching bracket is no bracket");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    FuzzInput in(AData, ASize);
    // The clipboard is the process's: each run starts with its own.
    Clipboard()->SetAsText(String());
    // Bits 0 and 1 choose the highlighter (0 and 3 mean none), bits 2 to 4 the options, bit 5
    // overwrite mode, bits 6 and 7 a tab width of 1, 4, 7 or 10. For example 0x85 gives the Pascal
    // highlighter, scrolling past line ends, insert mode and tab width 7.
    const uint8_t setup = in.Byte();
    TSynEdit ed;
    ed.SetBounds(0, 0, 300, 120);
    TQxSynPasSyn pas;
    TSynSQLSyn sql;
    TSynCustomHighlighter* hl = (setup & 3) == 1 ? static_cast<TSynCustomHighlighter*>(&pas)
                                : (setup & 3) == 2 ? static_cast<TSynCustomHighlighter*>(&sql)
                                                   : nullptr;
    ed.SetHighlighter(hl);
    TSynEditorOptions options{eoGroupUndo};
    if (setup & 4) options.Include(eoScrollPastEol);
    if (setup & 8) options.Include(eoAutoIndent);
    if (setup & 16) options.Include(eoTabsToSpaces);
    ed.SetOptions(options);
    ed.SetInsertMode(!(setup & 32));
    ed.SetTabWidth(1 + (setup >> 6) * 3);
    // The limit is far above what 300 steps should need: if old steps were dropped, undoing could
    // not get back to the first text.
    ed.SetMaxUndo(100000);

    // The length byte counts in eights, so 3 asks for 24 characters and 255 for 2040, cut to what
    // the input still holds.
    const size_t textLen = std::min<size_t>(in.Byte() * 8u, in.Left());
    String text;
    for (size_t i = 0; i < textLen; ++i) text += Char(in.Byte());
    ed.SetText(text);
    // Read back from the editor instead of taken from text, so the later comparison is with the
    // form the editor itself gives the text.
    const String first = ed.Text();

    // The first nine entries also serve as search and replace texts; keep them non-empty, so that
    // no search is for an empty string. Entries with open comments or mixed line breaks are there
    // for insertion.
    static const String pieces[] = {u"(", u")", u"[a]", u"{ x", u"}", u"'s'", u"\r\n", u"\t", u"begin", u"é",
                                    u"/* c", u"*/", u"//", u"a\rb\nc", u""};
    Integer steps = 0;
    // Each step takes two bytes, a command and its argument; a missing last argument reads as 0.
    // The cap of 300 bounds the time of one input.
    while (in.Left() > 0 && steps++ < 300) {
        const uint8_t op = in.Byte();
        const uint8_t arg = in.Byte();
        const TBufferCoord at = BufferCoord(1 + arg % 40, 1 + arg / 8);
        switch (op % 26) {
        case 0: ed.CommandProcessor(ecChar, Char(arg), nullptr); break;
        case 1: ed.CommandProcessor(ecDeleteLastChar, 0, nullptr); break;
        case 2: ed.CommandProcessor(ecDeleteChar, 0, nullptr); break;
        case 3: ed.CommandProcessor(ecDeleteWord, 0, nullptr); break;
        case 4: ed.CommandProcessor(ecDeleteLastWord, 0, nullptr); break;
        case 5: ed.CommandProcessor(ecLineBreak, 0, nullptr); break;
        case 6: ed.CommandProcessor(ecInsertLine, 0, nullptr); break;
        case 7: ed.CommandProcessor(ecDeleteLine, 0, nullptr); break;
        case 8: ed.CommandProcessor(arg & 1 ? ecDeleteBOL : ecDeleteEOL, 0, nullptr); break;
        case 9: ed.SetCaretXY(at); break;
        // The selection's start comes from other remainders than its end, so it may lie after the
        // end and the block run backwards.
        case 10: ed.SetCaretAndSelection(at, BufferCoord(1 + arg % 7, 1 + arg % 5), at); break;
        case 11: {
            const String& piece = pieces[arg % (sizeof(pieces) / sizeof(pieces[0]))];
            // The command takes its string through a non-const data pointer, hence the cast; the
            // static array keeps the string alive.
            ed.CommandProcessor(ecImeStr, 0, const_cast<String*>(&piece));
            break;
        }
        case 12:
            // The low four bits pick one of 16 commands from ecLeft on, and the top bit its
            // selecting variant: 0x83 is ecLeft + 3 + ecSelection.
            ed.CommandProcessor(TSynEditorCommand(ecLeft + arg % 16 + (arg & 0x80 ? ecSelection : 0)), 0, nullptr);
            break;
        case 13: ed.CommandProcessor(ecTab, 0, nullptr); break;
        case 14: ed.CommandProcessor(ecSelectAll, 0, nullptr); break;
        case 15: ed.CommandProcessor(ecCut, 0, nullptr); break;
        case 16:
            // Pasting the whole text again and again doubles it: a few million characters are enough.
            if (ed.Text().size() < 100000) ed.CommandProcessor(ecPaste, 0, nullptr);
            break;
        case 17: ed.CommandProcessor(ecCopy, 0, nullptr); break;
        case 18: {
            TSynSearchOptions o;
            if (arg & 1) o.Include(ssoMatchCase);
            if (arg & 2) o.Include(ssoWholeWord);
            if (arg & 4) o.Include(ssoBackwards);
            if (arg & 8) o.Include(ssoEntireScope);
            if (arg & 16) o.Include(ssoReplaceAll);
            if (arg & 32) o.Include(ssoReplace);
            if (arg & 64) o.Include(ssoSelectedOnly);
            // The same byte picks the options and both texts. For example 0x15 sets match case,
            // backwards and replace all, searches for "{ x" (21 % 9 = 3) and replaces it with ")"
            // (index 1).
            ed.SearchReplace(pieces[arg % 9], pieces[(arg >> 4) % 9], o);
            break;
        }
        // Offsets go up to 765 and may pass the end of the text; CheckState then demands a
        // selection within it.
        case 19: ed.SetSelStart(arg * 3); break;
        case 20: ed.SetSelLength(arg % 20); break;
        case 21: ed.CommandProcessor(ecClearAll, 0, nullptr); break;
        case 22:
            ed.SetInsertMode(!ed.InsertMode());
            ed.SetWordWrap(arg & 1);
            ed.SetSelectionMode(TSynSelectionMode((arg >> 1) % 3));
            break;
        case 23: ed.CommandProcessor(TSynEditorCommand(ecSetMarker0 + arg % 10), 0, nullptr); break;
        case 24: ed.CommandProcessor(TSynEditorCommand(ecGotoMarker0 + arg % 10), 0, nullptr); break;
        // Only remainder 25 gets here: lookups whose results are dropped, run for positions and
        // pixels that may lie outside the text.
        default: {
            String token;
            TSynHighlighterAttributes* attr = nullptr;
            ed.GetHighlighterAttriAtRowCol(at, token, attr);
            (void)ed.GetWordAtRowCol(at);
            (void)ed.PixelsToRowColumn(arg * 2, arg);
            break;
        }
        }
        // Checking after every step makes a fault show at the command that caused it.
        CheckState(ed);
    }
    // The tokens are checked once, on the text all the steps left behind.
    if (hl) CheckTokens(hl, ed);
    // Must be taken before the undo loop, which changes the text; it is what redoing has to
    // restore.
    const String last = ed.Text();
    Integer undone = 0;
    while (ed.CanUndo()) {
        ed.Undo();
        // An Undo that never used up its list would otherwise hang the run instead of being
        // reported.
        if (++undone > 100000) FuzzFault("undo does not end");
    }
    if (ed.Text() != first) FuzzFault("undoing every step does not give the first text back");
    while (ed.CanRedo()) ed.Redo();
    if (ed.Text() != last) FuzzFault("redoing every step does not give the last text");
    return 0;
}
