// The standard controls that forms are made of: labels, edits and buttons.
#pragma once

#include <memory>
#include <utility>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Imm.h"

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
QX_DECLARE_ENUM_TYPEINFO(TTextLayout)

// Published: Alignment, Layout, WordWrap, AutoSize, Transparent, ShowAccelChar and TControl's.
// Where a caption too long for a label without AutoSize is cut with "...".
enum TEllipsisPosition : uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
QX_DECLARE_ENUM_TYPEINFO(TEllipsisPosition)

class TCustomLabel : public TGraphicControl {
    QX_CLASS(TCustomLabel, TGraphicControl)
    QX_PUBLISHED
public:
    explicit TCustomLabel(TComponent* owner = nullptr);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return fLayout; }
    void SetLayout(TTextLayout v);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    bool ShowAccelChar() const { return fShowAccelChar; }
    void SetShowAccelChar(bool v);
    TWinControl* FocusControl() const { return fFocusControl; }
    // The label takes free notification of the control it focuses: one freed elsewhere leaves nil behind.
    void SetFocusControl(TWinControl* v);
    TEllipsisPosition EllipsisPosition() const { return fEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition v);
    // The DrawText flags of the caption.
    Cardinal TextFlags() const;
    void AdjustBounds();
    // The text painted and measured (the caption here).
    virtual String GetLabelText() const { return Caption(); }
    TTextRole TextRole() const override { return TTextRole::trLabel; }
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TAlignment fAlignment = taLeftJustify;
    TTextLayout fLayout = tlTop;
    bool fWordWrap = false;
    bool fAutoSize = true;
    bool fTransparent = false;
    bool fShowAccelChar = true;
    TWinControl* fFocusControl = nullptr;
    TEllipsisPosition fEllipsisPosition = epNone;
};

class TLabel : public TCustomLabel {
    QX_CLASS(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

// The edit messages: selection, read-only state, margins, undo, modified flag, and the clipboard operations.
constexpr Cardinal EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
                   EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7,
                   EM_SETREADONLY = 0x00CF, EM_SETMARGINS = 0x00D3, EM_GETMARGINS = 0x00D4,
                   EM_SETCUEBANNER = 0x1501, EM_SETRECTNP = 0x00B4, EM_SCROLLCARET = 0x00B7,
                   EM_CHARFROMPOS = 0x00D7;
// Notification code of WM_COMMAND (high word of WParam) after the user changed the text.
constexpr Word EN_CHANGE = 0x0300;
constexpr Cardinal WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304;
constexpr Cardinal EC_LEFTMARGIN = 1, EC_RIGHTMARGIN = 2;
// WM_GETDLGCODE answers.
constexpr Integer DLGC_WANTARROWS = 1, DLGC_WANTTAB = 2, DLGC_WANTALLKEYS = 4, DLGC_HASSETSEL = 8,
                  DLGC_WANTCHARS = 0x80;
constexpr Cardinal ES_LEFT = 0, ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_AUTOHSCROLL = 0x80,
                   ES_READONLY = 0x800;
constexpr Word VK_INSERT = 0x2D, VK_HOME = 0x24, VK_END = 0x23;

// The bevel a windowed control draws inside its border, and the edges it has.
enum TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelEdge : uint8_t { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge>;
QX_DECLARE_ENUM_TYPEINFO(TBevelKind)
QX_DECLARE_ENUM_TYPEINFO(TBevelEdge)

// The caret of the calling thread: one, in one window at a time (the platform's caret functions).
bool CreateCaret(HWND wnd, Integer width, Integer height);
bool ShowCaret(HWND wnd);
bool HideCaret(HWND wnd);
bool DestroyCaret();
bool SetCaretPos(Integer x, Integer y);
bool GetCaretPos(TPoint& p);
// The caret's window (0: none), size and whether it shows.
HWND CaretWindow();
TSize CaretSize();
bool CaretVisible();

// A one-line edit with the platform edit's behaviour: a caret and a selection, typing replaces the selection,
// Backspace and Delete, Home/End and the arrows (Shift extends the selection), the clipboard operations as
// messages (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO; Ctrl+X, C, V, Z send them), a one-step undo, the
// modified flag and the read-only state (EM_SETREADONLY), margins (EM_SETMARGINS) and a cue banner.
// Published: ReadOnly, MaxLength, PasswordChar, Text (as Caption) and TWinControl's.
// The colour question an edit asks itself before it erases and paints (the platform reflects its parent's
// WM_CTLCOLOREDIT / WM_CTLCOLORSTATIC to it): WParam the device context, LParam the window. The handler sets the
// text and background colours of the context (the default: the font's and Color) and may narrow its clip; a
// read-only or disabled edit asks CN_CTLCOLORSTATIC.
constexpr Cardinal WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORSTATIC = 0x0138;
// The frame of a control changed (its bevel).
constexpr Cardinal CM_BORDERCHANGED = CM_BASE + 59;
constexpr Cardinal CN_CTLCOLOREDIT = 0xBC00 + WM_CTLCOLOREDIT, CN_CTLCOLORSTATIC = 0xBC00 + WM_CTLCOLORSTATIC;

// The case an edit keeps its text in: typed, pasted and set text is converted.
enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };
QX_DECLARE_ENUM_TYPEINFO(TEditCharCase)
QX_DECLARE_ENUM_TYPEINFO(TImeMode)

class TCustomEdit : public TWinControl {
    QX_CLASS(TCustomEdit, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomEdit(TComponent* owner = nullptr);
    // The window's read-only state; writing it sends EM_SETREADONLY.
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v) { Perform(EM_SETREADONLY, v ? 1 : 0, 0); }
    Integer MaxLength() const { return fMaxLength; }
    void SetMaxLength(Integer v) { fMaxLength = std::max(0, v); }
    Char PasswordChar() const { return fPasswordChar; }
    void SetPasswordChar(Char v);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    bool AutoSelect() const { return fAutoSelect; }
    void SetAutoSelect(bool v) { fAutoSelect = v; }
    const String& TextHint() const { return fTextHint; }
    void SetTextHint(const String& v);
    TEditCharCase CharCase() const { return fCharCase; }
    // Converts the present text as well.
    void SetCharCase(TEditCharCase v);
    // The input method the edit asks for when it takes the focus (imDontCare, empty: leaves it as it is).
    TImeMode ImeMode() const { return fImeMode; }
    void SetImeMode(TImeMode v);
    const TImeName& ImeName() const { return fImeName; }
    void SetImeName(const TImeName& v) { fImeName = v; }
    // Kept for the form files: text is Unicode here, there is no OEM code page to pass it through.
    bool OEMConvert() const { return fOEMConvert; }
    void SetOEMConvert(bool v) { fOEMConvert = v; }
    // The selection shows only while the edit has the focus.
    bool HideSelection() const { return fHideSelection; }
    void SetHideSelection(bool v) {
        fHideSelection = v;
        Invalidate();
    }
    // Selection (0-based, as the platform's edit counts).
    Integer SelStart() const { return fSelStart; }
    void SetSelStart(Integer v);
    Integer SelLength() const { return fSelLength; }
    void SetSelLength(Integer v);
    // Where the caret stands: the moving end of the selection.
    Integer CaretPos() const { return fSelStart == fAnchor ? fSelStart + fSelLength : fSelStart; }
    // The formatting rectangle set by EM_SETRECTNP (empty: the client area less the margins).
    const TRect& FormatRect() const { return fFormatRect; }
    String SelText() const;
    // Replaces the selection (as typed: undoable, modified, OnChange).
    void SetSelText(const String& v);
    void SelectAll() { Perform(EM_SETSEL, 0, LPARAM(-1)); }
    void ClearSelection() { Perform(WM_CLEAR, 0, 0); }
    void CutToClipboard() { Perform(WM_CUT, 0, 0); }
    void CopyToClipboard() { Perform(WM_COPY, 0, 0); }
    void PasteFromClipboard() { Perform(WM_PASTE, 0, 0); }
    void Undo() { Perform(WM_UNDO, 0, 0); }
    bool CanUndo() const { return fCanUndo; }
    void ClearUndo() { fCanUndo = false; }
    bool Modified() const { return fModified; }
    void SetModified(bool v) { fModified = v; }
    // The margins EM_SETMARGINS set (left, right) in pixels.
    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    // A changed bevel is announced with CM_BORDERCHANGED: what sits inside the frame lays itself out again.
    TBevelKind BevelKind() const { return fBevelKind; }
    void SetBevelKind(TBevelKind v) { BevelChange(fBevelKind, v); }
    TBevelCut BevelInner() const { return fBevelInner; }
    void SetBevelInner(TBevelCut v) { BevelChange(fBevelInner, v); }
    TBevelCut BevelOuter() const { return fBevelOuter; }
    void SetBevelOuter(TBevelCut v) { BevelChange(fBevelOuter, v); }
    Integer BevelWidth() const { return fBevelWidth; }
    void SetBevelWidth(Integer v) { BevelChange(fBevelWidth, v); }
    TBevelEdges BevelEdges() const { return fBevelEdges; }
    void SetBevelEdges(TBevelEdges v) { BevelChange(fBevelEdges, v); }
    Integer LeftMargin() const { return fLeftMargin; }
    Integer RightMargin() const { return fRightMargin; }
    void SetText(const String& v) override;
    TNotifyEvent OnChange;
    TTextRole TextRole() const override { return TTextRole::trEdit; }
    void Dispatch(TMessage& message) override;

protected:
    template <class T> void BevelChange(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Perform(CM_BORDERCHANGED, 0, 0);
    }
    // Asks the colour question on DC (see CN_CTLCOLOREDIT): the text and background colours it set.
    std::pair<TColor, TColor> AskColors(HDC dc);
    // The text changed (CM_TEXTCHANGED): OnChange.
    virtual void Change() { OnChange(this); }
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(Char& key) override;
    // What the edit itself does with a key, once its OnKeyDown or OnKeyPress has had it.
    void EditKeyDown(Word& key, TShiftState shift);
    void EditKeyPress(Char& key);
    void PaintWindow(HDC dc) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void DoEnter() override;
    // Puts Text in place of the selection as the user's change.
    void ReplaceSelection(const String& text, bool canUndo);
    // The last change the user made: at At, Removed characters became Inserted ones, which gave the text version
    // Version. A layout of the text before it is mended from there.
    struct TTextEdit {
        unsigned Version = 0;
        Integer At = 0, Removed = 0, Inserted = 0;
    };
    const TTextEdit& LastEdit() const { return fLastEdit; }
    // Where the edit's text goes and what the caret shows (the margins and the alignment applied).
    TRect EditRect() const;
    // Tells the parent that the user changed the text (WM_COMMAND with EN_CHANGE).
    void NotifyChange();
    // Moves the window caret to the caret position when this edit owns it.
    virtual void PlaceCaret();
    // The character position nearest to a client x coordinate.
    Integer CharFromX(Integer x);

private:
    bool fReadOnly = false;
    Integer fMaxLength = 0;
    Char fPasswordChar = 0;
    TAlignment fAlignment = taLeftJustify;
    bool fAutoSelect = true;
    String fTextHint;
    TEditCharCase fCharCase = ecNormal;
    TImeMode fImeMode = imDontCare;
    TImeName fImeName;
    bool fOEMConvert = false;
    bool fHideSelection = true;
    String InCharCase(const String& v) const;
    Integer fSelStart = 0;
    Integer fSelLength = 0;
    Integer fAnchor = 0;
    bool fModified = false;
    bool fCanUndo = false;
    // Undo puts fUndoRemoved back in place of the fUndoInserted characters at fUndoAt, while the text is still the
    // version fUndoVersion that change made.
    String fUndoRemoved;
    Integer fUndoAt = 0, fUndoInserted = 0;
    unsigned fUndoVersion = 0;
    Integer fUndoSelStart = 0;
    TTextEdit fLastEdit;
    Integer fLeftMargin = 0;
    Integer fRightMargin = 0;
    TRect fFormatRect;
    TFormBorderStyle fBorderStyle = bsSingle;
    TBevelKind fBevelKind = bkNone;
    TBevelCut fBevelInner = bvRaised;
    TBevelCut fBevelOuter = bvLowered;
    Integer fBevelWidth = 1;
    TBevelEdges fBevelEdges{beLeft, beTop, beRight, beBottom};
    // The text before the caret as last measured (its length, in which version of the text), its width and font:
    // the next key measures only what follows.
    Integer CaretTextWidth();
    size_t fCaretPrefixLength = 0;
    unsigned fCaretVersion = 0;
    double fCaretPrefixWidth = 0;
    std::unique_ptr<TFont> fCaretFont;
};

// Publishes its text, which a memo (whose text is its lines) does not.
class TEdit : public TCustomEdit {
    QX_CLASS(TEdit, TCustomEdit)
    QX_PUBLISHED
public:
    using TCustomEdit::TCustomEdit;
};

// An owner-drawn button (window style BS_OWNERDRAW) leaves its face to the control: painting sends it
// CN_DRAWITEM (CN_BASE + WM_DRAWITEM) with the item to draw in LParam; unanswered, the plain face is drawn.
constexpr Cardinal BS_OWNERDRAW = 0x0B, WM_DRAWITEM = 0x002B, CN_DRAWITEM = 0xBC00 + WM_DRAWITEM;
constexpr Cardinal ODT_BUTTON = 4, ODA_DRAWENTIRE = 1, ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_FOCUS = 0x10;
struct DRAWITEMSTRUCT {
    Cardinal CtlType = ODT_BUTTON, CtlID = 0, itemID = 0, itemAction = ODA_DRAWENTIRE, itemState = 0;
    HWND hwndItem = 0;
    HDC hDC = nullptr;
    TRect rcItem;
};

// A push button: a click sets its modal result on the form; Enter clicks the default button, Escape the
// cancel button. Published: Default, Cancel, ModalResult and TWinControl's.
// A push button, a command link (caption with a note below, CommandLinkHint) or a split button (a part at the
// right that drops DropDownMenu down).
enum TButtonStyle : uint8_t { bsPushButton, bsCommandLink, bsSplitButton };
QX_DECLARE_ENUM_TYPEINFO(TButtonStyle)

class TButton : public TWinControl {
    QX_CLASS(TButton, TWinControl)
    QX_PUBLISHED
public:
    explicit TButton(TComponent* owner = nullptr);
    bool Default() const { return fDefault; }
    void SetDefault(bool v);
    bool Cancel() const { return fCancel; }
    void SetCancel(bool v) { fCancel = v; }
    Integer ModalResult() const { return fModalResult; }
    void SetModalResult(Integer v) { fModalResult = v; }
    // The menu a split button drops down (not owned).
    TComponent* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(TComponent* v);
    // Whether the caption breaks into lines; read by the style hooks that draw the caption.
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v) { fWordWrap = v; }
    TButtonStyle Style() const { return fStyle; }
    void SetStyle(TButtonStyle v);
    const String& CommandLinkHint() const { return fCommandLinkHint; }
    void SetCommandLinkHint(const String& v);
    // Kept for the form files: Linux has no elevation shield to show on the button.
    bool ElevationRequired() const { return fElevationRequired; }
    void SetElevationRequired(bool v) { fElevationRequired = v; }
    // The split part was pressed (before DropDownMenu drops down).
    TNotifyEvent OnDropDownClick;
    void Click() override;
    TTextRole TextRole() const override { return TTextRole::trButton; }
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Notification(TComponent* component, TOperation operation) override;
    void PaintWindow(HDC dc) override;
    void PaintPlainFace(HDC dc);
    void KeyDown(Word& key, TShiftState shift) override;
    bool WantsKey(Word key) const override;

private:
    bool fDefault = false;
    bool fCancel = false;
    Integer fModalResult = 0;
    TComponent* fDropDownMenu = nullptr;
    bool fWordWrap = false;
    bool fPressed = false;
    TButtonStyle fStyle = bsPushButton;
    String fCommandLinkHint;
    bool fElevationRequired = false;
};

// The unstyled face of a check box or radio button (AKind DFCS_BUTTONCHECK or DFCS_BUTTONRADIO): the box at
// the left, centred, and the caption beside it.
void PaintCheckControl(TWinControl* AControl, HDC dc, Cardinal AKind, bool AChecked);

// The check state of a button's window.
constexpr Cardinal BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1;

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
QX_DECLARE_ENUM_TYPEINFO(TCheckBoxState)

// A check box: a click (the mouse, the space key, Click) toggles the state; every change of the state, also
// one made in code, fires the click notification (OnClick), as the platform's check box does.
// Published: State, Checked, AllowGrayed, Caption and TWinControl's.
class TCustomCheckBox : public TWinControl {
    QX_CLASS(TCustomCheckBox, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomCheckBox(TComponent* owner = nullptr);
    TCheckBoxState State() const { return fState; }
    void SetState(TCheckBoxState v);
    bool Checked() const { return fState == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return fAllowGrayed; }
    void SetAllowGrayed(bool v) { fAllowGrayed = v; }
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    // The user's click: toggles.
    void Click() override { Toggle(); }
    TTextRole TextRole() const override { return TTextRole::trCheck; }
    Integer TextRoleValue() const override { return Checked() ? 1 : 0; }
    void Dispatch(TMessage& message) override;

protected:
    // Unchecked goes to grayed (when allowed) or checked, checked to unchecked, grayed to checked.
    virtual void Toggle();
    // The state changed: the platform's click notification (OnClick).
    virtual void StateClick() { TWinControl::Click(); }
    void PaintWindow(HDC dc) override;
    void KeyDown(Word& key, TShiftState shift) override;

private:
    TCheckBoxState fState = cbUnchecked;
    bool fAllowGrayed = false;
    TAlignment fAlignment = taRightJustify;
    bool fWordWrap = false;
};

class TCheckBox : public TCustomCheckBox {
    QX_CLASS(TCheckBox, TCustomCheckBox)
public:
    using TCustomCheckBox::TCustomCheckBox;
};

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
QX_DECLARE_ENUM_TYPEINFO(TListBoxStyle)
enum TOwnerDrawStateItem : uint8_t { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
constexpr Cardinal LBS_OWNERDRAWFIXED = 0x10;
// LB_SELECTSTRING: WParam the index to search after (-1 or 65535: the whole list), LParam the prefix (const
// Char*); selects the first line that starts with it, case-insensitively, and answers its index or LB_ERR.
constexpr Cardinal LB_SELECTSTRING = 0x018C;
constexpr LRESULT LB_ERR = -1;

// A list of lines, one of them selected (ItemIndex, -1 for none). Each line is drawn by DrawItem on the
// canvas, whose brush and font the list sets for the line's state first (the highlight for the selected one).
// Published: Style, ItemHeight, ItemIndex and TWinControl's.
class TCustomListBox : public TWinControl {
    QX_CLASS(TCustomListBox, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomListBox(TComponent* owner = nullptr);
    ~TCustomListBox() override;
    TStrings* Items() const { return fItems.get(); }
    Integer ItemIndex() const { return fItemIndex; }
    void SetItemIndex(Integer v);
    TListBoxStyle Style() const { return fStyle; }
    void SetStyle(TListBoxStyle v);
    // The font's line height for lbStandard, else the set height.
    Integer ItemHeight() const;
    void SetItemHeight(Integer v);
    // The item under a client point, -1 when none.
    Integer ItemAtPos(const TPoint& p) const;
    // Integral height (the default): the owner sizes the list to whole lines.
    bool IntegralHeight() const { return fIntegralHeight; }
    void SetIntegralHeight(bool v);
    // Several lines selected at once: a click selects one line, Ctrl+click toggles a line. The marks belong to
    // the window, as a system list box keeps them, and go with it when it is destroyed.
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool v);
    bool Selected(Integer index) const;
    void SetSelected(Integer index, bool v);
    Integer SelCount() const;
    TCanvas* Canvas() const { return fCanvas.get(); }
    void Dispatch(TMessage& message) override;
    TNotifyEvent OnChange;
    TTextRole TextRole() const override { return TTextRole::trList; }
    std::vector<String> TextRoleItems() const override;
    Integer TextRoleValue() const override { return fItemIndex; }
    void SetTextRoleValue(Integer v) override { SetItemIndex(v); }

protected:
    // Fills the rectangle with the canvas's brush and writes the line in its font.
    virtual void DrawItem(Integer index, TRect rect, TOwnerDrawState state);
    void PaintWindow(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void CreateParams(TCreateParams& params) override;
    void DestroyWnd() override;

private:
    std::unique_ptr<TStringList> fItems;
    std::unique_ptr<TCanvas> fCanvas;
    std::vector<bool> fSelected;
    bool fMultiSelect = false;
    Integer fItemIndex = -1;
    TListBoxStyle fStyle = lbStandard;
    Integer fItemHeight = 16;
    bool fIntegralHeight = true;
};

class TListBox : public TCustomListBox {
    QX_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};
