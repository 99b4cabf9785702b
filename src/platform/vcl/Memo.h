// The platform's multi-line edit: the edit's caret, selection, undo and clipboard over a text of lines
// separated by CR LF, wrapped at words to the width when WordWrap is on, scrolled by lines with the vertical
// bar, the wheel and the caret; Lines is a string-list view of the text. The memo style hook paints the
// client area in the style's edit colours.
#pragma once

#include <vector>

#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StyleHooks.h"

// Line messages of the multi-line edit.
constexpr Cardinal EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
                   EM_LINEFROMCHAR = 0x00C9, EM_GETFIRSTVISIBLELINE = 0x00CE, EM_LINESCROLL = 0x00B6;

class TCustomMemo;

// The lines of a memo: each access reads or rewrites the memo's text, as the platform's memo does.
class TMemoStrings : public TStrings {
    QX_CLASS(TMemoStrings, TStrings)
public:
    explicit TMemoStrings(TCustomMemo* AMemo) : fMemo(AMemo) {}
    String Get(Integer Index) const override;
    Integer GetCount() const override;
    void Put(Integer Index, const String& S) override;
    void Insert(Integer Index, const String& S) override;
    void Delete(Integer Index) override;
    void Clear() override;
    String GetTextStr() const override;
    void SetTextStr(const String& Value) override;

private:
    TCustomMemo* fMemo;
};

// One shown line: where it starts in the text, how many characters it shows, where the next one starts.
struct TMemoLine {
    Integer Start = 0;
    Integer Length = 0;
    Integer Next = 0;
};

// Published: Lines, WordWrap, ScrollBars, WantReturns, WantTabs and the edit's.
class TCustomMemo : public TCustomEdit {
    QX_CLASS(TCustomMemo, TCustomEdit)
    QX_PUBLISHED
public:
    explicit TCustomMemo(TComponent* AOwner = nullptr);
    ~TCustomMemo() override;

    TStrings* Lines() const { return fLines.get(); }
    void SetLines(TStrings* Value) { fLines->Assign(Value); }
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool Value);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool Value) { fWantReturns = Value; }
    bool WantTabs() const { return fWantTabs; }
    void SetWantTabs(bool Value) { fWantTabs = Value; }
    // Whether the selection shows only while the memo has the focus.
    bool HideSelection() const { return fHideSelection; }
    void SetHideSelection(bool Value) {
        fHideSelection = Value;
        Invalidate();
    }
    // The caret as (character in its line, line), lines counted as shown.
    TPoint CaretPosition();
    // The first shown line, and how many lines fit.
    Integer TopLine() const { return fTopLine; }
    Integer VisibleLineCount();
    // The lines as shown (wrapped when WordWrap is on); at least one.
    const std::vector<TMemoLine>& ShownLines();
    // The shown line that holds a character position.
    Integer LineOfChar(Integer APos);
    Integer LineHeight();
    // Brings the caret's line into view.
    void ScrollCaret();
    // Line breaks of any kind become CR LF.
    static String NormalizeLineBreaks(const String& AText);
    void SetText(const String& v) override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void PaintWindow(HDC dc) override;
    void CreateParams(TCreateParams& params) override;
    bool WantsKey(Word Key) const override;
    // The caret's line and its place in it.
    void PlaceCaret() override { ScrollCaret(); }
    void Resize() override;
    // The character nearest to a client point.
    Integer CharFromPoint(Integer X, Integer Y);
    void ScrollTo(Integer ALine);
    void UpdateScrollBar();

private:
    void MoveCaret(Integer APos, bool AExtend);
    Integer XOfChar(Integer ALine, Integer APos);
    Integer CharOfX(Integer ALine, Integer AX);
    void Relayout();
    std::unique_ptr<TMemoStrings> fLines;
    bool fWordWrap = true;
    TScrollStyle fScrollBars = ssNone;
    bool fWantReturns = true;
    bool fWantTabs = false;
    bool fHideSelection = true;
    Integer fTopLine = 0;
    // The layout and what it was made for.
    std::vector<TMemoLine> fShown;
    unsigned fShownVersion = 0;
    Integer fShownWidth = -1;
    bool fShownWrap = false;
    String fShownFont;
    Integer fGoalX = -1;
};

class TMemo : public TCustomMemo {
    QX_CLASS(TMemo, TCustomMemo)
public:
    using TCustomMemo::TCustomMemo;
};

// The platform's hook of memos under a custom style: the client in the style's edit colours.
class TMemoStyleHook : public TStyleHook {
    QX_CLASS(TMemoStyleHook, TStyleHook)
public:
    explicit TMemoStyleHook(TWinControl* AControl);
    void WndProc(TMessage& message) override;
    TColor FontColor = clWindowText;
    TColor BrushColor = clWindow;

protected:
    void PaintBackground(TCanvas* canvas) override;
    virtual void UpdateColors();
};
