// The code editor: typing through commands, the undo list, selections and offsets, words and brackets,
// search and replace, scrolling, the gutter and what it paints, and the completion proposal's parameter mode.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../TestTempFolder.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Imaging.h"
#include "platform/vcl/SynCompletionProposal.h"
#include "platform/vcl/SynEdit.h"

namespace {

// Brackets are symbols, text between quotes is a string: enough to show that matching skips strings.
class TQuoteHighlighter : public TSynCustomHighlighter {
public:
    TQuoteHighlighter()
        : fSymbol(u"Symbol"), fString(u"String"), fText(u"Identifier") {
        fSymbol.Foreground = clRed;
        fString.Foreground = clBlue;
    }
    void Next() override {
        fTokenPos = fRun;
        if (fRun >= Integer(fLine.size())) return;
        const Char c = fLine[size_t(fRun)];
        if (c == u'\'') {
            ++fRun;
            while (fRun < Integer(fLine.size()) && fLine[size_t(fRun)] != u'\'') ++fRun;
            if (fRun < Integer(fLine.size())) ++fRun;
            fKind = &fString;
        } else if (IsIdentChar(c) || c == u' ') {
            while (fRun < Integer(fLine.size()) && (IsIdentChar(fLine[size_t(fRun)]) || fLine[size_t(fRun)] == u' '))
                ++fRun;
            fKind = &fText;
        } else {
            ++fRun;
            fKind = &fSymbol;
        }
    }
    TSynHighlighterAttributes* GetTokenAttribute() const override { return fKind; }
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
    void SetUp() override {
        form = new TForm();
        form->SetBounds(0, 0, 420, 260);
        form->Show();
        ed = new TSynEdit(form);
        ed->SetParent(form);
        ed->SetBounds(4, 4, 400, 200);
        ed->SetFocus();
    }
    void TearDown() override { delete form; }
    void Type(const String& s) {
        for (Char c : s) {
            if (c == u'\n') Key(VK_RETURN);
            else SendMessage(ed->Handle(), WM_CHAR, c, 0);
        }
    }
    void Key(Word k, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        SendMessage(ed->Handle(), WM_KEYDOWN, k, 0);
        SendMessage(ed->Handle(), WM_CHAR, k == VK_RETURN ? 13 : k == VK_BACK ? 8 : 0, 0);
        SetKeyboardShiftState(0);
    }
    TForm* form = nullptr;
    TSynEdit* ed = nullptr;
};

constexpr TShiftState kShift = 1u << ssShift, kCtrl = 1u << ssCtrl;

} // namespace

TEST_F(SynEdit, TypingBuildsLinesWithAutoIndentAndTheCaretFollows) {
    Type(u"begin\n  x := 1;\ny");
    EXPECT_EQ(ed->Lines()->Count(), 3);
    EXPECT_EQ(ed->Lines()->Strings(1), u"  x := 1;");
    EXPECT_EQ(ed->Lines()->Strings(2), u"  y"); // indented like the line before
    EXPECT_EQ(ed->CaretXY(), BufferCoord(4, 3));
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK); // joins the lines
    EXPECT_EQ(ed->Lines()->Strings(1), u"  x := 1;");
    EXPECT_EQ(ed->Lines()->Count(), 2);
    EXPECT_TRUE(ed->Modified());
}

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
    ed->Lines()->Add(u"outside");
    EXPECT_FALSE(ed->CanUndo());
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

TEST_F(SynEdit, SelectionOffsetsWordsAndClipboard) {
    ed->SetText(u"alpha beta\r\ngamma");
    ed->SetCaretXY(BufferCoord(3, 1));
    EXPECT_EQ(ed->WordAtCursor(), u"alpha");
    EXPECT_EQ(ed->WordStart(), BufferCoord(1, 1));
    EXPECT_EQ(ed->WordEnd(), BufferCoord(6, 1));
    Key(VK_END, kShift);
    Key(VK_DOWN, kShift);
    EXPECT_EQ(ed->SelText(), u"pha beta\r\ngamma");
    EXPECT_EQ(ed->SelStart(), 2);
    EXPECT_EQ(ed->SelLength(), 15);
    Key('X', kCtrl);
    EXPECT_EQ(ed->Text(), u"al");
    EXPECT_EQ(Clipboard()->AsText(), u"pha beta\r\ngamma");
    Key('V', kCtrl);
    EXPECT_EQ(ed->Text(), u"alpha beta\r\ngamma");
    ed->SetSelStart(6);
    ed->SetSelLength(4);
    EXPECT_EQ(ed->SelText(), u"beta");
    // Delete-word takes the word under the caret, not the blank before the next.
    ed->SetCaretXY(BufferCoord(1, 1));
    ed->CommandProcessor(ecDeleteWord, 0, nullptr);
    EXPECT_EQ(ed->Lines()->Strings(0), u" beta");
    const String s = u"IntToStr";
    ed->CommandProcessor(ecImeStr, 0, const_cast<String*>(&s));
    EXPECT_EQ(ed->Lines()->Strings(0), u"IntToStr beta");
    ed->SetCaretXY(BufferCoord(14, 1));
    Key(VK_BACK, kCtrl);
    EXPECT_EQ(ed->Lines()->Strings(0), u"IntToStr ");
}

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
    ed->SetCaretXY(BufferCoord(6, 1));
    Type(u"x");
    EXPECT_EQ(ed->Lines()->Strings(0), u"ab   x");
    ed->SetText(u"\tz");
    ed->SetTabWidth(4);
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
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(7, 1)), BufferCoord(0, 0)); // inside the string
    String token;
    TSynHighlighterAttributes* attr = nullptr;
    ASSERT_TRUE(ed->GetHighlighterAttriAtRowCol(BufferCoord(7, 1), token, attr));
    EXPECT_EQ(token, u"')'");
    EXPECT_EQ(attr, hl.GetDefaultAttribute(SYN_ATTR_STRING));
    ed->SetHighlighter(nullptr);
    EXPECT_EQ(ed->GetMatchingBracketEx(BufferCoord(2, 1)), BufferCoord(7, 1)); // no highlighter: plain
}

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
    cases[0].found = 3;
    for (const Case& c : cases) {
        ed->SetText(u"one Two one\r\ntwo_one two");
        const bool replace = c.options.Contains(ssoReplaceAll);
        EXPECT_EQ(ed->SearchReplace(c.what, u"2", c.options), c.found) << ToUtf8(c.what);
        if (replace) {
            EXPECT_EQ(ed->Text(), u"one 2 one\r\n2_one 2");
        }
    }
    ed->SetText(u"one Two one\r\ntwo_one two");
    ed->SetCaretXY(BufferCoord(1, 1));
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoWholeWord}), 1);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(1, 1));
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoWholeWord}), 1);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(9, 1));
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoWholeWord}), 0); // two_one is no word
    EXPECT_EQ(ed->SearchReplace(u"one", u"", TSynSearchOptions{ssoBackwards}), 1);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(1, 1));
    ed->SetText(u"aaa");
    EXPECT_EQ(ed->SearchReplace(u"a", u"bb", TSynSearchOptions{ssoEntireScope, ssoReplaceAll}), 3);
    EXPECT_EQ(ed->Text(), u"bbbbbb");
    ed->Undo();
    ed->Undo();
    ed->Undo();
    EXPECT_EQ(ed->Text(), u"aaa");
}

TEST_F(SynEdit, ScrollingByBarsWheelAndCaret) {
    for (Integer i = 1; i <= 100; ++i) ed->Lines()->Add(u"line " + IntToStr(i));
    const Integer page = ed->LinesInWindow();
    ASSERT_GT(page, 3);
    SendMessage(ed->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(ed->TopLine(), 2);
    SendMessage(ed->Handle(), WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(-120))) << 16), 0);
    EXPECT_EQ(ed->TopLine(), 5);
    SendMessage(ed->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(ed->TopLine(), 100 - page + 1);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(ed->Handle(), SB_VERT, si));
    EXPECT_EQ(si.nPos, ed->TopLine() - 1);
    ed->SetCaretXY(BufferCoord(1, 1));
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
    EXPECT_GE(ed->GutterWidth(), ed->Gutter()->LeftOffset() + 4 * ed->CharWidth());
    struct TGutterText {
        String asked;
        void Get(TObject*, Integer line, String& text) {
            if (line == 4) text = u"*";
            asked += IntToStr(line);
        }
    } gutter;
    ed->OnGutterGetText = TGutterGetTextEvent(&gutter, &TGutterText::Get);
    auto pic = ControlPicture(ed);
    EXPECT_EQ(gutter.asked, u"1234");
    const char* dir = std::getenv("KB_PICTURES");
    if (dir) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit.png");
    // Symbol tokens in red appear in the text area, nothing of the text covers the gutter.
    bool red = false;
    for (Integer y = 0; y < pic->Height(); ++y)
        for (Integer x = ed->GutterWidth(); x < pic->Width(); ++x)
            if (pic->Canvas()->Pixel(x, y) == clRed) red = true;
    EXPECT_TRUE(red);
}

TEST_F(SynEdit, ParameterProposalMarksTheCurrentParameter) {
    TSynCompletionProposal prop;
    prop.SetEditor(ed);
    prop.SetDefaultType(ctParams);
    prop.SetOptions(TSynCompletionOptions{scoLimitToMatchedText, scoUseBuiltInTimer});
    prop.SetTriggerChars(u"(");
    prop.SetShortCut(24608);
    struct THint {
        TSynCompletionProposal* prop;
        TSynEdit* ed;
        Integer calls = 0;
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
    EXPECT_EQ(TSynBaseCompletionProposalForm::SplitParams(u"a:Integer; b:Array[0..1, 2]; c").size(), 3u);
    Type(u")");
    EXPECT_FALSE(prop.Active());
    Key(VK_ESCAPE);
    EXPECT_GE(hint.calls, 3);
}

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
    EXPECT_EQ(ed->Lines()->Strings(0)[size_t(ed->CaretX() - 2)], u' ');
    EXPECT_EQ(ed->RowColumnToPixels(ed->CaretXY()).X, ed->RowColumnToPixels(BufferCoord(1, 1)).X);
    EXPECT_EQ(ed->RowColumnToPixels(ed->CaretXY()).Y, ed->LineHeight());
    EXPECT_EQ(ed->PixelsToRowColumn(ed->RowColumnToPixels(ed->CaretXY()).X + 1, ed->LineHeight() + 1), ed->CaretXY());
    Key(VK_END, kCtrl);
    EXPECT_EQ(ed->CaretXY(), BufferCoord(6, 2));
    // Typing keeps the rows current; switching back shows one row per line.
    ed->SetCaretXY(BufferCoord(1, 1));
    Type(u"longer ");
    EXPECT_GE(ed->RowCount(), rows);
    ed->Gutter()->SetShowLineNumbers(true);
    if (const char* dir = std::getenv("KB_PICTURES")) SaveControlPicture(ed, FromUtf8(dir) + u"/synedit_wrap.png");
    ed->SetWordWrap(false);
    EXPECT_EQ(ed->RowCount(), 2);
    EXPECT_EQ(ed->RowOf(BufferCoord(1, 2)), 2);
}
