// The code editor: typing through commands, the undo list, selections and offsets, words and brackets,
// search and replace, scrolling, the gutter and what it paints, and the completion proposal's parameter mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "../TestTempFolder.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Imaging.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SynCompletionProposal.h"
#include "platform/vcl/SynEdit.h"

namespace {

// Brackets are symbols, text between quotes is a string: enough to show that matching skips strings.
class TQuoteHighlighter : public TSynCustomHighlighter {
public:
    // The three attributes live inside the highlighter, and the pointers handed out below point at
    // these members, so they are good only as long as the object is. Red for symbols gives the
    // picture test a colour to look for; fText gets no colour here.
    TQuoteHighlighter()
        : fSymbol(u"Symbol"), fString(u"String"), fText(u"Identifier") {
        fSymbol.Foreground = clRed;
        fString.Foreground = clBlue;
    }
    // Reads one token starting at fRun and leaves fRun just behind it. For "f(a, ')'" the calls
    // yield "f", "(", "a", ",", one blank and then "')'" as a single string token, which is what
    // lets bracket matching pass over the quoted bracket.
    void Next() override {
        fTokenPos = fRun;
        // At the line's end fTokenPos equals fRun, so there is no token left, and the reads of
        // fLine below stay inside the line.
        if (fRun >= Integer(fLine.size())) return;
        const Char c = fLine[size_t(fRun)];
        if (c == u'\'') {
            // The opening quote has to be stepped over first; otherwise the loop would stop on it
            // at once and take it for the closing one.
            ++fRun;
            while (fRun < Integer(fLine.size()) && fLine[size_t(fRun)] != u'\'') ++fRun;
            // The closing quote belongs to the token. A string left open runs to the line's end,
            // where there is no quote to take and fRun stays at the line's size.
            if (fRun < Integer(fLine.size())) ++fRun;
            fKind = &fString;
        } else if (IsIdentChar(c) || c == u' ') {
            // Letters and blanks run together into one token, so "procedure Go" is a single piece
            // of text.
            while (fRun < Integer(fLine.size()) && (IsIdentChar(fLine[size_t(fRun)]) || fLine[size_t(fRun)] == u' '))
                ++fRun;
            fKind = &fText;
        } else {
            // Anything else is a token of one character. This keeps "((" apart as two brackets and
            // makes sure that a call inside the line moves on.
            ++fRun;
            fKind = &fSymbol;
        }
    }
    TSynHighlighterAttributes* GetTokenAttribute() const override { return fKind; }
    // The method is const but has to hand out pointers that can be written through, hence the
    // cast. An index other than symbol or string falls to fText. The bracket test compares the
    // returned address with the attribute the editor reports, so these must be the members
    // themselves and not copies.
    TSynHighlighterAttributes* GetDefaultAttribute(Integer AIndex) const override {
        auto* self = const_cast<TQuoteHighlighter*>(this);
        return AIndex == SYN_ATTR_SYMBOL ? &self->fSymbol : AIndex == SYN_ATTR_STRING ? &self->fString : &self->fText;
    }

private:
    TSynHighlighterAttributes fSymbol, fString, fText;
    TSynHighlighterAttributes* fKind = nullptr;
};

class SynEdit : public ::testing::Test {
protected:
    // The order matters: the form is shown and the editor has its parent before it is given the
    // focus, because a control can take the focus only inside a visible window.
    void SetUp() override {
        form = new TForm();
        form->SetBounds(0, 0, 420, 260);
        form->Show();
        ed = new TSynEdit(form);
        ed->SetParent(form);
        ed->SetBounds(4, 4, 400, 200);
        ed->SetFocus();
    }
    // The form owns the editor, as it owns further editors the tests create with it as their
    // owner, so deleting the form frees those that are still there. A test that frees an editor
    // earlier takes it out of the form by doing so.
    void TearDown() override { delete form; }
    // Sends characters as WM_CHAR straight to the editor's window, without a WM_KEYDOWN before
    // them. A line feed goes through Key instead, because Enter needs the key message as well as
    // character 13.
    void Type(const String& s) {
        for (Char c : s) {
            if (c == u'\n') Key(VK_RETURN);
            else SendMessage(ed->Handle(), WM_CHAR, c, 0);
        }
    }
    // The key message carries no shift keys, so the held ones are set as keyboard state first and
    // released afterwards. A WM_CHAR follows the key as it would from a keyboard: 13 for Enter, 8
    // for Backspace and 0 for the rest, so that a key such as Delete brings no text with it.
    void Key(Word k, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        SendMessage(ed->Handle(), WM_KEYDOWN, k, 0);
        SendMessage(ed->Handle(), WM_CHAR, k == VK_RETURN ? 13 : k == VK_BACK ? 8 : 0, 0);
        SetKeyboardShiftState(0);
    }
    // A second editor under the first that takes dragged text.
    TSynEdit* AddDragEditor() {
        // The form owns the new editor, so the tests need not free it. It starts at y 210, below
        // the first one, which ends at 204, so a point in one editor is not covered by the other.
        auto* other = new TSynEdit(form);
        other->SetParent(form);
        other->SetBounds(4, 210, 400, 40);
        // The option is added to those already set; passing the new set alone would switch the
        // defaults off.
        other->SetOptions(other->Options() + TSynEditorOptions{eoDragDropEditing});
        return other;
    }
    // Presses in ed at a buffer position, moves and lets go at another (of ed or another editor).
    void Drag(TBufferCoord from, TSynEdit* target, TBufferCoord to, TShiftState shift) {
        DragFrom(ed, from, target, to, shift);
    }
    // The same from another editor.
    void DragFrom(TSynEdit* source, TBufferCoord from, TSynEdit* target, TBufferCoord to, TShiftState shift = 0) {
        // Puts y into the high and x into the low half. The casts to Word keep a negative
        // coordinate inside its own half: x = -1 becomes 0xFFFF instead of setting the bits of y
        // too.
        auto MAKELPARAM = [](Integer x, Integer y) { return LPARAM((Cardinal(Word(y)) << 16) | Word(x)); };
        // RowColumnToPixels gives a corner of the character's cell, so the point is moved a little
        // to the right and down to lie inside it. Screen coordinates are used because press and
        // release may be in different editors.
        auto screenOf = [](TSynEdit* e, TBufferCoord p) {
            return e->ClientToScreen(e->RowColumnToPixels(p) + TPoint(1, 3));
        };
        // The press is sent in the source's client coordinates, while the screen point is kept to
        // set the cursor and to compare it with the drop point later.
        const TPoint s = screenOf(source, from), client = source->ScreenToClient(s);
        SetCursorPos(s.X, s.Y);
        SendMessage(source->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.X, client.Y));
        const TPoint d = screenOf(target, to);
        // The shift state is set after the press and before the move, so it counts for the drop
        // (Ctrl makes it a copy) and not for the press that starts the drag.
        SetKeyboardShiftState(shift);
        SetCursorPos(d.X, d.Y);
        // Whether the press began a text drag is known only now. It does when it hits the
        // selection of an editor with eoDragDropEditing; otherwise the same gesture selects text
        // and needs client coordinates.
        if (!source->DraggingText()) {
            // no text drag: the editor itself has the mouse
            const TPoint c = source->ScreenToClient(d);
            SendMessage(source->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.X, c.Y));
            SendMessage(source->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(c.X, c.Y));
        } else {
            // During a text drag the messages go to the window that holds the mouse, in screen
            // coordinates. Without a change of place no move is sent, so press and release at one
            // point count as a plain click.
            if (d != s) SendMessage(GetCapture(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(d.X, d.Y));
            // The capture is asked for again, because handlers that run during the move may have
            // ended the drag or freed an editor.
            SendMessage(GetCapture(), WM_LBUTTONUP, 0, MAKELPARAM(d.X, d.Y));
        }
        SetKeyboardShiftState(0);
    }
    TForm* form = nullptr;
    TSynEdit* ed = nullptr;
};

// A shift state is a set of bits and the ss names are bit numbers, so kCtrl | kShift means both
// keys held.
constexpr TShiftState kShift = 1u << ssShift, kCtrl = 1u << ssCtrl;

} // namespace

// Covers Enter and Backspace on an indented line. After the second break the editor puts in two
// blanks itself, so the typed "y" lands in column 3 and the caret in column 4.
TEST_F(SynEdit, TypingBuildsLinesWithAutoIndentAndTheCaretFollows) {
    Type(u"begin\n  x := 1;\ny");
    EXPECT_EQ(ed->Lines()->Count(), 3);
    EXPECT_EQ(ed->Lines()->Strings(1), u"  x := 1;");
    EXPECT_EQ(ed->Lines()->Strings(2), u"  y"); // indented like the line before
    EXPECT_EQ(ed->CaretXY(), BufferCoord(4, 3));
    // The four presses take "y", the two indent blanks one by one, and then the line break. If a
    // press took the whole indent at once, the fourth would eat the ";" of the line above.
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK); // joins the lines
    EXPECT_EQ(ed->Lines()->Strings(1), u"  x := 1;");
    EXPECT_EQ(ed->Lines()->Count(), 2);
    EXPECT_TRUE(ed->Modified());
}

// The typing makes three undo steps: "abc", the break and "de". A run of characters is one step,
// and Enter ends the run.
TEST_F(SynEdit, UndoTakesBackTypedRunsAndRedoRepeatsThem) {
    Type(u"abc");
    Key(VK_RETURN);
    Type(u"de");
    ASSERT_EQ(ed->Text(), u"abc\r\nde");
    Key('Z', kCtrl); // "de" as one step
    EXPECT_EQ(ed->Text(), u"abc\r\n");
    Key('Z', kCtrl); // the break
    EXPECT_EQ(ed->Text(), u"abc");
    EXPECT_EQ(ed->CaretXY(), BufferCoord(4, 1));
    Key('Z', kCtrl);
    // Undoing everything leaves a text with no lines at all, not one empty line, and the editor
    // counts as unmodified again because it is back at its start.
    EXPECT_EQ(ed->Lines()->Count(), 0);
    EXPECT_FALSE(ed->Modified());
    EXPECT_FALSE(ed->CanUndo());
    Key('Z', kCtrl | kShift);
    Key('Z', kCtrl | kShift);
    Key('Z', kCtrl | kShift);
    EXPECT_EQ(ed->Text(), u"abc\r\nde");
    EXPECT_EQ(ed->CaretXY(), BufferCoord(3, 2));
    // A new change drops what could be redone; a change through Lines drops the whole list.
    Key('Z', kCtrl);
    Type(u"x");
    EXPECT_FALSE(ed->CanRedo());
    // The undo list holds positions in the text as the editor knew it. A line added from outside
    // would make them wrong, so the list is emptied.
    ed->Lines()->Add(u"outside");
    EXPECT_FALSE(ed->CanUndo());
    // Typing "1" and pressing Enter three times makes four steps, of which the last two are kept.
    // The first two Undo calls take back two breaks, the third finds nothing, and the "1" has to
    // remain.
    ed->SetMaxUndo(2);
    Type(u"1");
    Key(VK_RETURN);
    Key(VK_RETURN);
    Key(VK_RETURN);
    ed->Undo();
    ed->Undo();
    ed->Undo(); // only two kept
    EXPECT_TRUE(ed->Text().find(u"1") != String::npos);
}

// The text has 20000 numbered lines and "tail", which makes 20001. The paste brings 20000 breaks,
// so 40001 lines follow, and one Ctrl+Z must restore the whole text.
TEST_F(SynEdit, ALargePasteGoesBackAsOneStep) {
    String block;
    for (Integer i = 0; i < 20000; ++i) block += u"line " + IntToStr(i) + u"\r\n";
    ed->SetText(block + u"tail");
    ed->SetCaretXY(BufferCoord(3, 10000));
    Clipboard()->SetAsText(block);
    Key('V', kCtrl);
    EXPECT_EQ(ed->LineCount(), 40001);
    EXPECT_EQ(ed->Lines()->Strings(9999), u"liline 0");
    EXPECT_EQ(ed->Lines()->Strings(29999), u"ne 9999");
    Key('Z', kCtrl);
    EXPECT_EQ(ed->Text(), block + u"tail");
    Key('Z', kCtrl | kShift);
    EXPECT_EQ(ed->LineCount(), 40001);
    EXPECT_EQ(ed->Lines()->Strings(40000), u"tail");
}

// Walks one selection through words, offsets and clipboard. Caret columns count from 1 and
// SelStart from 0, so column 3 is offset 2.
TEST_F(SynEdit, SelectionOffsetsWordsAndClipboard) {
    ed->SetText(u"alpha beta\r\ngamma");
    ed->SetCaretXY(BufferCoord(3, 1));
    EXPECT_EQ(ed->WordAtCursor(), u"alpha");
    EXPECT_EQ(ed->WordStart(), BufferCoord(1, 1));
    // The end of a word is the column behind its last letter: "alpha" fills columns 1 to 5, so the
    // end is 6.
    EXPECT_EQ(ed->WordEnd(), BufferCoord(6, 1));
    Key(VK_END, kShift);
    Key(VK_DOWN, kShift);
    EXPECT_EQ(ed->SelText(), u"pha beta\r\ngamma");
    EXPECT_EQ(ed->SelStart(), 2);
    // A line break counts as two characters here: "pha beta" has 8, the break 2 and "gamma" 5,
    // which makes 15.
    EXPECT_EQ(ed->SelLength(), 15);
    Key('X', kCtrl);
    EXPECT_EQ(ed->Text(), u"al");
    EXPECT_EQ(Clipboard()->AsText(), u"pha beta\r\ngamma");
    Key('V', kCtrl);
    EXPECT_EQ(ed->Text(), u"alpha beta\r\ngamma");
    // Offset 6 is the seventh character, the "b" of "beta". The length is set after the start
    // because it is counted from there.
    ed->SetSelStart(6);
    ed->SetSelLength(4);
    EXPECT_EQ(ed->SelText(), u"beta");
    // Delete-word takes the word under the caret, not the blank before the next.
    ed->SetCaretXY(BufferCoord(1, 1));
    ed->CommandProcessor(ecDeleteWord, 0, nullptr);
    EXPECT_EQ(ed->Lines()->Strings(0), u" beta");
    const String s = u"IntToStr";
    // This command takes its text through the untyped data pointer as the address of a String,
    // which is why the const has to be cast away.
    ed->CommandProcessor(ecImeStr, 0, const_cast<String*>(&s));
    EXPECT_EQ(ed->Lines()->Strings(0), u"IntToStr beta");
    // "IntToStr beta" has 13 characters, so column 14 is the line's end. Ctrl+Backspace goes back
    // to the start of the word and leaves the blank before it.
    ed->SetCaretXY(BufferCoord(14, 1));
    Key(VK_BACK, kCtrl);
    EXPECT_EQ(ed->Lines()->Strings(0), u"IntToStr ");
}

// A character and Delete must leave the text alone, while the Right key still takes the caret from
// column 1 to 2.
TEST_F(SynEdit, ReadOnlyRefusesEditsButMoves) {
    ed->SetText(u"fixed");
    ed->SetReadOnly(true);
    Type(u"x");
    Key(VK_DELETE);
    Key(VK_RIGHT);
    EXPECT_EQ(ed->Text(), u"fixed");
    EXPECT_EQ(ed->CaretX(), 2);
}

TEST_F(SynEdit, TypingPastTheLineEndPadsAndTabsTakeTheirCells) {
    ed->SetText(u"ab");
    // The caret may stand past the end of a line. Typing at column 6 of "ab" first fills columns 3
    // to 5 with blanks and then puts the "x" in column 6.
    ed->SetCaretXY(BufferCoord(6, 1));
    Type(u"x");
    EXPECT_EQ(ed->Lines()->Strings(0), u"ab   x");
    ed->SetText(u"\tz");
    ed->SetTabWidth(4);
    // With a tab width of 4 the tab covers columns 1 to 4, so "z", the second character, starts in
    // column 5. Column 3 lies within the tab and therefore belongs to character 1.
    EXPECT_EQ(ed->CharToColumn(1, 2), 5);
    EXPECT_EQ(ed->ColumnToChar(1, 5), 2);
    EXPECT_EQ(ed->ColumnToChar(1, 3), 1);
}

TEST_F(SynEdit, MatchingBracketsSkipStringsWithAHighlighter) {
    TQuoteHighlighter hl;
    ed->SetHighlighter(&hl);
    ed->SetText(u"f(a, ')', [b])\r\n(\r\n)");
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(2, 1)), BufferCoord(14, 1));
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(14, 1)), BufferCoord(2, 1));
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(11, 1)), BufferCoord(13, 1));
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(1, 2)), BufferCoord(1, 3));
    // Position (0, 0) means that no match was found; real positions start at (1, 1).
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(7, 1)), BufferCoord(0, 0)); // inside the string
    String token;
    TSynHighlighterAttributes* attr = nullptr;
    // Asking for column 7, the middle of the string, gives back the whole token with both quotes
    // and not just the one character.
    ASSERT_TRUE(ed->GetHighlighterAttriAtRowCol(BufferCoord(7, 1), token, attr));
    EXPECT_EQ(token, u"')'");
    EXPECT_EQ(attr, hl.GetDefaultAttribute(SYN_ATTR_STRING));
    // With no highlighter the editor cannot tell strings from code, so the bracket between the
    // quotes at column 7 now closes the first one.
    ed->SetHighlighter(nullptr);
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(2, 1)), BufferCoord(7, 1)); // no highlighter: plain
}

// With ssoReplaceAll the result is the number of replacements; a plain search gives 1 for a hit
// and 0 for none. A hit becomes the selection, which the next search starts from.
TEST_F(SynEdit, SearchAndReplace) {
    ed->SetText(u"one Two one\r\ntwo_one two");
    struct Case {
        const char16_t* what;
        TSynSearchOptions options;
        Integer found;
    } cases[] = {
        {u"two", TSynSearchOptions{ssoEntireScope, ssoReplaceAll}, 0},
        {u"two", TSynSearchOptions{ssoEntireScope}, 1},
        {u"two", TSynSearchOptions{ssoEntireScope, ssoMatchCase}, 1},
        {u"missing", TSynSearchOptions{ssoEntireScope}, 0},
    };
    // Without ssoMatchCase "two" is found three times: as "Two", at the start of "two_one" and as
    // the last word.
    cases[0].found = 3;
    for (const Case& c : cases) {
        // The text is put back for each case, since replacing changes it and a search moves the
        // caret.
        ed->SetText(u"one Two one\r\ntwo_one two");
        const bool replace = c.options.Contains(ssoReplaceAll);
        EXPECT_EQ(ed->SearchReplace(c.what, u"2", c.options), c.found) << ToUtf8(c.what);
        if (replace) {
            EXPECT_EQ(ed->Text(), u"one 2 one\r\n2_one 2");
        }
    }
    ed->SetText(u"one Two one\r\ntwo_one two");
    ed->SetCaretXY(BufferCoord(1, 1));
    // The whole word "one" is at columns 1 and 9 of the first line. Each search goes on behind the
    // hit before it, so the second finds column 9 and the third finds nothing.
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoWholeWord}), 1);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(1, 1));
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoWholeWord}), 1);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(9, 1));
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoWholeWord}), 0); // two_one is no word
    // The failed search left the selection at column 9. Going backwards from there must not find
    // that same hit again but the one at column 1.
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoBackwards}), 1);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(1, 1));
    ed->SetText(u"aaa");
    // Three hits become two characters each, which gives six. Text that has just been put in is
    // longer than what it replaced, so the positions of the later hits on the line have to be
    // moved along.
    EXPECT_EQ(ed->SearchReplace(u"a", u"bb", TSynSearchOptions{ssoEntireScope, ssoReplaceAll}), 3);
    EXPECT_EQ(ed->Text(), u"bbbbbb");
    ed->Undo();
    ed->Undo();
    ed->Undo();
    EXPECT_EQ(ed->Text(), u"aaa");
}

// Needs a text longer than the window: 100 lines, of which page are in view. The first line in
// view counts from 1, the scroll bar's position from 0.
TEST_F(SynEdit, ScrollingByBarsWheelAndCaret) {
    for (Integer i = 1; i <= 100; ++i) ed->Lines()->Add(u"line " + IntToStr(i));
    const Integer page = ed->LinesInWindow();
    ASSERT_GT(page, 3);
    SendMessage(ed->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(ed->TopLine(), 2);
    // One notch of the wheel towards the user is -120 in the high half of WPARAM. The casts
    // through 16 bits keep the sign from spreading over the rest. A notch scrolls three lines, so
    // the top goes from 2 to 5.
    SendMessage(ed->Handle(), WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(-120))) << 16), 0);
    EXPECT_EQ(ed->TopLine(), 5);
    SendMessage(ed->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(ed->TopLine(), 100 - page + 1);
    SCROLLINFO si;
    // The mask says which fields are wanted and has to be set before the call.
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(ed->Handle(), SB_VERT, si));
    EXPECT_EQ(si.nPos, ed->TopLine() - 1);
    ed->SetCaretXY(BufferCoord(1, 1));
    // Setting the caret to the first line must bring that line back into view, so the window
    // scrolls up by itself.
    EXPECT_EQ(ed->TopLine(), 1);
    Key(VK_NEXT);
    EXPECT_EQ(ed->CaretY(), 1 + page);
    Key(VK_END, kCtrl);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(9, 100));
    EXPECT_EQ(ed->TopLine(), 100 - page + 1);
}

TEST_F(SynEdit, GutterNumbersAndThePicture) {
    TQuoteHighlighter hl;
    ed->SetHighlighter(&hl);
    ed->Gutter()->SetShowLineNumbers(true);
    ed->SetActiveLineColor(TColor(0xE0FFFF));
    ed->SetText(u"procedure Go(a: string);\r\nbegin\r\n  Show('hello (world)', [1, 2]);\r\nend;");
    ed->SetCaretXY(BufferCoord(1, 3));
    ed->SetBlockBegin(BufferCoord(3, 2));
    ed->SetBlockEnd(BufferCoord(6, 2));
    // The gutter keeps room for four digits although this text has only four lines.
    EXPECT_GE(ed->GutterWidth(), ed->Gutter()->LeftOffset() + 4 * ed->CharWidth());
    struct TGutterText {
        String asked;
        void Get(TObject*, Integer line, String& text) {
            if (line == 4) text = u"*";
            asked += IntToStr(line);
        }
    } gutter;
    // The event is a pair of object and method. It is connected just before the picture is taken
    // and checked right after it, so the second painting for the file does not add to the list
    // under test.
    ed->OnGutterGetText = TGutterGetTextEvent(&gutter, &TGutterText::Get);
    auto pic = ControlPicture(ed);
    EXPECT_EQ(gutter.asked, u"1234");
    // Pictures are written only when the environment names a folder; without it the test leaves no
    // files behind.
    const char* dir = std::getenv("KB_PICTURES");
    if (dir) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit.png");
    // Symbol tokens in red appear in the text area, nothing of the text covers the gutter.
    bool red = false;
    // The search starts at the gutter's right edge, so only red from the text itself counts, such
    // as the brackets and the semicolons.
    for (Integer y = 0; y < pic->Height(); ++y)
        for (Integer x = ed->GutterWidth(); x < pic->Width(); ++x)
            if (pic->Canvas()->Pixel(x, y) == clRed) red = true;
    EXPECT_TRUE(red);
}

// The list shows parameters instead of words. It opens by its shortcut, follows the commas as they
// are typed and closes after the bracket that ends the call.
TEST_F(SynEdit, ParameterProposalMarksTheCurrentParameter) {
    TSynCompletionProposal prop;
    prop.SetEditor(ed);
    prop.SetDefaultType(ctParams);
    prop.SetOptions(TSynCompletionOptions{scoLimitToMatchedText, scoUseBuiltInTimer});
    prop.SetTriggerChars(u"(");
    // The shortcut that is pressed further down with Ctrl+Shift and the space bar.
    prop.SetShortCut(24608);
    struct THint {
        TSynCompletionProposal* prop;
        TSynEdit* ed;
        Integer calls = 0;
        // Runs whenever the list asks what to show. The number of commas in the line is the index
        // of the current parameter: "Foo(1, 2," has two, so the third one is marked. Once the line
        // holds a closing bracket the handler refuses, and the list closes.
        void Execute(SynCompletionType, TObject*, String&, Integer&, Integer&, bool& can) {
            ++calls;
            prop->ItemList()->Clear();
            const String line = ed->LineText();
            Integer commas = 0;
            for (Char c : line) commas += c == u',';
            prop->ItemList()->Add(u"a:Integer; b:String; c:Boolean");
            prop->Form()->CurrentIndex = commas;
            can = line.find(u')') == String::npos;
        }
    } hint{&prop, ed};
    prop.OnExecute = TCompletionExecute(&hint, &THint::Execute);
    Type(u"Foo(");
    EXPECT_FALSE(prop.Active()); // waits for the timer
    Key(VK_SPACE, kCtrl | kShift);
    EXPECT_EQ(ed->Text(), u"Foo("); // the shortcut typed nothing
    ASSERT_TRUE(prop.Active());
    Type(u"1, 2,");
    EXPECT_EQ(prop.Form()->CurrentIndex, 2);
    // Parameters are split at semicolons, and the comma inside the square brackets must not make a
    // fourth part.
    EXPECT_EQ(TSynBaseCompletionProposalForm::SplitParams(u"a:Integer; b:Array[0..1, 2]; c").size(), 3u);
    Type(u")");
    EXPECT_FALSE(prop.Active());
    Key(VK_ESCAPE);
    // One call comes from the shortcut and more from the characters typed while the list is open,
    // so only a lower limit is checked.
    EXPECT_GE(hint.calls, 3);
}

// The sizes are taken from the window (chars) and not fixed, so the test does not depend on the
// font. Three windows of words need at least three rows, and the short line adds one.
TEST_F(SynEdit, WordWrapBreaksAfterBlanksAndMovesByRows) {
    const Integer chars = ed->CharsInWindow();
    ASSERT_GT(chars, 20);
    // A line of words three windows wide, then a short one.
    String words;
    while (Integer(words.size()) < chars * 3) words += u"word ";
    ed->SetText(words + u"\r\nshort");
    EXPECT_EQ(ed->RowCount(), 2);
    ed->SetWordWrap(true);
    const Integer rows = ed->RowCount();
    EXPECT_GE(rows, 4);
    EXPECT_EQ(ed->RowOf(BufferCoord(1, 2)), rows);
    // Rows end after a blank: the second row starts with a word.
    ed->SetCaretXY(BufferCoord(1, 1));
    Key(VK_DOWN);
    EXPECT_EQ(ed->CaretY(), 1);
    EXPECT_GT(ed->CaretX(), 1);
    // The caret's column counts from 1 and the index from 0, so the character just before the
    // caret has index CaretX - 2. It must be the blank that ended the first row.
    EXPECT_EQ(ed->Lines()->Strings(0)[size_t(ed->CaretX() - 2)], u' ');
    // The start of the second row lies right under the start of the first, one line height lower.
    // Going from that point back to a position must give the caret again, although it lies in the
    // middle of a line.
    EXPECT_EQ(ed->RowColumnToPixels(ed->CaretXY()).X, ed->RowColumnToPixels(BufferCoord(1, 1)).X);
    EXPECT_EQ(ed->RowColumnToPixels(ed->CaretXY()).Y, ed->LineHeight());
    EXPECT_EQ(ed->PixelsToRowColumn(ed->RowColumnToPixels(ed->CaretXY()).X + 1, ed->LineHeight() + 1), ed->CaretXY());
    Key(VK_END, kCtrl);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(6, 2));
    // Typing keeps the rows current; switching back shows one row per line.
    ed->SetCaretXY(BufferCoord(1, 1));
    // Seven more characters at the start of the long line can only keep the number of rows or
    // raise it.
    Type(u"longer ");
    EXPECT_GE(ed->RowCount(), rows);
    ed->Gutter()->SetShowLineNumbers(true);
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit_wrap.png");
    ed->SetWordWrap(false);
    EXPECT_EQ(ed->RowCount(), 2);
    EXPECT_EQ(ed->RowOf(BufferCoord(1, 2)), 2);
}

namespace {
// Records the bookmark events; may refuse the next placing or move it to another line.
struct TMarkEvents {
    // Lines are noted before the handler decides, so a refused placing is in the log as well.
    std::vector<String> log;
    bool refuse = false;
    Integer moveTo = 0;
    // The mark is passed as a reference to its pointer, so setting it to nullptr refuses the
    // placing. With moveTo at 0 the line stays as it was asked for.
    void Place(TObject*, TSynEditMark*& mark) {
        log.push_back(u"place " + IntToStr(mark->BookmarkNumber) + u"@" + IntToStr(mark->Line));
        if (refuse) mark = nullptr;
        else if (moveTo) mark->Line = moveTo;
    }
    void Clear(TObject*, TSynEditMark*& mark) {
        log.push_back(u"clear " + IntToStr(mark->BookmarkNumber) + u"@" + IntToStr(mark->Line));
    }
};
} // namespace

// Ctrl+Shift with a digit sets that bookmark or takes it away, and Ctrl with the digit goes to it.
// The log at the end also fixes the order of the events.
TEST_F(SynEdit, BookmarksAreSetToggledAndGoneTo) {
    ed->SetText(u"one\r\ntwo\r\nthree\r\nfour");
    TMarkEvents events;
    ed->OnPlaceBookmark = TPlaceMarkEvent(&events, &TMarkEvents::Place);
    ed->OnClearBookmark = TPlaceMarkEvent(&events, &TMarkEvents::Clear);
    ed->SetCaretXY(BufferCoord(3, 2));
    Key('3', (1u << ssCtrl) | (1u << ssShift));
    // GetBookMark returns the column and line through its two arguments, and its result tells
    // whether the mark is set.
    Integer x = 0, y = 0;
    ASSERT_TRUE(ed->GetBookMark(3, x, y));
    EXPECT_EQ(BufferCoord(x, y), BufferCoord(3, 2));
    EXPECT_EQ(ed->Text(), u"one\r\ntwo\r\nthree\r\nfour") << "a marker is no text";
    ed->SetCaretXY(BufferCoord(2, 4));
    Key('3', 1u << ssCtrl);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(3, 2));
    // the same keys on the marked line clear it; on another line they move it there
    Key('3', (1u << ssCtrl) | (1u << ssShift));
    EXPECT_FALSE(ed->IsBookmark(3));
    Key('3', (1u << ssCtrl) | (1u << ssShift));
    ed->SetCaretXY(BufferCoord(1, 4));
    Key('3', (1u << ssCtrl) | (1u << ssShift));
    ASSERT_TRUE(ed->GetBookMark(3, x, y));
    EXPECT_EQ(y, 4);
    EXPECT_EQ(events.log, (std::vector<String>{u"place 3@2", u"clear 3@2", u"place 3@2", u"clear 3@2",
                                               u"place 3@4"}));
    // going to a marker that is not set leaves the caret; numbers outside 0-9 and lines outside the text
    // are no bookmarks
    Key('7', 1u << ssCtrl);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(1, 4));
    ed->SetBookMark(10, 1, 1);
    ed->SetBookMark(-1, 1, 1);
    ed->SetBookMark(5, 1, 9);
    EXPECT_FALSE(ed->IsBookmark(5));
    // Asking for a number outside the range gives a null pointer and not some other mark.
    EXPECT_EQ(ed->BookMark(10), nullptr);
    // read-only text still takes markers
    ed->SetReadOnly(true);
    ed->SetCaretXY(BufferCoord(1, 1));
    Key('0', (1u << ssCtrl) | (1u << ssShift));
    EXPECT_TRUE(ed->IsBookmark(0));
}

TEST_F(SynEdit, PlacingABookmarkMayBeRefusedOrChanged) {
    ed->SetText(u"a\r\nb\r\nc");
    TMarkEvents events;
    ed->OnPlaceBookmark = TPlaceMarkEvent(&events, &TMarkEvents::Place);
    ed->OnClearBookmark = TPlaceMarkEvent(&events, &TMarkEvents::Clear);
    events.refuse = true;
    ed->SetBookMark(1, 1, 2);
    EXPECT_FALSE(ed->IsBookmark(1));
    events.refuse = false;
    events.moveTo = 3;
    ed->SetBookMark(1, 1, 2);
    Integer x = 0, y = 0;
    ASSERT_TRUE(ed->GetBookMark(1, x, y));
    EXPECT_EQ(y, 3);
    // a handler that moves it past the text puts it on the last line
    events.moveTo = 50;
    ed->SetBookMark(2, 1, 1);
    ASSERT_TRUE(ed->GetBookMark(2, x, y));
    EXPECT_EQ(y, 3);
    // setting a set bookmark again clears the old one first
    events.moveTo = 0;
    ed->SetBookMark(1, 1, 1);
    EXPECT_EQ(events.log, (std::vector<String>{u"place 1@2", u"place 1@2", u"place 2@1", u"place 1@1",
                                               u"clear 1@3"}));
    ed->ClearBookMark(1);
    // Clearing a mark that is no longer set raises no event: the log has the five entries from
    // above and one more.
    ed->ClearBookMark(1);
    EXPECT_EQ(events.log.back(), u"clear 1@1");
    EXPECT_EQ(events.log.size(), 6u);
}

namespace {
// Clears the bookmark being cleared itself, then sets it again on another line: the new one is the handler's.
struct TMarkSetAgain {
    TCustomSynEdit* Editor = nullptr;
    Integer Line = 0;
    // The number is copied first, because clearing the mark below frees the object AMark points
    // to.
    void Clear(TObject*, TSynEditMark*& AMark) {
        const Integer n = AMark->BookmarkNumber;
        if (!Line) return;
        // Line is set to 0 before ClearBookMark runs this handler a second time. That inner call
        // then returns at the check above; without this the handler would call itself without end.
        const Integer line = std::exchange(Line, 0);
        Editor->ClearBookMark(n);
        Editor->SetBookMark(n, 1, line);
    }
};
} // namespace

// The new mark may take the freed one's place in memory: it is not taken for the old one, which the outer clear
// would then drop.
TEST_F(SynEdit, ABookmarkClearedAndSetAgainByTheClearHandlerStays) {
    ed->SetText(u"a\r\nb\r\nc");
    TMarkSetAgain again{ed, 3};
    ed->OnClearBookmark = TPlaceMarkEvent(&again, &TMarkSetAgain::Clear);
    ed->SetBookMark(4, 1, 1);
    ASSERT_TRUE(ed->ClearBookMark(4));
    Integer x = 0, y = 0;
    ASSERT_TRUE(ed->GetBookMark(4, x, y));
    EXPECT_EQ(y, 3);
}

TEST_F(SynEdit, BookmarksMoveWithTheirLinesAndGoWithADeletedLine) {
    TMarkEvents events;
    ed->OnClearBookmark = TPlaceMarkEvent(&events, &TMarkEvents::Clear);
    // Gives the line of a bookmark, or 0 when it is not set, which is no valid line.
    auto lineOf = [&](Integer n) {
        Integer x = 0, y = 0;
        return ed->GetBookMark(n, x, y) ? y : 0;
    };
    ed->SetText(u"l1\r\nl2\r\nl3\r\nl4\r\nl5");
    ed->SetBookMark(0, 1, 1);
    ed->SetBookMark(3, 1, 3);
    ed->SetBookMark(5, 2, 5);
    // a break typed at a line's start moves that line and the ones below down
    ed->SetCaretXY(BufferCoord(1, 3));
    Key(VK_RETURN);
    EXPECT_EQ(lineOf(0), 1);
    EXPECT_EQ(lineOf(3), 4);
    EXPECT_EQ(lineOf(5), 6);
    // a break at a line's end keeps it; a break in its middle keeps it on its first part
    ed->SetCaretXY(BufferCoord(3, 4));
    Key(VK_RETURN);
    ed->SetCaretXY(BufferCoord(2, 1));
    Key(VK_RETURN);
    EXPECT_EQ(lineOf(0), 1);
    EXPECT_EQ(lineOf(3), 5);
    EXPECT_EQ(lineOf(5), 8);
    EXPECT_EQ(ed->Text(), u"l\r\n1\r\nl2\r\n\r\nl3\r\n\r\nl4\r\nl5");
    // lines deleted above move it up; the marked line deleted takes its bookmark
    ed->SetCaretXY(BufferCoord(1, 4));
    Key('Y', 1u << ssCtrl);
    EXPECT_EQ(lineOf(3), 4);
    EXPECT_EQ(lineOf(5), 7);
    Key('Y', 1u << ssCtrl); // line 4 is now "l3"
    EXPECT_FALSE(ed->IsBookmark(3));
    EXPECT_EQ(lineOf(5), 6);
    EXPECT_EQ(events.log, std::vector<String>{u"clear 3@4"});
    // lines joined by Backspace: the first line keeps its mark, the joined one's goes
    ed->SetBookMark(3, 1, 2);
    ed->SetCaretXY(BufferCoord(1, 2));
    // Joins "1" to "l" above it. Mark 3 was on the second of the two lines and is cleared, and
    // mark 5 goes up from 6 to 5.
    Key(VK_BACK);
    EXPECT_EQ(lineOf(0), 1);
    EXPECT_FALSE(ed->IsBookmark(3));
    EXPECT_EQ(lineOf(5), 5);
    // undo brings the text back, not the bookmark
    ed->Undo();
    EXPECT_EQ(lineOf(5), 6);
    // lines changed from outside: inserted and deleted lines move marks too, a new text clears them
    ed->Lines()->Insert(0, u"top");
    EXPECT_EQ(lineOf(5), 7);
    ed->Lines()->Delete(6);
    EXPECT_FALSE(ed->IsBookmark(5));
    ed->SetText(u"new");
    EXPECT_FALSE(ed->IsBookmark(0));
    EXPECT_EQ(events.log.back(), u"clear 0@2");
}

TEST_F(SynEdit, TheGutterShowsTheBookmarksDigit) {
    ed->Gutter()->SetShowLineNumbers(true);
    ed->SetText(u"first\r\nsecond\r\nthird");
    ed->SetBookMark(7, 1, 2);
    // Notes the line of each paint call. Three lines of text must give exactly three calls,
    // although the window has room for more rows.
    struct TGutterPaint {
        std::vector<Integer> lines;
        void Paint(TObject*, Integer line, Integer, Integer) { lines.push_back(line); }
    } painted;
    ed->OnGutterPaint = TGutterPaintEvent(&painted, &TGutterPaint::Paint);
    auto pic = ControlPicture(ed);
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit_bookmark.png");
    EXPECT_EQ(painted.lines, (std::vector<Integer>{1, 2, 3}));
    // the tag with its white digit stands at the gutter's left on the marked line only
    auto navyIn = [&](Integer line) {
        Integer count = 0;
        const Integer lh = ed->LineHeight();
        const Integer dx = ed->NonClientMargins().Left, dy = ed->NonClientMargins().Top;
        for (Integer y = (line - 1) * lh; y < line * lh; ++y)
            for (Integer x = 0; x < 16; ++x)
                if (pic->Canvas()->Pixel(x + dx, y + dy) == clNavy) ++count;
        return count;
    };
    EXPECT_GT(navyIn(2), 20);
    EXPECT_EQ(navyIn(1), 0);
    EXPECT_EQ(navyIn(3), 0);
    // two on one line stand Xoffset apart; hidden glyphs paint none
    ed->SetBookMark(2, 1, 2);
    ed->BookMarkOptions()->SetXoffset(14);
    pic = ControlPicture(ed);
    // One line height skips the first row, and half of another reaches the middle of the marked
    // one.
    const Integer dx = ed->NonClientMargins().Left, y = ed->NonClientMargins().Top + ed->LineHeight() + ed->LineHeight() / 2;
    EXPECT_EQ(pic->Canvas()->Pixel(dx + 3, y), clNavy);
    EXPECT_EQ(pic->Canvas()->Pixel(dx + 17, y), clNavy);
    ed->BookMarkOptions()->SetGlyphsVisible(false);
    pic = ControlPicture(ed);
    EXPECT_EQ(navyIn(2), 0);
}

// EnableKeys concerns the keyboard alone: Ctrl+Shift+1 sets nothing and Ctrl+1 goes nowhere, while
// SetBookMark and GotoBookMark work as before.
TEST_F(SynEdit, BookmarkKeysCanBeSwitchedOffAndADoubleClickIsHeard) {
    ed->SetText(u"one\r\ntwo");
    ed->BookMarkOptions()->SetEnableKeys(false);
    ed->SetCaretXY(BufferCoord(1, 2));
    Key('1', (1u << ssCtrl) | (1u << ssShift));
    EXPECT_FALSE(ed->IsBookmark(1));
    ed->SetBookMark(1, 1, 1);
    Key('1', 1u << ssCtrl);
    EXPECT_EQ(ed->CaretY(), 2) << "the keys are off, the methods still work";
    ed->GotoBookMark(1);
    EXPECT_EQ(ed->CaretY(), 1);
    struct TClicks {
        Integer count = 0;
        void Click(TObject*) { ++count; }
    } clicks;
    ed->OnDblClick = TNotifyEvent(&clicks, &TClicks::Click);
    // The point lies inside the "w" of the second line, so the double click selects "two" and also
    // raises the event once.
    const TPoint p = ed->RowColumnToPixels(BufferCoord(2, 2)) + TPoint(1, 1);
    SendMessage(ed->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, LPARAM((p.Y << 16) | p.X));
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(ed->SelText(), u"two");
}

// A word counts for a caret inside it and also for one right behind it: column 5 is the bracket
// after "Show" and still gives "Show", and 18 is the end of "next". Column 13 lies between two
// blanks and gives an empty word.
TEST_F(SynEdit, ContextHelpAsksForTheWordAtTheCaret) {
    ed->SetText(u"Show(Value)  next");
    struct THelp {
        std::vector<String> words;
        void Help(TObject*, const String& word) { words.push_back(word); }
    } help;
    ed->OnContextHelp = TContextHelpEvent(&help, &THelp::Help);
    for (Integer x : {1, 3, 5, 8, 13, 14, 18}) {
        ed->SetCaretXY(BufferCoord(x, 1));
        Key(VK_F1);
    }
    EXPECT_EQ(help.words, (std::vector<String>{u"Show", u"Show", u"Show", u"Value", u"", u"next", u"next"}));
    EXPECT_EQ(ed->Text(), u"Show(Value)  next");
}

TEST_F(SynEdit, TheMouseCursorIsAnIBeamOverTextAndTheHandlerMayChangeIt) {
    ed->Gutter()->SetShowLineNumbers(true);
    ed->SetText(u"alpha\r\nbeta");
    struct TCursorAsk {
        std::vector<TBufferCoord> at;
        Integer give = 0;
        // The editor proposes the I-beam and passes it by reference, so the handler changes the
        // cursor by writing to it. With give at 0 the proposal stands.
        void Ask(TObject*, const TBufferCoord& pos, Integer& cursor) {
            at.push_back(pos);
            EXPECT_EQ(cursor, crIBeam);
            if (give) cursor = give;
        }
    } ask;
    ed->OnMouseCursor = TMouseCursorEvent(&ask, &TCursorAsk::Ask);
    // Moves the real cursor to the point first, because the question for the cursor's shape goes
    // by where the mouse stands and takes no coordinates.
    auto cursorAt = [&](const TPoint& client) {
        const TPoint sp = ed->ClientToScreen(client);
        SetCursorPos(sp.X, sp.Y);
        return MouseCursorOf(ed->Handle(), HTCLIENT);
    };
    const TPoint overBeta = ed->RowColumnToPixels(BufferCoord(3, 2)) + TPoint(1, 2);
    EXPECT_EQ(cursorAt(overBeta), crIBeam);
    ASSERT_EQ(ask.at.size(), 1u);
    EXPECT_EQ(ask.at[0], BufferCoord(3, 2));
    ask.give = crHandPoint;
    EXPECT_EQ(cursorAt(overBeta), crHandPoint);
    // the gutter keeps the arrow and does not ask
    EXPECT_EQ(cursorAt(TPoint(2, 2)), crArrow);
    // Both entries come from the two questions over the text; the one over the gutter added none.
    EXPECT_EQ(ask.at.size(), 2u);
}

// Goes through four caret shapes, each set for the mode it belongs to, and then looks for the
// selection's colours in the picture.
TEST_F(SynEdit, TheCaretTakesTheShapeOfItsModeAndTheSelectionItsColours) {
    ed->SetText(u"alpha beta");
    ed->SetCaretXY(BufferCoord(3, 1));
    ASSERT_EQ(CaretWindow(), ed->Handle());
    const Integer lh = ed->LineHeight(), cw = ed->CharWidth();
    const TPoint cell = ed->RowColumnToPixels(BufferCoord(3, 1));
    // dy is how far below the top of the cell the caret starts. The horizontal line is 2 pixels
    // high and sits at lh - 2. The half block starts at lh - lh / 2 so that it ends at the cell's
    // bottom for odd heights too: a height of 15 gives 7 pixels from 8 on.
    struct TCase {
        bool insert;
        TSynEditCaretType shape;
        TSize size;
        Integer dy;
    } cases[] = {
        {true, ctVerticalLine, TSize{2, lh}, 0},     {false, ctBlock, TSize{cw, lh}, 0},
        {true, ctHorizontalLine, TSize{cw, 2}, lh - 2}, {false, ctHalfBlock, TSize{cw, lh / 2}, lh - lh / 2},
    };
    for (const TCase& c : cases) {
        if (c.insert) ed->SetInsertCaret(c.shape);
        else ed->SetOverwriteCaret(c.shape);
        // The mode decides which of the two shapes is shown, so it is switched after the shape for
        // that mode has been set.
        ed->SetInsertMode(c.insert);
        EXPECT_EQ(CaretSize().cx, c.size.cx) << int(c.shape);
        EXPECT_EQ(CaretSize().cy, c.size.cy) << int(c.shape);
        TPoint at;
        ASSERT_TRUE(GetCaretPos(at));
        EXPECT_EQ(at, cell + TPoint(0, c.dy)) << int(c.shape);
    }
    ed->SelectedColor()->SetBackground(clRed);
    ed->SelectedColor()->SetForeground(clYellow);
    ed->SetCaretAndSelection(BufferCoord(6, 1), BufferCoord(1, 1), BufferCoord(6, 1));
    auto pic = ControlPicture(ed);
    Integer red = 0, yellow = 0;
    for (Integer y = 0; y < lh; ++y)
        for (Integer x = 0; x < pic->Width(); ++x) {
            const TColor px = pic->Canvas()->Pixel(x, y + ed->NonClientMargins().Top);
            red += px == clRed;
            yellow += px == clYellow;
        }
    // The selection is five cells wide. More than 5 * cw red pixels therefore means that more than
    // a single row of pixels has the background colour.
    EXPECT_GT(red, 5 * cw);
    EXPECT_GT(yellow, 5);
}

TEST_F(SynEdit, TheUsualEditorsOptionsDoWhatTheirNamesSay) {
    struct TCase {
        const char* name;
        TSynEditorOption option;
        const char16_t* text;
        TBufferCoord caret, anchor; // anchor == caret: no selection
        std::vector<TSynEditorCommand> commands;
        const char16_t* expectText; // nullptr: the text stays
        TBufferCoord expectCaret;
    } cases[] = {
        {"home to the first non-blank", eoEnhanceHomeKey, u"    begin", {8, 1}, {8, 1}, {ecLineStart}, nullptr, {5, 1}},
        {"home again to the start", eoEnhanceHomeKey, u"    begin", {8, 1}, {8, 1}, {ecLineStart, ecLineStart}, nullptr, {1, 1}},
        {"end past the last non-blank", eoEnhanceEndKey, u"end;   ", {1, 1}, {1, 1}, {ecLineEnd}, nullptr, {5, 1}},
        {"end again to the end", eoEnhanceEndKey, u"end;   ", {1, 1}, {1, 1}, {ecLineEnd, ecLineEnd}, nullptr, {8, 1}},
        {"smart tab to the next word above", eoSmartTabs, u"if  x then\r\nz", {1, 2}, {1, 2}, {ecTab, ecTab},
         u"if  x then\r\n      z", {7, 2}},
        {"smart tab delete to the indent above", eoSmartTabDelete, u"a\r\n  b\r\n      c", {7, 3}, {7, 3},
         {ecDeleteLastChar}, u"a\r\n  b\r\n  c", {3, 3}},
        {"tab indents the selected lines", eoTabIndent, u"a\r\nb\r\nc", {2, 2}, {1, 1}, {ecTab},
         u"\ta\r\n\tb\r\nc", {3, 2}},
        {"shift tab unindents them", eoTabIndent, u"\ta\r\n  b\r\nc", {1, 3}, {1, 1}, {ecShiftTab},
         u"a\r\nb\r\nc", {1, 3}},
        {"a break trims the line left", eoTrimTrailingSpaces, u"x := 1;   ", {11, 1}, {11, 1}, {ecLineBreak},
         u"x := 1;\r\n", {1, 2}},
        {"no selection by keys", eoNoSelection, u"abc", {1, 1}, {1, 1}, {ecSelRight, ecSelRight}, nullptr, {3, 1}},
    };
    for (const TCase& c : cases) {
        // The options are replaced and not added to, so each case runs with its own option and
        // none of the defaults can help it or get in its way.
        ed->SetOptions(TSynEditorOptions{c.option});
        ed->SetText(c.text);
        ed->SetCaretAndSelection(c.caret, c.anchor, c.caret);
        for (TSynEditorCommand cmd : c.commands) ed->CommandProcessor(cmd, 0, nullptr);
        EXPECT_EQ(ToUtf8(ed->Text()), ToUtf8(c.expectText ? c.expectText : c.text)) << c.name;
        EXPECT_EQ(ed->CaretXY(), c.expectCaret) << c.name << " at " << ed->CaretXY().Char << "," << ed->CaretXY().Line;
        // Checked for the one case about selections, where the commands must move the caret but
        // select nothing.
        EXPECT_FALSE(ed->SelAvail() && c.option == eoNoSelection) << c.name;
    }
    // without the options the keys do what they always did
    ed->SetOptions(TSynEditorOptions{});
    ed->SetText(u"    begin");
    ed->SetCaretXY(BufferCoord(8, 1));
    ed->CommandProcessor(ecLineStart, 0, nullptr);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(1, 1));
}

TEST_F(SynEdit, PagesScrollByHalfOrOneLessAndPastTheEnd) {
    String text;
    for (int i = 1; i <= 100; ++i) text += IntToStr(i) + u"\r\n";
    ed->SetText(text);
    const Integer page = ed->LinesInWindow();
    struct TCase {
        TSynEditorOptions options;
        Integer expectLine;
    } cases[] = {
        {TSynEditorOptions{}, 1 + page},
        {TSynEditorOptions{eoHalfPageScroll}, 1 + page / 2},
        {TSynEditorOptions{eoScrollByOneLess}, page},
    };
    for (const TCase& c : cases) {
        ed->SetOptions(c.options);
        ed->SetCaretXY(BufferCoord(1, 1));
        ed->CommandProcessor(ecPageDown, 0, nullptr);
        EXPECT_EQ(ed->CaretY(), c.expectLine) << c.options.Bits();
    }
    ed->SetOptions(TSynEditorOptions{});
    ed->SetTopLine(1000);
    EXPECT_EQ(ed->TopLine(), ed->RowCount() - page + 1);
    ed->SetOptions(TSynEditorOptions{eoScrollPastEof});
    ed->SetTopLine(1000);
    EXPECT_EQ(ed->TopLine(), ed->RowCount());
}

TEST_F(SynEdit, ARightClickMovesTheCaretOnlyWithTheOptionAndOutsideTheSelection) {
    ed->SetText(u"alpha beta gamma");
    // Column 12 is the "g" of "gamma". The point is used three times: without the option, with it,
    // and on a selection from column 7 to 17 that contains it.
    const TPoint at = ed->RowColumnToPixels(BufferCoord(12, 1)) + TPoint(1, 2);
    const LPARAM lp = LPARAM((at.Y << 16) | at.X);
    ed->SetCaretXY(BufferCoord(1, 1));
    SendMessage(ed->Handle(), WM_RBUTTONDOWN, 0, lp);
    SendMessage(ed->Handle(), WM_RBUTTONUP, 0, lp);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(1, 1));
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoRightMouseMovesCursor});
    SendMessage(ed->Handle(), WM_RBUTTONDOWN, 0, lp);
    SendMessage(ed->Handle(), WM_RBUTTONUP, 0, lp);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(12, 1));
    ed->SetCaretAndSelection(BufferCoord(17, 1), BufferCoord(7, 1), BufferCoord(17, 1));
    SendMessage(ed->Handle(), WM_RBUTTONDOWN, 0, lp);
    EXPECT_EQ(ed->SelText(), u"beta gamma") << "a click in the selection keeps it";
}

TEST_F(SynEdit, LineAndColumnSelectionsCopyDeleteAndTakeTyping) {
    const String text = u"alpha one\r\nbeta\r\ngamma three\r\nend";
    // In the rectangle from column 3 to 7 each line gives up its columns 3 to 6: "pha ", "ta" and
    // "mma ". In the second rectangle "beta" ends before column 6, so it gives nothing, and typing
    // fills it up with one blank to keep the block straight: "beta XY".
    struct TCase {
        const char* name;
        TSynSelectionMode mode;
        TBufferCoord anchor, caret;
        const char16_t* selText;
        const char16_t* afterDelete;
        const char16_t* afterTyping; // "X" typed into the block, then "Y"
    } cases[] = {
        {"characters", smNormal, {3, 1}, {3, 3}, u"pha one\r\nbeta\r\nga", u"almma three\r\nend",
         u"alXYmma three\r\nend"},
        {"whole lines", smLine, {3, 1}, {2, 2}, u"alpha one\r\nbeta\r\n", u"gamma three\r\nend",
         u"XY\r\ngamma three\r\nend"},
        {"the last lines", smLine, {1, 3}, {1, 4}, u"gamma three\r\nend", u"alpha one\r\nbeta\r\n",
         u"alpha one\r\nbeta\r\nXY"},
        {"a rectangle", smColumn, {3, 1}, {7, 3}, u"pha \r\nta\r\nmma ", u"alone\r\nbe\r\ngathree\r\nend",
         u"alXYone\r\nbeXY\r\ngaXYthree\r\nend"},
        {"a rectangle past short lines", smColumn, {6, 1}, {8, 3}, u" o\r\n\r\n t", u"alphane\r\nbeta\r\ngammahree\r\nend",
         u"alphaXYne\r\nbeta XY\r\ngammaXYhree\r\nend"},
    };
    for (const TCase& c : cases) {
        // Copying, deleting and typing each start from the fresh text and selection, since the
        // last two change both.
        for (int step = 0; step < 3; ++step) {
            ed->SetText(text);
            ed->SetSelectionMode(c.mode);
            ed->SetCaretAndSelection(c.caret, c.anchor, c.caret);
            if (step == 0) {
                EXPECT_EQ(ToUtf8(ed->SelText()), ToUtf8(c.selText)) << c.name;
                ed->CommandProcessor(ecCopy, 0, nullptr);
                EXPECT_EQ(ToUtf8(Clipboard()->AsText()), ToUtf8(c.selText)) << c.name;
            } else if (step == 1) {
                ed->CommandProcessor(ecDeleteLastChar, 0, nullptr);
                EXPECT_EQ(ToUtf8(ed->Text()), ToUtf8(c.afterDelete)) << c.name;
                ed->Undo();
                EXPECT_EQ(ToUtf8(ed->Text()), ToUtf8(text)) << c.name << ": one undo step";
            } else {
                // After the "X" the block must go on as an empty column behind it in all its
                // lines, so that the "Y" lands beside the "X" everywhere and not only in the
                // caret's line.
                ed->CommandProcessor(ecChar, u'X', nullptr);
                ed->CommandProcessor(ecChar, u'Y', nullptr);
                EXPECT_EQ(ToUtf8(ed->Text()), ToUtf8(c.afterTyping)) << c.name;
            }
        }
    }
    // a column of one line's width takes a paste line by line
    ed->SetText(text);
    ed->SetSelectionMode(smColumn);
    ed->SetCaretAndSelection(BufferCoord(1, 2), BufferCoord(1, 1), BufferCoord(1, 2));
    // Anchor and caret share column 1, so nothing is replaced. The first pasted line goes before
    // "alpha one" and the second before "beta", without adding a line to the text.
    ed->SetSelText(u"1\r\n2");
    EXPECT_EQ(ToUtf8(ed->Text()), "1alpha one\r\n2beta\r\ngamma three\r\nend");
}

TEST_F(SynEdit, AnAltDragSelectsAColumnWithTheOptionAndThePictureShowsIt) {
    ed->SetText(u"alpha one\r\nbeta\r\ngamma three\r\nend");
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoAltSetsColumnMode});
    const TPoint from = ed->RowColumnToPixels(BufferCoord(3, 1)) + TPoint(1, 2);
    const TPoint to = ed->RowColumnToPixels(BufferCoord(7, 3)) + TPoint(1, 2);
    // Press, move and release with the given shift state held all along, because Alt has to be
    // down at the press for it to start a column.
    auto drag = [&](TShiftState AShift) {
        SetKeyboardShiftState(AShift);
        SendMessage(ed->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((from.Y << 16) | from.X));
        SendMessage(ed->Handle(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((to.Y << 16) | to.X));
        SendMessage(ed->Handle(), WM_LBUTTONUP, 0, LPARAM((to.Y << 16) | to.X));
        SetKeyboardShiftState(0);
    };
    drag(1u << ssAlt);
    // The drag changes the mode of the current selection only. The mode set for the editor stays
    // smNormal, which is why the plain drag at the end selects characters again.
    EXPECT_EQ(ed->ActiveSelectionMode(), smColumn);
    EXPECT_EQ(ed->SelectionMode(), smNormal);
    EXPECT_EQ(ToUtf8(ed->SelText()), "pha \r\nta\r\nmma ");
    ed->SelectedColor()->SetBackground(clRed);
    auto pic = ControlPicture(ed);
    const Integer lh = ed->LineHeight(), top = ed->NonClientMargins().Top, leftEdge = ed->NonClientMargins().Left;
    // the rectangle is red on every line, also past "beta"'s end; nothing left of it
    for (Integer line = 1; line <= 3; ++line) {
        const TPoint cell = ed->RowColumnToPixels(BufferCoord(6, line));
        EXPECT_EQ(pic->Canvas()->Pixel(leftEdge + cell.X + 2, top + cell.Y + lh - 2), clRed) << line;
        const TPoint before = ed->RowColumnToPixels(BufferCoord(2, line));
        EXPECT_NE(pic->Canvas()->Pixel(leftEdge + before.X + 2, top + before.Y + lh - 2), clRed) << line;
    }
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit_column.png");
    drag(0);
    EXPECT_EQ(ed->ActiveSelectionMode(), smNormal) << "a plain drag selects characters again";
    EXPECT_EQ(ToUtf8(ed->SelText()), "pha one\r\nbeta\r\ngamma ");
}

// With the default range of 1024 columns, the caret can stand one column behind the last, at 1025.
TEST_F(SynEdit, TheHorizontalRangeIsMaxScrollWidthOrTheWidestLine) {
    ed->SetText(u"short\r\n" + String(50, u'x'));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(ed->Handle(), SB_HORZ, si));
    EXPECT_EQ(si.nMax, 1024);
    // the caret goes no further than the range past a line's end; the window no further than its end
    ed->SetCaretXY(BufferCoord(5000, 1));
    EXPECT_EQ(ed->CaretX(), 1025);
    ed->SetLeftChar(5000);
    // This is the left column at which 1025 is the last one in the window: 1024 - chars + 2 plus
    // chars - 1 gives 1025.
    EXPECT_EQ(ed->LeftChar(), 1024 - ed->CharsInWindow() + 2);
    ed->SetMaxScrollWidth(20);
    EXPECT_EQ(ed->CaretX(), 1025) << "a caret already there stays";
    ASSERT_TRUE(GetScrollInfo(ed->Handle(), SB_HORZ, si));
    // The range is not cut below the widest line, 50, nor below the right edge now in view, as the
    // window is still scrolled far to the right.
    EXPECT_EQ(si.nMax, std::max(50, ed->LeftChar() + ed->CharsInWindow() - 1)) << "the long line stays reachable";
    ed->SetCaretXY(BufferCoord(5000, 1));
    EXPECT_EQ(ed->CaretX(), 21);
    // growing with the text
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoAutoSizeMaxScrollWidth});
    // With this option the width follows the widest line, so the 20 set before gives way to 50,
    // and the added line raises it to 70.
    EXPECT_EQ(ed->MaxScrollWidth(), 50);
    ed->Lines()->Add(String(70, u'y'));
    EXPECT_EQ(ed->MaxScrollWidth(), 70);
    // bars only while there is something to scroll
    ed->SetText(u"a");
    ed->SetMaxScrollWidth(5);
    ed->SetOptions(TSynEditorOptions{eoHideShowScrollbars});
    EXPECT_FALSE(GetWindowLong(ed->Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLong(ed->Handle(), GWL_STYLE) & WS_HSCROLL);
    // Forty lines do not fit into an editor 200 pixels high, so the vertical bar has to come back.
    // Without the option the bars are there even with nothing to scroll.
    for (int i = 0; i < 40; ++i) ed->Lines()->Add(u"line");
    EXPECT_TRUE(GetWindowLong(ed->Handle(), GWL_STYLE) & WS_VSCROLL);
    ed->SetOptions(TSynEditorOptions{});
    EXPECT_TRUE(GetWindowLong(ed->Handle(), GWL_STYLE) & WS_HSCROLL);
}

TEST_F(SynEdit, DraggingTheThumbShowsTheTopLineInAHint) {
    for (Integer i = 1; i <= 200; ++i) ed->Lines()->Add(u"line " + IntToStr(i));
    auto thumb = [&](Integer code, Integer pos) { SendMessage(ed->Handle(), WM_VSCROLL, WPARAM(code | (pos << 16)), 0); };
    thumb(SB_THUMBTRACK, 40);
    EXPECT_EQ(ed->TopLine(), 41);
    EXPECT_EQ(ed->ScrollHintWindow(), nullptr) << "no hint without eoShowScrollHint";
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoShowScrollHint});
    ed->SetScrollHintColor(clYellow);
    thumb(SB_THUMBTRACK, 40);
    TCustomControl* hint = ed->ScrollHintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(ToUtf8(ed->ScrollHintText(ed->TopLine())), "Top Line: 41");
    // The hint's place is kept to compare with later, when it has to move with the thumb.
    const TRect fixed = hint->BoundsRect();
    // beside the editor's right edge, inside its height
    const TPoint edRight = ed->ClientToScreen(TPoint(ed->ClientWidth(), 0));
    EXPECT_LE(fixed.Right, edRight.X);
    EXPECT_GT(fixed.Right, edRight.X - 20);
    // with eoScrollHintFollows the hint moves down with the thumb; the other format names the bottom line too
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoScrollHintFollows});
    ed->SetScrollHintFormat(shfTopToBottom);
    thumb(SB_THUMBTRACK, 150);
    EXPECT_GT(hint->Top(), fixed.Top + 20);
    // The last line in view is 151 + LinesInWindow - 1, hence the 150 in the sum.
    EXPECT_EQ(ToUtf8(ed->ScrollHintText(ed->TopLine())),
              "Top Line: 151\r\nBottom Line: " + std::to_string(150 + ed->LinesInWindow()));
    auto pic = ControlPicture(hint);
    EXPECT_EQ(pic->Canvas()->Pixel(pic->Width() - 3, 2), clYellow);
    Integer dark = 0;
    for (Integer y = 0; y < pic->Height(); ++y)
        for (Integer x = 0; x < pic->Width(); ++x) dark += (pic->Canvas()->Pixel(x, y) & 0xFFFFFF) < 0x404040;
    EXPECT_GT(dark, 30) << "the text is painted";
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(hint, FromUtf8(dir) + u"/synedit_scrollhint.png");
    thumb(SB_THUMBPOSITION, 150);
    EXPECT_EQ(ed->ScrollHintWindow(), nullptr) << "gone when the thumb is let go";
}

// The glyph is painted in the font's colour here, so blue is set for the font and blue pixels are
// counted right of the text, where the letters cannot be mistaken for it.
TEST_F(SynEdit, WrappedRowsEndInTheWordWrapGlyph) {
    String words;
    while (Integer(words.size()) < ed->CharsInWindow() * 2) words += u"word ";
    ed->SetText(words + u"\r\nshort");
    ed->SetWordWrap(true);
    ed->Font()->SetColor(clBlue);
    const Integer lh = ed->LineHeight(), top = ed->NonClientMargins().Top, leftEdge = ed->NonClientMargins().Left;
    // pixels of a colour in the part of a row right of its text
    auto count = [&](Integer ARow, Integer AAfterChars, TColor AColor) {
        auto pic = ControlPicture(ed);
        const Integer x0 = leftEdge + ed->RowColumnToPixels(BufferCoord(1, 1)).X + AAfterChars * ed->CharWidth();
        Integer n = 0;
        for (Integer y = (ARow - 1) * lh; y < ARow * lh; ++y)
            for (Integer x = x0; x < leftEdge + ed->ClientWidth(); ++x) n += pic->Canvas()->Pixel(x, top + y) == AColor;
        return n;
    };
    ed->SetCaretXY(BufferCoord(1, 1));
    Key(VK_DOWN);
    // After Down the caret stands at the second row's first column. If the first row holds 50
    // characters with its closing blank, that is column 51, and the visible text is 49 characters
    // long.
    const Integer firstRowChars = ed->CaretX() - 2; // the row's text without its closing blank
    const Integer lastRow = ed->RowCount();
    EXPECT_GT(count(1, firstRowChars, clBlue), 5) << "the arrow after a broken row";
    // The last row is "short", so leaving out five cells leaves only empty space, where no arrow
    // may be.
    EXPECT_EQ(count(lastRow, 5, clBlue), 0) << "none after a line's last row";
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit_wrapglyph.png");
    ed->WordWrapGlyph()->SetVisible(false);
    EXPECT_EQ(count(1, firstRowChars, clBlue), 0);
    // a bitmap of its own, its mask colour left out
    ed->WordWrapGlyph()->SetVisible(true);
    TBitmap bmp;
    bmp.SetSize(6, 6);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 6, 6));
    bmp.Canvas()->Brush()->SetColor(clLime);
    // Paints the upper three of the six rows lime, since a rectangle's bottom edge is not part of
    // it. That leaves 6 * 3 = 18 red pixels, the number expected below once lime is the mask
    // colour.
    bmp.Canvas()->FillRect(TRect(0, 0, 6, 3));
    ed->WordWrapGlyph()->SetGlyph(&bmp);
    ed->WordWrapGlyph()->SetMaskColor(clLime);
    EXPECT_EQ(count(1, firstRowChars, clRed), 18);
    EXPECT_EQ(count(1, firstRowChars, clLime), 0);
}

TEST_F(SynEdit, TheKeysComeFromTheKeystrokeTableWithTwoKeyChords) {
    ed->SetText(u"abc");
    ed->SetCaretXY(BufferCoord(1, 1));
    EXPECT_TRUE(ed->Keystrokes()->IsDefault());
    EXPECT_EQ(ToUtf8(EditorCommandToIdent(ecSelWordLeft)), "ecSelWordLeft");
    EXPECT_EQ(ToUtf8(EditorCommandToIdent(TSynEditorCommand(ecSetMarker0 + 3))), "ecSetMarker3");
    // A command without a name of its own is written as its number.
    EXPECT_EQ(ToUtf8(EditorCommandToIdent(ecUserFirst)), "1001");
    TSynEditorCommand cmd = ecNone;
    // Names are found without regard to upper and lower case. An unknown name gives false.
    EXPECT_TRUE(IdentToEditorCommand(u"ecgotomarker9", cmd));
    EXPECT_EQ(cmd, ecGotoMarker9);
    EXPECT_FALSE(IdentToEditorCommand(u"ecNoSuchCommand", cmd));
    // a table of its own: End goes left, Ctrl+K Ctrl+E to the line's end, the old keys do nothing
    TSynEditKeyStrokes table;
    table.Clear();
    table.Add(ecLeft, VK_END, 0);
    TSynEditKeyStroke chord;
    // Key and Shift hold the first stroke of the chord and ShortCut2 the second. Both are needed
    // before the command runs.
    chord.Key = 'K';
    chord.Shift = kCtrl;
    chord.ShortCut2 = ShortCut('E', kCtrl);
    chord.Command = ecLineEnd;
    table.Add(chord);
    ed->SetKeystrokes(&table);
    EXPECT_FALSE(ed->Keystrokes()->IsDefault());
    ed->SetCaretXY(BufferCoord(3, 1));
    Key(VK_END);
    EXPECT_EQ(ed->CaretX(), 2);
    Key(VK_HOME);
    EXPECT_EQ(ed->CaretX(), 2);
    Key('K', kCtrl);
    EXPECT_EQ(ed->CaretX(), 2) << "the first key of a chord waits";
    // Pressing Ctrl itself for the second stroke arrives as a key of its own. It must not count as
    // a wrong second key, or no chord with Ctrl could be finished after letting go.
    Key(VK_CONTROL, kCtrl);
    Key('E', kCtrl);
    EXPECT_EQ(ed->CaretX(), 4);
    Key('K', kCtrl);
    // Ctrl+X after the first stroke belongs to the chord that fails and is swallowed. The waiting
    // state ends with it, so End moves left again from 4 to 3.
    Key('X', kCtrl);
    EXPECT_EQ(ToUtf8(ed->Text()), "abc") << "a wrong second key does nothing";
    Key(VK_END);
    EXPECT_EQ(ed->CaretX(), 3) << "and the keys work again";
}

TEST_F(SynEdit, SpecialCharsShowBlanksTabsAndLineEnds) {
    ed->SetText(u"a b\tc\r\nend");
    const Integer lh = ed->LineHeight(), top = ed->NonClientMargins().Top, leftEdge = ed->NonClientMargins().Left;
    // grey pixels in the cell of a character of line 1 (or right after its end)
    auto grey = [&](Integer AChar, Integer ACells) {
        auto pic = ControlPicture(ed);
        const TPoint p = ed->RowColumnToPixels(BufferCoord(AChar, 1));
        Integer n = 0;
        for (Integer y = p.Y; y < p.Y + lh; ++y)
            for (Integer x = p.X; x < p.X + ACells * ed->CharWidth(); ++x)
                n += pic->Canvas()->Pixel(leftEdge + x, top + y) == clGray;
        return n;
    };
    // The baseline without the option: no grey at the three places, so what is counted below comes
    // from the special characters.
    EXPECT_EQ(grey(2, 1) + grey(4, 1) + grey(6, 1), 0);
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoShowSpecialChars});
    EXPECT_GT(grey(2, 1), 0) << "the blank's dot";
    EXPECT_GT(grey(4, 1), 3) << "the tab's arrow";
    EXPECT_GT(grey(6, 1), 3) << "the line's end";
    EXPECT_EQ(grey(1, 1), 0) << "nothing on a letter";
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit_special.png");
}

TEST_F(SynEdit, TheSelectedTextIsDraggedToMoveOrWithCtrlToCopy) {
    TSynEdit* other = AddDragEditor();
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoDragDropEditing});
    auto drag = [&](TBufferCoord from, TSynEdit* target, TBufferCoord to, TShiftState shift) {
        Drag(from, target, to, shift);
    };
    // "two " fills columns 5 to 8. The drop position is meant in the text before the move: dropped
    // at 15, in front of "four", the text lands further left because its own four characters are
    // gone from the line. After a move or copy the dropped text is the selection.
    struct TCase {
        const char* name;
        TBufferCoord to;
        TShiftState shift;
        const char* text;
        const char* selected;
    } cases[] = {
        {"moved right", {15, 1}, 0, "one three two four\r\nabcd", "two "},
        {"moved to the next line", {3, 2}, 0, "one three four\r\nabtwo cd", "two "},
        {"copied with Ctrl", {1, 2}, kCtrl, "one two three four\r\ntwo abcd", "two "},
        {"dropped on itself", {8, 1}, 0, "one two three four\r\nabcd", "two "},
    };
    for (const TCase& c : cases) {
        ed->SetText(u"one two three four\r\nabcd");
        ed->SetCaretAndSelection(BufferCoord(9, 1), BufferCoord(5, 1), BufferCoord(9, 1));
        drag(BufferCoord(6, 1), ed, c.to, c.shift);
        EXPECT_EQ(ToUtf8(ed->Text()), c.text) << c.name;
        EXPECT_EQ(ToUtf8(ed->SelText()), c.selected) << c.name;
        EXPECT_FALSE(ed->DraggingText()) << c.name;
    }
    // let go where it was pressed: the caret goes there
    ed->SetText(u"one two three");
    ed->SetCaretAndSelection(BufferCoord(9, 1), BufferCoord(5, 1), BufferCoord(9, 1));
    drag(BufferCoord(6, 1), ed, BufferCoord(6, 1), 0);
    EXPECT_FALSE(ed->SelAvail());
    EXPECT_EQ(ed->CaretXY(), BufferCoord(6, 1));
    // into another editor: moved there; into a read-only one: refused
    ed->SetCaretAndSelection(BufferCoord(9, 1), BufferCoord(5, 1), BufferCoord(9, 1));
    other->SetText(u"xy");
    // A move between editors takes the text out of the source as well. When the target is
    // read-only, neither of the two may change, or the text would be lost.
    drag(BufferCoord(6, 1), other, BufferCoord(2, 1), 0);
    EXPECT_EQ(ToUtf8(other->Text()), "xtwo y");
    EXPECT_EQ(ToUtf8(ed->Text()), "one three");
    other->SetReadOnly(true);
    ed->SetCaretAndSelection(BufferCoord(8, 1), BufferCoord(5, 1), BufferCoord(8, 1));
    drag(BufferCoord(6, 1), other, BufferCoord(1, 1), 0);
    EXPECT_EQ(ToUtf8(other->Text()), "xtwo y");
    EXPECT_EQ(ToUtf8(ed->Text()), "one three");
    // without the option a press in the selection starts a new one
    ed->SetOptions(ed->Options() - TSynEditorOptions{eoDragDropEditing});
    ed->SetCaretAndSelection(BufferCoord(8, 1), BufferCoord(5, 1), BufferCoord(8, 1));
    // The press no longer starts a text drag, so going from column 6 back to 2 selects columns 2
    // to 5 of "one three", which is "ne t".
    drag(BufferCoord(6, 1), ed, BufferCoord(2, 1), 0);
    EXPECT_EQ(ToUtf8(ed->Text()), "one three");
    EXPECT_EQ(ToUtf8(ed->SelText()), "ne t");
}

namespace {
// Counts what the editor tells of its text; its bookmark handler may refuse the clearing of a mark by raising.
struct TTextEvents {
    Integer Changes = 0, Modified = 0;
    bool Refuse = true;
    void Change(TObject*) { ++Changes; }
    // Counts only the status changes that include the modified flag; caret and selection changes
    // also come through this event.
    void Status(TObject*, TSynStatusChanges c) {
        if (c.Contains(scModified)) ++Modified;
    }
    void Clear(TObject*, TSynEditMark*&) {
        if (Refuse) throw Exception(u"The bookmark stays");
    }
};
} // namespace

// An edit that takes a marked line away runs the bookmark's clearing handler inside the edit's update; the
// handler raises. The exception reaches the caller, and the editor goes on telling its changes and that the text
// is modified: the update the edit began ends with it.
TEST_F(SynEdit, AnEditWhoseBookmarkHandlerRaisesStillEndsItsUpdate) {
    const char* ways[] = {"SetSelText", "Backspace", "Undo"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const std::string w = way;
        ed->SetText(u"abc\r\ndef\r\nghi");
        TTextEvents events;
        if (w == "Undo") {
            ed->SetCaretXY(BufferCoord(4, 3));
            ed->SetSelText(u"\r\njkl");
            ed->SetBookMark(0, 1, 4);
        } else {
            ed->SetBookMark(0, 1, 2);
            ed->SelectAll();
        }
        // The handlers are connected after the text is prepared, so the preparation is neither
        // counted nor refused.
        ed->OnChange = TNotifyEvent(&events, &TTextEvents::Change);
        ed->OnStatusChange = TStatusChangeEvent(&events, &TTextEvents::Status);
        ed->OnClearBookmark = TPlaceMarkEvent(&events, &TTextEvents::Clear);
        if (w == "SetSelText") EXPECT_THROW(ed->SetSelText(u"x"), Exception);
        else if (w == "Backspace") EXPECT_THROW(Key(VK_BACK), Exception);
        else EXPECT_THROW(ed->Undo(), Exception);
        events.Refuse = false;
        ed->SetModified(false);
        events = TTextEvents{};
        ed->SetCaretXY(BufferCoord(1, 1));
        ed->SetSelText(u"y");
        // An update left open would hold the events back, and both counts would stay at 0.
        EXPECT_EQ(events.Changes, 1);
        EXPECT_EQ(events.Modified, 1);
        EXPECT_TRUE(ed->Modified());
        // The handlers point at events, which ends with this round of the loop, while the editor
        // lives on; the next SetText would otherwise call into an object that is gone.
        ed->OnChange = TNotifyEvent();
        ed->OnStatusChange = TStatusChangeEvent();
        ed->OnClearBookmark = TPlaceMarkEvent();
    }
}

namespace {
// Frees an editor from its prompt to replace (and answers it) or from its change.
struct TFreesTheEditor {
    TSynEdit* Editor = nullptr;
    bool OnPrompt = false;
    Integer Answer = raReplace;
    // The answer is written before the editor is freed. OnPrompt chooses which of the two handlers
    // frees it, so the prompt can answer "replace" and leave the freeing to the change.
    void Replace(TObject*, const String&, const String&, Integer, Integer, Integer& AAction) {
        AAction = Answer;
        if (OnPrompt) Free();
    }
    void Change(TObject*) {
        if (!OnPrompt) Free();
    }
    // The pointer is cleared so that the tests can see that the handler ran, and a second call
    // deletes null, which does nothing.
    void Free() {
        delete Editor;
        Editor = nullptr;
    }
};
} // namespace

// A search and replace whose prompt or change handler frees the editor stops there and tells how many it replaced.
TEST_F(SynEdit, AReplaceWhoseHandlerFreesTheEditorStopsThere) {
    const struct {
        const char* name;
        bool onPrompt;
        Integer answer;
        TSynSearchOptions options;
        // An editor freed at the prompt has replaced nothing, whatever the answer was. Freed by
        // the change, it has replaced one for a single answer and all three when replacing
        // everything, since the change is told after the last of them.
        Integer replaced;
    } cases[] = {
        {"the prompt frees it and cancels", true, raCancel, TSynSearchOptions{ssoReplace, ssoEntireScope}, 0},
        {"the prompt frees it and answers replace", true, raReplace, TSynSearchOptions{ssoReplace, ssoEntireScope}, 0},
        {"the prompt frees it and answers all", true, raReplaceAll, TSynSearchOptions{ssoReplace, ssoEntireScope}, 0},
        {"the change frees it after one", false, raReplace, TSynSearchOptions{ssoReplace, ssoEntireScope}, 1},
        {"the change frees it after all", false, raReplaceAll, TSynSearchOptions{ssoReplace, ssoEntireScope}, 3},
        {"the change frees it in a replace all", false, raReplaceAll, TSynSearchOptions{ssoReplaceAll, ssoEntireScope}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, because the handler deletes it. The call to SearchReplace
        // has to return its count without touching the object again.
        auto* victim = new TSynEdit(form);
        victim->SetParent(form);
        victim->SetBounds(4, 4, 400, 200);
        victim->SetText(u"one two one\r\none\r\n");
        TFreesTheEditor h{victim, c.onPrompt, c.answer};
        victim->OnReplaceText = TReplaceTextEvent(&h, &TFreesTheEditor::Replace);
        victim->OnChange = TNotifyEvent(&h, &TFreesTheEditor::Change);
        EXPECT_EQ(victim->SearchReplace(u"one", u"1", c.options), c.replaced);
        EXPECT_EQ(h.Editor, nullptr);
    }
}

// Text dropped into an editor whose change handler, or the source's, frees it: the drop stops there and the drag
// ends in the source.
TEST_F(SynEdit, ADropWhoseChangeFreesTheTargetStopsThere) {
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoDragDropEditing});
    const struct {
        const char* name;
        bool sourceFrees;
    } cases[] = {
        {"the target's change", false},
        {"the source's change", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSynEdit* target = AddDragEditor();
        target->SetText(u"xy");
        ed->SetText(u"one two three");
        ed->SetCaretAndSelection(BufferCoord(9, 1), BufferCoord(5, 1), BufferCoord(9, 1));
        // Only the target is freed in both cases. In the second the source's handler does it, as
        // the moved text is taken out of the source, so the drop has to cope with a target that
        // goes during the source's own change.
        TFreesTheEditor h{target};
        (c.sourceFrees ? ed : target)->OnChange = TNotifyEvent(&h, &TFreesTheEditor::Change);
        Drag(BufferCoord(6, 1), target, BufferCoord(2, 1), 0);
        // The source outlives h, so its handler is taken off before the round ends; the target is
        // gone together with its own.
        ed->OnChange = TNotifyEvent();
        EXPECT_EQ(h.Editor, nullptr);
        EXPECT_EQ(ToUtf8(ed->Text()), "one three");
        EXPECT_FALSE(ed->DraggingText());
    }
}

namespace {
// An editor of its own on the test's form that one of its handlers frees, as a user's handler may.
struct TFreedEditor : TObject {
    TSynEdit* Editor = nullptr;
    explicit TFreedEditor(TForm* AForm) : Editor(new TSynEdit(AForm)) {
        Editor->SetParent(AForm);
        Editor->SetBounds(4, 4, 400, 200);
        Editor->SetOptions(Editor->Options() + TSynEditorOptions{eoDragDropEditing});
        Editor->SetFocus();
    }
    // Editor is cleared before the delete. Events raised while the editor is being destroyed may
    // come back here and then find null, so the object is not deleted twice.
    void Free() {
        TSynEdit* e = Editor;
        Editor = nullptr;
        delete e;
    }
    void Mark(TObject*, TSynEditMark*&) { Free(); }
    void Status(TObject*, TSynStatusChanges) { Free(); }
    void Notify(TObject*) { Free(); }
    void EndDrag(TObject*, TObject*, Integer, Integer) { Free(); }
    void DragOver(TObject*, TObject*, Integer, Integer, TDragState, bool&) { Free(); }
    void Completion(TObject*, String&, TShiftState, Integer, Char) { Free(); }
    // Keys as the window gets them, with a shift state held.
    void Key(Word AKey, TShiftState AShift = 0) {
        SetKeyboardShiftState(AShift);
        const HWND h = Editor->Handle();
        SendMessage(h, WM_KEYDOWN, AKey, 0);
        if (Editor) SendMessage(h, WM_CHAR, AKey == VK_RETURN ? 13 : AKey == VK_BACK ? 8 : 0, 0);
        SetKeyboardShiftState(0);
    }
    // A message of the mouse at a buffer position, with a shift state held.
    void Mouse(Cardinal AMsg, TBufferCoord AAt, TShiftState AShift = 0) {
        if (!Editor) return;
        const TPoint p = Editor->RowColumnToPixels(AAt) + TPoint(1, 3);
        SetKeyboardShiftState(AShift);
        SendMessage(GetCapture() ? GetCapture() : Editor->Handle(), AMsg, AMsg == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                    LPARAM((Cardinal(Word(p.Y)) << 16) | Word(p.X)));
        SetKeyboardShiftState(0);
    }
};
} // namespace

// An edit that takes away a marked line, whose bookmark handler frees the editor inside it: the edit stops there,
// whether a key, a command or a drop made it.
TEST_F(SynEdit, AnEditWhoseBookmarkHandlerFreesTheEditorStopsThere) {
    const auto at = [](Integer ch, Integer line) { return BufferCoord(ch, line); };
    const struct {
        const char* name;
        TBufferCoord caret, selFrom; // no selection when both are the same
        TSynSelectionMode mode;
        std::function<void(TFreedEditor&)> edit;
    } cases[] = {
        {"a move over lines within the editor", at(1, 3), at(2, 1), smNormal,
         [this](TFreedEditor& v) { DragFrom(v.Editor, BufferCoord(1, 2), v.Editor, BufferCoord(2, 5)); }},
        {"Delete over lines", at(1, 3), at(2, 1), smNormal, [](TFreedEditor& v) { v.Key(VK_DELETE); }},
        {"Delete over whole lines", at(1, 3), at(1, 2), smLine, [](TFreedEditor& v) { v.Key(VK_DELETE); }},
        {"a character typed over lines", at(1, 3), at(2, 1), smNormal,
         [](TFreedEditor& v) { SendMessage(v.Editor->Handle(), WM_CHAR, u'x', 0); }},
        {"Enter over lines", at(1, 3), at(2, 1), smNormal, [](TFreedEditor& v) { v.Key(VK_RETURN); }},
        {"Enter over whole lines", at(1, 3), at(1, 2), smLine, [](TFreedEditor& v) { v.Key(VK_RETURN); }},
        {"Backspace at the line's start", at(1, 2), at(1, 2), smNormal, [](TFreedEditor& v) { v.Key(VK_BACK); }},
        {"Delete at the end of the line above", at(2, 1), at(2, 1), smNormal,
         [](TFreedEditor& v) { v.Key(VK_DELETE); }},
        {"Ctrl+T at the end of the line above", at(2, 1), at(2, 1), smNormal,
         [](TFreedEditor& v) { v.Key(u'T', kCtrl); }},
        {"Ctrl+Y on the line", at(1, 2), at(1, 2), smNormal, [](TFreedEditor& v) { v.Key(u'Y', kCtrl); }},
        {"the text cleared by its command", at(1, 1), at(1, 1), smNormal,
         [](TFreedEditor& v) { v.Editor->CommandProcessor(ecClearAll, 0, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFreedEditor v(form);
        v.Editor->SetSelectionMode(c.mode);
        v.Editor->SetText(u"a\r\nbb\r\ncc\r\ndd\r\nee");
        v.Editor->SetBookMark(1, 1, 2);
        v.Editor->SetCaretAndSelection(c.caret, c.selFrom, c.caret);
        // Connected last, so that only the edit under test can run it.
        v.Editor->OnClearBookmark = TPlaceMarkEvent(&v, &TFreedEditor::Mark);
        c.edit(v);
        EXPECT_EQ(v.Editor, nullptr);
        // Null when the case went as expected; otherwise the editor must go here, while its
        // handler's object v still exists.
        delete v.Editor;
    }
}

// A key, a click, a drag or a text put in whose handler (a status change, a scroll, a change, the drag's end or its
// passing over) frees the editor: what ran it stops there.
TEST_F(SynEdit, AKeyOrMouseWhoseHandlerFreesTheEditorStopsThere) {
    enum TBy { byStatus, byScroll, byChange, byEndDrag, byDragOver };
    const struct {
        const char* name;
        TBy by;
        std::function<void(TFreedEditor&)> act;
    } cases[] = {
        {"Down", byStatus, [](TFreedEditor& v) { v.Key(VK_DOWN); }},
        {"PageDown", byScroll, [](TFreedEditor& v) { v.Key(VK_NEXT); }},
        {"Ctrl+A over a long text", byScroll, [](TFreedEditor& v) { v.Key(u'A', kCtrl); }},
        {"Ctrl+1 to a mark below the window", byScroll, [](TFreedEditor& v) { v.Key(u'1', kCtrl); }},
        {"Ctrl+Z of an edit below the window", byScroll,
         [](TFreedEditor& v) {
             const TNotifyEvent scrolled = v.Editor->OnScroll;
             v.Editor->OnScroll = TNotifyEvent();
             v.Editor->SetCaretXY(BufferCoord(1, 50));
             v.Editor->SetSelText(u"x");
             v.Editor->SetCaretXY(BufferCoord(1, 1));
             v.Editor->OnScroll = scrolled;
             v.Key(u'Z', kCtrl);
         }},
        {"a short text put in under a window scrolled down", byScroll,
         [](TFreedEditor& v) {
             const TNotifyEvent scrolled = v.Editor->OnScroll;
             v.Editor->OnScroll = TNotifyEvent();
             v.Editor->SetCaretXY(BufferCoord(1, 50));
             v.Editor->OnScroll = scrolled;
             v.Editor->Lines()->SetText(u"short");
         }},
        {"a double click on a word", byStatus,
         [](TFreedEditor& v) { v.Mouse(WM_LBUTTONDBLCLK, BufferCoord(2, 1)); }},
        {"a press with Alt for a column", byStatus,
         [](TFreedEditor& v) {
             v.Editor->SetOptions(v.Editor->Options() + TSynEditorOptions{eoAltSetsColumnMode});
             v.Mouse(WM_LBUTTONDOWN, BufferCoord(2, 1), 1u << ssAlt);
             v.Mouse(WM_LBUTTONUP, BufferCoord(2, 1));
         }},
        {"the thumb let go", byScroll,
         [](TFreedEditor& v) { SendMessage(v.Editor->Handle(), WM_VSCROLL, SB_THUMBPOSITION | (10u << 16), 0); }},
        {"the thumb dragged", byScroll,
         [](TFreedEditor& v) { SendMessage(v.Editor->Handle(), WM_VSCROLL, SB_THUMBTRACK | (10u << 16), 0); }},
        {"a click in the selection", byEndDrag,
         [](TFreedEditor& v) {
             // The selection covers columns 1 to 4 and the press at 2 hits it, so a text drag
             // starts. The release at the same place ends it, and this raises OnEndDrag.
             v.Editor->SetCaretAndSelection(BufferCoord(5, 1), BufferCoord(1, 1), BufferCoord(5, 1));
             v.Mouse(WM_LBUTTONDOWN, BufferCoord(2, 1));
             v.Mouse(WM_LBUTTONUP, BufferCoord(2, 1));
         }},
        {"a character that ends a word chosen from the completion list", byChange,
         [](TFreedEditor& v) {
             // The list lives in this function and so outlasts the editor it is attached to, whose
             // change handler frees it while the list is still at work on the choice.
             TSynCompletionProposal prop(nullptr);
             prop.SetEditor(v.Editor);
             prop.SetOptions(TSynCompletionOptions{scoEndCharCompletion});
             prop.SetEndOfTokenChr(u"(");
             prop.ItemList()->Add(u"alpha");
             prop.ActivateCompletion();
             ASSERT_TRUE(prop.Active());
             SendMessage(v.Editor->Handle(), WM_CHAR, u'(', 0);
         }},
        {"text dragged over it from another editor", byDragOver,
         [this](TFreedEditor& v) {
             // Moved below ed, so that the drag from ed ends over this editor and not over one
             // that covers its source.
             v.Editor->SetBounds(4, 210, 400, 40);
             ed->SetOptions(ed->Options() + TSynEditorOptions{eoDragDropEditing});
             ed->SetText(u"one two");
             ed->SetCaretAndSelection(BufferCoord(4, 1), BufferCoord(1, 1), BufferCoord(4, 1));
             DragFrom(ed, BufferCoord(2, 1), v.Editor, BufferCoord(2, 1));
         }},
    };
    String text;
    for (Integer i = 1; i <= 60; ++i) text += u"line " + IntToStr(i) + u"\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFreedEditor v(form);
        v.Editor->SetText(text);
        v.Editor->SetBookMark(1, 1, 50);
        // Just one event is connected per case, and after the text and the mark are set, as these
        // could raise it too early.
        switch (c.by) {
        case byStatus: v.Editor->OnStatusChange = TStatusChangeEvent(&v, &TFreedEditor::Status); break;
        case byScroll: v.Editor->OnScroll = TNotifyEvent(&v, &TFreedEditor::Notify); break;
        case byChange: v.Editor->OnChange = TNotifyEvent(&v, &TFreedEditor::Notify); break;
        case byEndDrag: v.Editor->OnEndDrag = TEndDragEvent(&v, &TFreedEditor::EndDrag); break;
        case byDragOver: v.Editor->OnDragOver = TDragOverEvent(&v, &TFreedEditor::DragOver); break;
        }
        c.act(v);
        EXPECT_EQ(v.Editor, nullptr);
        delete v.Editor;
    }
}

namespace {
// A plugin whose key work frees its editor and leaves the key as it was.
struct TFreeingPlugin : TSynEditPlugin {
    // The key is left unchanged, so an editor that did not notice its own end would go on and
    // handle it.
    TFreedEditor* Owner = nullptr;
    void EditorKeyDown(Word&, TShiftState) override { Owner->Free(); }
};

String LongLines(Integer ACount, Integer AWidth) {
    String t;
    for (Integer i = 1; i <= ACount; ++i) t += String(size_t(AWidth), u'w') + u"\r\n";
    return t;
}
} // namespace

// A setter that puts the top line or the left column back into range, whose scroll handler frees the editor, and a
// plugin that frees it at a key: what ran it stops there.
TEST_F(SynEdit, ASetterOrPluginThatFreesTheEditorStopsThere) {
    const struct {
        const char* name;
        // The two steps are kept apart so that the scroll handler can be connected between them:
        // preparing scrolls the window too, and must not free the editor.
        std::function<void(TFreedEditor&)> prepare, act;
    } cases[] = {
        {"scrolling past the end turned off under a window scrolled past it",
         [](TFreedEditor& v) {
             v.Editor->SetOptions(v.Editor->Options() + TSynEditorOptions{eoScrollPastEof});
             v.Editor->SetText(LongLines(60, 5));
             v.Editor->SetTopLine(58);
         },
         [](TFreedEditor& v) { v.Editor->SetOptions(v.Editor->Options() - TSynEditorOptions{eoScrollPastEof}); }},
        {"word wrap turned on under a window scrolled down",
         [](TFreedEditor& v) {
             v.Editor->SetText(LongLines(60, 200));
             v.Editor->SetTopLine(20);
         },
         [](TFreedEditor& v) { v.Editor->SetWordWrap(true); }},
        {"a narrower scroll width under a window scrolled right",
         [](TFreedEditor& v) {
             v.Editor->SetText(LongLines(3, 20));
             v.Editor->SetMaxScrollWidth(400);
             // The lines are 20 characters long, so column 200 can be the left one only with this
             // option and the width of 400. The width of 10 then pulls the window back to the
             // left.
             v.Editor->SetOptions(v.Editor->Options() + TSynEditorOptions{eoScrollPastEol});
             v.Editor->SetLeftChar(200);
         },
         [](TFreedEditor& v) { v.Editor->SetMaxScrollWidth(10); }},
        {"a plugin at a key", [](TFreedEditor& v) { v.Editor->SetText(u"abc"); },
         [](TFreedEditor& v) {
             TFreeingPlugin plugin;
             plugin.Owner = &v;
             v.Editor->AddPlugin(&plugin);
             v.Key(VK_RIGHT);
             // Needed only if the editor outlived the key: the plugin ends with this function and
             // must not stay in the editor's list.
             if (v.Editor) v.Editor->RemovePlugin(&plugin);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFreedEditor v(form);
        c.prepare(v);
        v.Editor->OnScroll = TNotifyEvent(&v, &TFreedEditor::Notify);
        c.act(v);
        EXPECT_EQ(v.Editor, nullptr);
        delete v.Editor;
    }
}

// A word chosen from the completion list whose handler (the editor's status change as the chosen word goes in, or
// the list's own) frees the editor: the choice stops there.
TEST_F(SynEdit, AWordChosenWhoseHandlerFreesTheEditorStopsThere) {
    enum TBy { byStatus, byCompletion };
    const struct {
        const char* name;
        TBy by;
        Word key; // 0: the end character '('
    } cases[] = {
        {"ended by '(' with the status handler", byStatus, 0},
        {"ended by '(' with the list's handler", byCompletion, 0},
        {"Enter with the status handler", byStatus, VK_RETURN},
        {"Enter with the list's handler", byCompletion, VK_RETURN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFreedEditor v(form);
        v.Editor->SetText(u"al");
        v.Editor->SetCaretXY(BufferCoord(3, 1));
        TSynCompletionProposal prop(nullptr);
        prop.SetEditor(v.Editor);
        prop.SetOptions(TSynCompletionOptions{scoEndCharCompletion, scoCompleteWithEnter});
        prop.SetEndOfTokenChr(u"(");
        prop.ItemList()->Add(u"alpha");
        prop.ActivateCompletion();
        ASSERT_TRUE(prop.Active());
        // Connected after the list is open, since opening it could raise a status change and free
        // the editor before a word is chosen.
        if (c.by == byStatus) v.Editor->OnStatusChange = TStatusChangeEvent(&v, &TFreedEditor::Status);
        else prop.OnCodeCompletion = TCodeCompletionEvent(&v, &TFreedEditor::Completion);
        if (c.key) v.Key(c.key);
        else SendMessage(v.Editor->Handle(), WM_CHAR, u'(', 0);
        EXPECT_EQ(v.Editor, nullptr);
        EXPECT_FALSE(prop.Active());
        delete v.Editor;
    }
}

namespace {
// A plugin that, at one of the editor's calls, takes out and frees the plugin added after it.
struct TLaterFreeingPlugin : TSynEditPlugin {
    enum TAt { atKey, atChar, atCommand, atEnd };
    TAt At = atKey;
    TSynEdit* Editor = nullptr;
    TSynEditPlugin* Later = nullptr;
    // When set, the later plugin lives in a place of the test's: it is ended there, and the plugin Anew makes in
    // the same place is added at once.
    std::function<TSynEditPlugin*()> Anew;
    // Acts at the one kind of call named by At, and once, since Later is cleared at the end. The
    // plugin is taken out of the editor before it is destroyed, so the editor's list holds no
    // pointer to a dead object.
    void FreeLater(TAt AAt) {
        if (AAt != At || !Later) return;
        Editor->RemovePlugin(Later);
        if (!Anew) delete Later;
        else {
            // The plugin was made with placement new, so it is ended by its destructor and not by
            // delete; the memory belongs to the test and is used again by the next line.
            Later->~TSynEditPlugin();
            Editor->AddPlugin(Anew());
        }
        Later = nullptr;
    }
    void EditorKeyDown(Word&, TShiftState) override { FreeLater(atKey); }
    void EditorKeyPress(Char&) override { FreeLater(atChar); }
    void EditorCommandProcessed(TSynEditorCommand, Char) override { FreeLater(atCommand); }
    void EditorDestroyed() override { FreeLater(atEnd); }
};
struct TListeningPlugin : TSynEditPlugin {
    int Calls = 0;
    void EditorKeyDown(Word&, TShiftState) override { ++Calls; }
    void EditorKeyPress(Char&) override { ++Calls; }
    void EditorCommandProcessed(TSynEditorCommand, Char) override { ++Calls; }
    void EditorDestroyed() override { ++Calls; }
};
// Counts the editor's calls of each kind apart.
struct TCountingPlugin : TSynEditPlugin {
    // Indexed by TAt, whose four values are 0 to 3.
    int Calls[4] = {};
    void EditorKeyDown(Word&, TShiftState) override { ++Calls[TLaterFreeingPlugin::atKey]; }
    void EditorKeyPress(Char&) override { ++Calls[TLaterFreeingPlugin::atChar]; }
    void EditorCommandProcessed(TSynEditorCommand, Char) override { ++Calls[TLaterFreeingPlugin::atCommand]; }
    void EditorDestroyed() override { ++Calls[TLaterFreeingPlugin::atEnd]; }
};

// An editor of the form with the plugin and the one it frees, brought to the plugin's call (the end: the
// editor freed).
void ReachPluginCall(TForm* AForm, TLaterFreeingPlugin& AFirst) {
    auto* e = new TSynEdit(AForm);
    e->SetParent(AForm);
    e->SetBounds(4, 4, 400, 200);
    AFirst.Editor = e;
    // The order of adding is the order of the calls: the freeing plugin has to be first, so that
    // the other one is still waiting for its turn when it goes.
    e->AddPlugin(&AFirst);
    e->AddPlugin(AFirst.Later);
    // A typed character serves two cases: the plugins see it first as a key press and then as a
    // command done.
    if (AFirst.At == TLaterFreeingPlugin::atKey) SendMessage(e->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    else if (AFirst.At != TLaterFreeingPlugin::atEnd) SendMessage(e->Handle(), WM_CHAR, u'x', 0);
    // For the end case the plugin has to stay in, as it acts when the editor tells its plugins
    // that it is destroyed. In the other cases it is taken out first.
    if (AFirst.At != TLaterFreeingPlugin::atEnd) e->RemovePlugin(&AFirst);
    delete e;
}

// The completion list's own handler, asked at a choice or whether to show, frees the list.
struct TListFreer : TObject {
    TSynCompletionProposal* List = nullptr;
    void Completion(TObject*, String&, TShiftState, Integer, Char) { FreeList(); }
    void Execute(SynCompletionType, TObject*, String&, Integer&, Integer&, bool&) { FreeList(); }
    void Resize(TObject*) { FreeList(); }
    // Clearing the pointer shows the test that the handler ran and makes a further call harmless.
    void FreeList() {
        delete List;
        List = nullptr;
    }
};
} // namespace

// A plugin that frees a later plugin of the same editor, at a key, a character, a command done or the editor's
// end: the later one is not called any more.
TEST_F(SynEdit, APluginThatFreesALaterPluginLeavesItOut) {
    using P = TLaterFreeingPlugin;
    const struct {
        const char* name;
        P::TAt at;
    } cases[] = {
        {"at a key", P::atKey},
        {"at a character", P::atChar},
        {"at a command done", P::atCommand},
        {"at the editor's end", P::atEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        P first;
        first.At = c.at;
        // Anew is left empty here, so the plugin comes from the heap and is freed with delete.
        first.Later = new TListeningPlugin;
        ReachPluginCall(form, first);
        EXPECT_EQ(first.Later, nullptr);
        delete first.Later;
    }
}

// A plugin that frees a later plugin and adds a new one made at the freed one's address: the call under way
// does not reach the new one in the freed one's place.
TEST_F(SynEdit, APluginMadeWhereAFreedOneWasIsNotCalledInItsPlace) {
    using P = TLaterFreeingPlugin;
    for (P::TAt at : {P::atKey, P::atChar, P::atCommand, P::atEnd}) {
        SCOPED_TRACE(int(at));
        // Storage with the size and alignment of the plugin. It makes sure that the new plugin
        // gets the very address of the old one, which the heap would do only by chance.
        alignas(TCountingPlugin) unsigned char place[sizeof(TCountingPlugin)];
        TCountingPlugin* anew = nullptr;
        P first;
        first.At = at;
        first.Later = new (place) TCountingPlugin;
        first.Anew = [&] { return anew = new (place) TCountingPlugin; };
        ReachPluginCall(form, first);
        ASSERT_EQ(static_cast<void*>(anew), static_cast<void*>(place));
        // Only the kind of call under way is checked. The new plugin is a regular one from then on
        // and may be called later, for example when the editor is destroyed.
        EXPECT_EQ(anew->Calls[at], 0);
        anew->~TCountingPlugin();
    }
}

// The completion list whose own handler frees it, as a word is chosen (by an end character or Enter), as it is
// asked whether to show or as its window is sized: what ran the handler stops there, and Enter makes no line
// break.
TEST_F(SynEdit, ACompletionListFreedByItsOwnHandlerStopsThere) {
    enum TBy { byEndChar, byEnter, byShowing, byResizing };
    const struct {
        const char* name;
        TBy by;
    } cases[] = {
        {"a word ended by '('", byEndChar},
        {"a word chosen with Enter", byEnter},
        {"asked whether to show", byShowing},
        {"its window sized as it shows", byResizing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ed->SetText(u"al");
        ed->SetCaretXY(BufferCoord(3, 1));
        TListFreer freer;
        freer.List = new TSynCompletionProposal(nullptr);
        freer.List->SetEditor(ed);
        freer.List->SetOptions(TSynCompletionOptions{scoEndCharCompletion, scoCompleteWithEnter});
        freer.List->SetEndOfTokenChr(u"(");
        freer.List->ItemList()->Add(u"alpha");
        // These two handlers must be there before the list is opened, because opening it is what
        // runs them. The one for a choice is connected after the list is known to be open.
        if (c.by == byShowing) freer.List->OnExecute = TCompletionExecute(&freer, &TListFreer::Execute);
        if (c.by == byResizing) freer.List->Form()->OnResize = TNotifyEvent(&freer, &TListFreer::Resize);
        freer.List->ActivateCompletion();
        if (c.by != byShowing && c.by != byResizing) {
            ASSERT_TRUE(freer.List->Active());
            freer.List->OnCodeCompletion = TCodeCompletionEvent(&freer, &TListFreer::Completion);
            if (c.by == byEnter) Key(VK_RETURN);
            else SendMessage(ed->Handle(), WM_CHAR, u'(', 0);
        }
        EXPECT_EQ(freer.List, nullptr);
        // One line means that Enter did not go on to break the line after the list was gone.
        EXPECT_EQ(ed->Lines()->Count(), 1);
        delete freer.List;
    }
}

namespace {
// Frees the completion list's window alone; the list lives on.
struct TListWindowFreer : TObject {
    TSynCompletionProposal* List = nullptr;
    void Resize(TObject*) { delete List->Form(); }
};
} // namespace

// The list's window freed alone by its own handler as it is sized: the list knows it has none, shows again in a
// new one, and goes without the freed one.
TEST_F(SynEdit, ACompletionListWhoseWindowIsFreedAloneMakesANewOne) {
    ed->SetText(u"al");
    ed->SetCaretXY(BufferCoord(3, 1));
    auto list = std::make_unique<TSynCompletionProposal>(nullptr);
    list->SetEditor(ed);
    list->ItemList()->Add(u"alpha");
    TListWindowFreer freer;
    freer.List = list.get();
    TSynBaseCompletionProposalForm* first = list->Form();
    // Watches the first window and tells whether it still exists, without touching the freed
    // object.
    const TSurvival firstAlive(first);
    // The handler belongs to this one window. The window that the list makes later has none and
    // can therefore open normally.
    first->OnResize = TNotifyEvent(&freer, &TListWindowFreer::Resize);
    list->ActivateCompletion();
    ASSERT_FALSE(firstAlive);
    EXPECT_FALSE(list->Active());
    // A key the list would normally take, pressed while it has no window, must not lead it to the
    // freed one.
    Key(VK_ESCAPE);
    list->ActivateCompletion();
    EXPECT_TRUE(list->Active());
    // Compared with null and not with first, as a new window may well get the address of the old
    // one.
    EXPECT_NE(list->Form(), nullptr);
    // The list is destroyed here, while the editor is still there, and has to free its second
    // window alone.
    list.reset();
}

namespace {
struct TListFreerByStatus : TObject {
    TSynCompletionProposal* List = nullptr;
    // Choosing a word may raise more than one status change; a later call finds List null and
    // deletes nothing.
    void Status(TObject*, TSynStatusChanges) {
        delete List;
        List = nullptr;
    }
};
} // namespace

// The editor's status handler, run as the chosen word replaces the typed part, frees the list: the choice ends
// there.
TEST_F(SynEdit, AListFreedByTheEditorsStatusHandlerAsTheWordGoesInEndsTheChoice) {
    ed->SetText(u"al");
    ed->SetCaretXY(BufferCoord(3, 1));
    TListFreerByStatus freer;
    freer.List = new TSynCompletionProposal(nullptr);
    freer.List->SetEditor(ed);
    freer.List->SetOptions(TSynCompletionOptions{scoCompleteWithEnter});
    freer.List->ItemList()->Add(u"alpha");
    freer.List->ActivateCompletion();
    ASSERT_TRUE(freer.List->Active());
    // Connected once the list is open, so that the first status change it hears comes from the
    // choice.
    ed->OnStatusChange = TStatusChangeEvent(&freer, &TListFreerByStatus::Status);
    Key(VK_RETURN);
    // The editor lives until TearDown and freer does not, so the handler is taken off before the
    // test returns.
    ed->OnStatusChange = TStatusChangeEvent();
    EXPECT_EQ(freer.List, nullptr);
    delete freer.List;
}
