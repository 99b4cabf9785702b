// The platform's code editor: a buffer of lines with a caret and a selection in character coordinates,
// every change made through one replace step that the undo list records, fixed-width cells (tabs expanded to
// TabWidth), a gutter with line numbers, scrolling by the window's bars and the wheel, keystrokes turned into
// editor commands (ExecuteCommand is where descendants hook in), highlighters that cut a line into tokens with
// attributes, a search-and-replace engine, and plug-ins that see keys before the editor (the completion
// proposal of SynCompletionProposal.h is one).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StdCtrls.h"

class TCustomSynEdit;
class TCustomImageList;
class TSynScrollHint;
class TReader;
class TWriter;

// A position in the buffer: character (from 1) in its line (from 1). The caret may stand past a line's end.
struct TBufferCoord {
    Integer Char = 1;
    Integer Line = 1;
    bool operator==(const TBufferCoord& o) const { return Char == o.Char && Line == o.Line; }
    bool operator!=(const TBufferCoord& o) const { return !(*this == o); }
    bool operator<(const TBufferCoord& o) const { return Line < o.Line || (Line == o.Line && Char < o.Char); }
};
inline TBufferCoord BufferCoord(Integer AChar, Integer ALine) { return TBufferCoord{AChar, ALine}; }

// Editor commands. 501-1000 change the text.
using TSynEditorCommand = Word;
constexpr TSynEditorCommand ecNone = 0, ecLeft = 1, ecRight = 2, ecUp = 3, ecDown = 4, ecWordLeft = 5,
                            ecWordRight = 6, ecLineStart = 7, ecLineEnd = 8, ecPageUp = 9, ecPageDown = 10,
                            ecPageLeft = 11, ecPageRight = 12, ecPageTop = 13, ecPageBottom = 14, ecEditorTop = 15,
                            ecEditorBottom = 16, ecGotoXY = 17, ecSelection = 100, ecSelLeft = 101,
                            ecSelRight = 102, ecSelUp = 103, ecSelDown = 104, ecSelWordLeft = 105,
                            ecSelWordRight = 106, ecSelLineStart = 107, ecSelLineEnd = 108, ecSelPageUp = 109,
                            ecSelPageDown = 110, ecSelEditorTop = 115, ecSelEditorBottom = 116, ecSelectAll = 199,
                            ecScrollUp = 211, ecScrollDown = 212, ecDeleteLastChar = 501, ecDeleteChar = 502,
                            ecDeleteWord = 503, ecDeleteLastWord = 504, ecDeleteBOL = 505, ecDeleteEOL = 506,
                            ecDeleteLine = 507, ecClearAll = 508, ecLineBreak = 509, ecInsertLine = 510,
                            ecChar = 511, ecImeStr = 550, ecUndo = 601, ecRedo = 602, ecCut = 603, ecCopy = 604,
                            ecPaste = 605, ecInsertMode = 221, ecOverwriteMode = 222, ecToggleMode = 223,
                            ecTab = 612, ecShiftTab = 613, ecString = 630, ecUserFirst = 1001;
// Bookmarks are no editing commands: going to marker n is ecGotoMarker0 + n, setting (toggling) it
// ecSetMarker0 + n. The context help asks for the word at the caret.
constexpr TSynEditorCommand ecGotoMarker0 = 301, ecGotoMarker9 = 310, ecSetMarker0 = 351, ecSetMarker9 = 360,
                            ecContextHelp = 490;

enum TSynEditorOption : uint8_t {
    eoAutoIndent, eoGroupUndo, eoScrollPastEol, eoTabsToSpaces, eoKeepCaretX, eoNoCaret,
    eoDropFiles, // files dropped from another program reach OnDropFiles
    // the rest of the usual editor's set, in the order its form files name them
    eoAltSetsColumnMode,      // an Alt+drag selects a column
    eoAutoSizeMaxScrollWidth, // MaxScrollWidth grows to the widest line
    eoDisableScrollArrows,    // accepted; the bars keep their arrows
    eoDragDropEditing,        // the selection dragged with the mouse moves (Ctrl copies)
    eoEnhanceHomeKey,         // Home goes to the first non-blank first, then to the line's start
    eoEnhanceEndKey,          // End goes past the last non-blank first, then to the line's end
    eoHalfPageScroll,         // page keys move by half a window
    eoHideShowScrollbars,     // bars only while there is something to scroll
    eoNoSelection,            // nothing is selected, by keys or mouse
    eoRightMouseMovesCursor,  // a right click outside the selection moves the caret
    eoScrollByOneLess,        // page keys keep one line of the old page in sight
    eoScrollHintFollows,      // the scroll hint follows the thumb
    eoScrollPastEof,          // the last line may scroll up to the window's top
    eoShowScrollHint,         // a hint shows the top line while the thumb is dragged
    eoShowSpecialChars,       // blanks, tabs and line ends painted as marks
    eoSmartTabDelete,         // Backspace in the indent goes back to the indent of a line above
    eoSmartTabs,              // Tab goes to the start of the next word of the line above
    eoSpecialLineDefaultFg,   // special lines keep the highlighter's text colours
    eoTabIndent,              // Tab and Shift+Tab indent and unindent the selected lines
    eoTrimTrailingSpaces      // a line break leaves no blanks at the end of the line
};
QX_DECLARE_ENUM_TYPEINFO(TSynEditorOption)
using TSynEditorOptions = TSet<TSynEditorOption>;

// The caret's shape: a line before the character, a line under it, its lower half, the whole cell.
enum TSynEditCaretType : uint8_t { ctVerticalLine, ctHorizontalLine, ctHalfBlock, ctBlock };
QX_DECLARE_ENUM_TYPEINFO(TSynEditCaretType)

// How the block between anchor and caret is taken: characters, whole lines, or the rectangle between their
// columns.
enum TSynSelectionMode : uint8_t { smNormal, smLine, smColumn };
QX_DECLARE_ENUM_TYPEINFO(TSynSelectionMode)

// What the scroll hint shows: the top line, or the top and the bottom line.
enum TScrollHintFormat : uint8_t { shfTopLineOnly, shfTopToBottom };
QX_DECLARE_ENUM_TYPEINFO(TScrollHintFormat)

enum TSynSearchOption : uint8_t {
    ssoMatchCase, ssoWholeWord, ssoBackwards, ssoEntireScope, ssoSelectedOnly, ssoReplace, ssoReplaceAll
};
using TSynSearchOptions = TSet<TSynSearchOption>;

enum TSynStatusChange : uint8_t { scCaretX, scCaretY, scLeftChar, scTopLine, scInsertMode, scModified, scSelection };
using TSynStatusChanges = TSet<TSynStatusChange>;

enum TTransientType : uint8_t { ttBefore, ttAfter };

// ---- Highlighters ----------------------------------------------------------------------------------------------

// How a kind of token is drawn. clNone leaves the editor's colour.
class TSynHighlighterAttributes : public TPersistent {
    QX_CLASS(TSynHighlighterAttributes, TPersistent)
public:
    explicit TSynHighlighterAttributes(const String& AName) : fName(AName) {}
    const String& Name() const { return fName; }
    TColor Foreground = clNone;
    TColor Background = clNone;
    TFontStyles Style;

private:
    String fName;
};

// Indexes of the attributes every highlighter names.
constexpr Integer SYN_ATTR_COMMENT = 0, SYN_ATTR_IDENTIFIER = 1, SYN_ATTR_KEYWORD = 2, SYN_ATTR_STRING = 3,
                  SYN_ATTR_WHITESPACE = 4, SYN_ATTR_SYMBOL = 5;

// Cuts one line at a time into tokens. A line's state at its start (an open comment...) is its range: the
// editor remembers the range of each line so that it can start anywhere.
class TSynCustomHighlighter : public TComponent {
    QX_CLASS(TSynCustomHighlighter, TComponent)
public:
    explicit TSynCustomHighlighter(TComponent* AOwner = nullptr);
    ~TSynCustomHighlighter() override;

    // Starts a line (0-based number) in the current range and finds its first token.
    virtual void SetLine(const String& ALine, Integer ALineNumber);
    virtual void Next() = 0;
    bool GetEol() const { return fTokenPos >= Integer(fLine.size()); }
    String GetToken() const { return fLine.substr(size_t(fTokenPos), size_t(fRun - fTokenPos)); }
    // 0-based start of the token in its line.
    Integer GetTokenPos() const { return fTokenPos; }
    virtual TSynHighlighterAttributes* GetTokenAttribute() const = 0;
    virtual Integer GetTokenKind() const { return 0; }
    virtual TSynHighlighterAttributes* GetDefaultAttribute(Integer AIndex) const = 0;
    TSynHighlighterAttributes* SymbolAttribute() const { return GetDefaultAttribute(SYN_ATTR_SYMBOL); }
    virtual Integer GetRange() const { return 0; }
    virtual void SetRange(Integer) {}
    virtual void ResetRange() {}
    virtual bool IsIdentChar(Char AChar) const;
    // Editors that show this highlighter repaint when its attributes change.
    void AttributesChanged();
    void HookEditor(TCustomSynEdit* AEditor);
    void UnhookEditor(TCustomSynEdit* AEditor);

protected:
    String fLine;
    Integer fRun = 0;
    Integer fTokenPos = 0;

private:
    std::vector<TCustomSynEdit*> fEditors;
};

// ---- Search engine ---------------------------------------------------------------------------------------------

// Finds every occurrence of a pattern in one line at a time: case and whole words as the options say.
class TSynEditSearch : public TComponent {
    QX_CLASS(TSynEditSearch, TComponent)
public:
    using TComponent::TComponent;
    String Pattern() const { return fPattern; }
    void SetPattern(const String& Value) { fPattern = Value; }
    void SetOptions(TSynSearchOptions AOptions) { fOptions = AOptions; }
    // Finds in a text; the count of results. Results are 1-based positions.
    Integer FindAll(const String& ANewText);
    Integer ResultCount() const { return Integer(fResults.size()); }
    // Raises EListError for an index of no result.
    Integer Results(Integer AIndex) const;
    Integer Lengths(Integer) const { return Integer(fPattern.size()); }
    // The replacement of a found text (the pattern's replacement is literal).
    String Replace(const String&, const String& AReplacement) const { return AReplacement; }

private:
    String fPattern;
    TSynSearchOptions fOptions;
    std::vector<Integer> fResults;
};

// ---- Keystrokes ------------------------------------------------------------------------------------------------

// The name of a command as form files write it ("ecUp"); an unnamed one as its number. False for a name
// that is neither.
String EditorCommandToIdent(TSynEditorCommand ACommand);
bool IdentToEditorCommand(const String& AIdent, TSynEditorCommand& ACommand);

// A key (Key and Shift, together ShortCut) and its command; with ShortCut2 the command takes that second key
// right after the first.
struct TSynEditKeyStroke {
    Word Key = 0;
    TShiftState Shift = 0;
    TSynEditorCommand Command = ecNone;
    Word ShortCut2 = 0;
    // A command this editor does not know, kept by name so that a form file keeps it.
    String CommandName;
    Word ShortCut() const;
    void SetShortCut(Word Value);
    bool operator==(const TSynEditKeyStroke& o) const {
        return Key == o.Key && Shift == o.Shift && Command == o.Command && ShortCut2 == o.ShortCut2 &&
               CommandName == o.CommandName;
    }
};

// The table of keys and their commands (Keystrokes in form files: items of Command, ShortCut, ShortCut2).
class TSynEditKeyStrokes : public TPersistent {
    QX_CLASS(TSynEditKeyStrokes, TPersistent)
public:
    TSynEditKeyStrokes() { ResetDefaults(); }
    void ResetDefaults();
    void Clear() { fItems.clear(); }
    void Add(TSynEditorCommand ACommand, Word AKey, TShiftState AShift);
    void Add(const TSynEditKeyStroke& AItem) { fItems.push_back(AItem); }
    // ecNone when the key has no command.
    TSynEditorCommand FindKeyCode(Word AKey, TShiftState AShift) const;
    // The command of a two-key chord; ecNone when there is none.
    TSynEditorCommand FindKeyCode2(Word AKey1, TShiftState AShift1, Word AKey2, TShiftState AShift2) const;
    // Whether a key begins a two-key chord.
    bool StartsChord(Word AKey, TShiftState AShift) const;
    Integer Count() const { return Integer(fItems.size()); }
    // Raises EListError for an index of no key stroke.
    const TSynEditKeyStroke& Items(Integer AIndex) const;
    bool IsDefault() const;
    void ReadCollection(TReader& R);
    void WriteCollection(TWriter& W) const;

private:
    std::vector<TSynEditKeyStroke> fItems;
};

// ---- Gutter ----------------------------------------------------------------------------------------------------

class TSynGutter : public TPersistent {
    QX_CLASS(TSynGutter, TPersistent)
    QX_PUBLISHED
public:
    explicit TSynGutter(TCustomSynEdit* AEditor) : fEditor(AEditor) {}
    bool Visible() const { return fVisible; }
    void SetVisible(bool Value);
    bool ShowLineNumbers() const { return fShowLineNumbers; }
    void SetShowLineNumbers(bool Value);
    TColor Color() const { return fColor; }
    void SetColor(TColor Value);
    // The width as set; with line numbers the gutter grows to hold the widest number.
    Integer Width() const { return fWidth; }
    void SetWidth(Integer Value);
    Integer DigitCount() const { return fDigitCount; }
    void SetDigitCount(Integer Value);
    bool LeadingZeros() const { return fLeadingZeros; }
    void SetLeadingZeros(bool Value);
    bool ZeroStart() const { return fZeroStart; }
    void SetZeroStart(bool Value);
    Integer LeftOffset() const { return fLeftOffset; }
    void SetLeftOffset(Integer Value);
    Integer RightOffset() const { return fRightOffset; }
    void SetRightOffset(Integer Value);
    // The text of a line number (1-based line).
    String FormatLineNumber(Integer ALine) const;
    // The width it takes in the editor now (0 when hidden).
    Integer RealGutterWidth(Integer ACharWidth, Integer ALineCount) const;

private:
    void Changed();
    TCustomSynEdit* fEditor;
    bool fVisible = true;
    bool fShowLineNumbers = false;
    TColor fColor = clBtnFace;
    Integer fWidth = 30;
    Integer fDigitCount = 4;
    bool fLeadingZeros = false;
    bool fZeroStart = false;
    Integer fLeftOffset = 16;
    Integer fRightOffset = 2;
};

// ---- Selection colours ------------------------------------------------------------------------------------------

class TSynSelectedColor : public TPersistent {
    QX_CLASS(TSynSelectedColor, TPersistent)
    QX_PUBLISHED
public:
    explicit TSynSelectedColor(TCustomSynEdit* AEditor) : fEditor(AEditor) {}
    TColor Background() const { return fBackground; }
    void SetBackground(TColor Value);
    TColor Foreground() const { return fForeground; }
    void SetForeground(TColor Value);

private:
    TCustomSynEdit* fEditor;
    TColor fBackground = clHighlight;
    TColor fForeground = clHighlightText;
};

// ---- Word wrap glyph ---------------------------------------------------------------------------------------------

// The mark painted after a wrapped row: a bitmap (MaskColor its see-through colour), or without one a small
// bent arrow in the text's colour.
class TSynGlyph : public TPersistent {
    QX_CLASS(TSynGlyph, TPersistent)
    QX_PUBLISHED
public:
    explicit TSynGlyph(TCustomSynEdit* AEditor);
    ~TSynGlyph() override;
    TBitmap* Glyph() const { return fGlyph.get(); }
    void SetGlyph(TBitmap* Value);
    bool IsGlyphStored() const;
    TColor MaskColor() const { return fMaskColor; }
    void SetMaskColor(TColor Value);
    bool Visible() const { return fVisible; }
    void SetVisible(bool Value);
    // The width it takes, and its painting in a row of the given height.
    Integer Width(Integer ACharWidth) const;
    void Draw(TCanvas* ACanvas, Integer X, Integer Y, Integer ARowHeight, Integer ACharWidth, TColor AColor) const;

private:
    void Changed();
    TCustomSynEdit* fEditor;
    std::unique_ptr<TBitmap> fGlyph;
    TColor fMaskColor = clNone;
    bool fVisible = true;
};

// ---- Bookmark options ----------------------------------------------------------------------------------------

// How bookmarks are reached and shown: the keys on or off, the tags (or the images of an image list, by the
// bookmark's number) in the gutter at LeftMargin, one Xoffset apart when a line has several.
class TSynBookMarkOpt : public TPersistent {
    QX_CLASS(TSynBookMarkOpt, TPersistent)
    QX_PUBLISHED
public:
    explicit TSynBookMarkOpt(TCustomSynEdit* AEditor) : fEditor(AEditor) {}
    TCustomImageList* BookmarkImages() const { return fBookmarkImages; }
    void SetBookmarkImages(TCustomImageList* Value);
    // Bookmarks painted before the gutter's OnGutterPaint (else after it).
    bool DrawBookmarksFirst() const { return fDrawBookmarksFirst; }
    void SetDrawBookmarksFirst(bool Value);
    bool EnableKeys() const { return fEnableKeys; }
    void SetEnableKeys(bool Value) { fEnableKeys = Value; }
    bool GlyphsVisible() const { return fGlyphsVisible; }
    void SetGlyphsVisible(bool Value);
    Integer LeftMargin() const { return fLeftMargin; }
    void SetLeftMargin(Integer Value);
    Integer Xoffset() const { return fXoffset; }
    void SetXoffset(Integer Value);

private:
    friend class TCustomSynEdit;
    void Changed();
    TCustomSynEdit* fEditor;
    TCustomImageList* fBookmarkImages = nullptr;
    bool fDrawBookmarksFirst = true;
    bool fEnableKeys = true;
    bool fGlyphsVisible = true;
    Integer fLeftMargin = 2;
    Integer fXoffset = 12;
};

// ---- Plug-ins --------------------------------------------------------------------------------------------------

// Sees the editor's keys before the editor does; a key set to 0 goes no further.
class TSynEditPlugin {
public:
    virtual ~TSynEditPlugin() = default;
    virtual void EditorKeyDown(Word&, TShiftState) {}
    virtual void EditorKeyPress(Char&) {}
    virtual void EditorCommandProcessed(TSynEditorCommand, Char) {}
    virtual void EditorDestroyed() {}
};

// ---- The editor ------------------------------------------------------------------------------------------------

// One step of the undo list: lines [First, First+NewCount) replaced OldLines, and where the caret and the
// selection stood before and after.
struct TSynUndoItem {
    Integer First = 0;
    std::vector<String> OldLines;
    Integer NewCount = 0;
    TBufferCoord CaretBefore, CaretAfter;
    TBufferCoord BlockBeginBefore, BlockEndBefore;
    bool Typing = false;
    bool ModifiedBefore = false;
};

using TSynProcessCommandEvent = TMethodEvent<TObject*, TSynEditorCommand&, Char&, void*>;
using TStatusChangeEvent = TMethodEvent<TObject*, TSynStatusChanges>;
using TPaintTransient = TMethodEvent<TObject*, TCanvas*, TTransientType>;
using TGutterGetTextEvent = TMethodEvent<TObject*, Integer, String&>;
using TGutterClickEvent = TMethodEvent<TObject*, TMouseButton, Integer, Integer, Integer>;
using TSpecialLineColorsEvent = TMethodEvent<TObject*, Integer, bool&, TColor&, TColor&>;
using TReplaceTextEvent = TMethodEvent<TObject*, const String&, const String&, Integer, Integer, Integer&>;
using TPaintEvent = TMethodEvent<TObject*, TCanvas*>;
// Each line shown in the gutter after it was painted: the line, the left and top of its row.
using TGutterPaintEvent = TMethodEvent<TObject*, Integer, Integer, Integer>;

// A mark of a line: a bookmark 0-9 (BookmarkNumber) at a character of its line.
class TSynEditMark {
public:
    Integer Line = 1;
    Integer Char = 1;
    Integer BookmarkNumber = -1;
    Integer ImageIndex = -1;
    bool Visible = true;
    bool IsBookmark() const { return BookmarkNumber >= 0; }
};
constexpr Integer cSynBookmarkCount = 10;

// A bookmark about to be set (the handler may change it, or refuse it by setting it to nullptr) or cleared.
using TPlaceMarkEvent = TMethodEvent<TObject*, TSynEditMark*&>;
// The context help's word: the word at the caret, empty between words.
using TContextHelpEvent = TMethodEvent<TObject*, const String&>;
// The cursor the editor chose over its text, and the line and character under the mouse.
using TMouseCursorEvent = TMethodEvent<TObject*, const TBufferCoord&, Integer&>;
// Files dropped from another program at a client point.
using TDropFilesEvent = TMethodEvent<TObject*, Integer, Integer, TStrings*>;

// The answers of OnReplaceText.
constexpr Integer raCancel = 0, raSkip = 1, raReplace = 2, raReplaceAll = 3;

// The lines of an editor: any change made outside the editor's own commands tells the editor, which then
// forgets its undo list (its steps would no longer fit the text).
class TSynEditStringList : public TStringList {
    QX_CLASS(TSynEditStringList, TStringList)
public:
    explicit TSynEditStringList(TCustomSynEdit* AEditor) : fEditor(AEditor) {}
    // Lines inserted, deleted or cleared from outside move the editor's marks with them.
    void Delete(Integer index) override;
    void Clear() override;

protected:
    void InsertItem(Integer index, const String& s, TObject* obj) override;

private:
    TCustomSynEdit* fEditor;
};

class TCustomSynEdit : public TCustomControl {
    QX_CLASS(TCustomSynEdit, TCustomControl)
    QX_PUBLISHED
public:
    explicit TCustomSynEdit(TComponent* AOwner = nullptr);
    ~TCustomSynEdit() override;

    // ---- text
    TStrings* Lines() const { return fLines.get(); }
    void SetLines(TStrings* Value);
    // The lines joined by CR LF (no break after the last one).
    String Text() const;
    void SetText(const String& Value) override;
    Integer LineCount() const { return fLines->Count(); }
    // The line under the caret ("" past the last line).
    String LineText() const;
    void SetLineText(const String& Value);
    bool Modified() const { return fModified; }
    void SetModified(bool Value);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

    // ---- caret and selection
    TBufferCoord CaretXY() const { return fCaret; }
    void SetCaretXY(const TBufferCoord& Value);
    Integer CaretX() const { return fCaret.Char; }
    Integer CaretY() const { return fCaret.Line; }
    void SetCaretX(Integer Value) { SetCaretXY(BufferCoord(Value, fCaret.Line)); }
    void SetCaretY(Integer Value) { SetCaretXY(BufferCoord(fCaret.Char, Value)); }
    // Moves the caret and the block's end; the block begins where the anchor stays.
    void SetCaretAndSelection(const TBufferCoord& ACaret, const TBufferCoord& ABegin, const TBufferCoord& AEnd);
    TBufferCoord BlockBegin() const;
    TBufferCoord BlockEnd() const;
    void SetBlockBegin(const TBufferCoord& Value);
    void SetBlockEnd(const TBufferCoord& Value);
    bool SelAvail() const { return fBlockBegin != fBlockEnd; }
    // The mode set (published) and the one the block is taken in now (an Alt+drag with eoAltSetsColumnMode
    // makes it smColumn until the next selection).
    TSynSelectionMode SelectionMode() const { return fSelectionMode; }
    void SetSelectionMode(TSynSelectionMode Value);
    TSynSelectionMode ActiveSelectionMode() const { return fActiveSelectionMode; }
    void SetActiveSelectionMode(TSynSelectionMode Value);
    String SelText() const;
    void SetSelText(const String& Value);
    // 0-based offsets in Text (line breaks count as CR LF).
    Integer SelStart() const;
    void SetSelStart(Integer Value);
    Integer SelEnd() const;
    void SetSelEnd(Integer Value);
    Integer SelLength() const { return SelEnd() - SelStart(); }
    void SetSelLength(Integer Value) { SetSelEnd(SelStart() + Value); }
    void SelectAll();
    void ClearSelection();
    TBufferCoord CharIndexToRowCol(Integer AIndex) const;
    Integer RowColToCharIndex(const TBufferCoord& APos) const;

    // ---- words and brackets
    bool IsIdentChar(Char AChar) const;
    String GetWordAtRowCol(const TBufferCoord& APos) const;
    String WordAtCursor() const { return GetWordAtRowCol(fCaret); }
    TBufferCoord WordStartEx(const TBufferCoord& APos) const;
    TBufferCoord WordEndEx(const TBufferCoord& APos) const;
    TBufferCoord WordStart() const { return WordStartEx(fCaret); }
    TBufferCoord WordEnd() const { return WordEndEx(fCaret); }
    // The partner of the bracket at APos (outside strings and comments when there is a highlighter);
    // (0, 0) when there is none.
    TBufferCoord GetMatchingBracketEx(const TBufferCoord& APos) const;
    TBufferCoord GetMatchingBracket() const { return GetMatchingBracketEx(fCaret); }
    // The token at a position and its attribute; false outside any token or without a highlighter.
    bool GetHighlighterAttriAtRowCol(const TBufferCoord& APos, String& AToken,
                                     TSynHighlighterAttributes*& AAttri) const;

    // ---- commands
    // A command as a key gives it: OnProcessCommand (may change or cancel it), ExecuteCommand,
    // OnCommandProcessed and the plug-ins. ecImeStr and ecString take a const String* as Data.
    void CommandProcessor(TSynEditorCommand Command, Char AChar, void* Data);
    virtual void ExecuteCommand(TSynEditorCommand Command, Char AChar, void* Data);
    // Inserts text at the caret in place of the selection, as one undo step.
    void InsertText(const String& AText);
    bool CanUndo() const { return !fUndoList.empty(); }
    bool CanRedo() const { return !fRedoList.empty(); }
    void Undo();
    void Redo();
    void ClearUndo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    // Searches from the caret (or the whole text with ssoEntireScope); replaces as the options say. The
    // count of texts found (and replaced); the last one found stays selected.
    Integer SearchReplace(const String& ASearch, const String& AReplace, TSynSearchOptions AOptions);

    // ---- view
    Integer TopLine() const { return fTopLine; }
    void SetTopLine(Integer Value);
    Integer LeftChar() const { return fLeftChar; }
    void SetLeftChar(Integer Value);
    Integer LinesInWindow() const;
    Integer CharsInWindow() const;
    Integer CharWidth() const;
    Integer LineHeight() const;
    Integer GutterWidth() const;
    // The client pixel of the top-left corner of a buffer position's cell.
    TPoint RowColumnToPixels(const TBufferCoord& APos) const;
    TBufferCoord PixelsToRowColumn(Integer X, Integer Y) const;
    // The cell column (from 1) of a character, tabs expanded, and back.
    Integer CharToColumn(Integer ALine, Integer AChar) const;
    Integer ColumnToChar(Integer ALine, Integer AColumn) const;
    void EnsureCursorPosVisible();
    TSynGutter* Gutter() const { return fGutter.get(); }
    TSynBookMarkOpt* BookMarkOptions() const { return fBookMarkOptions.get(); }
    TSynSelectedColor* SelectedColor() const { return fSelectedColor.get(); }
    TSynGlyph* WordWrapGlyph() const { return fWordWrapGlyph.get(); }
    // The caret's shape in insert and in overwrite mode.
    TSynEditCaretType InsertCaret() const { return fInsertCaret; }
    void SetInsertCaret(TSynEditCaretType Value);
    TSynEditCaretType OverwriteCaret() const { return fOverwriteCaret; }
    void SetOverwriteCaret(TSynEditCaretType Value);
    TSynCustomHighlighter* Highlighter() const { return fHighlighter; }
    void SetHighlighter(TSynCustomHighlighter* Value);
    TSynEditSearch* SearchEngine() const { return fSearchEngine; }
    void SetSearchEngine(TSynEditSearch* Value);
    TSynEditKeyStrokes* Keystrokes() const { return fKeystrokes.get(); }
    void SetKeystrokes(TSynEditKeyStrokes* Value);
    void DefineProperties(TFiler* Filer) override;
    TSynEditorOptions Options() const { return fOptions; }
    void SetOptions(TSynEditorOptions Value);
    bool ReadOnly() const { return fReadOnly; }
    virtual void SetReadOnly(bool Value) { fReadOnly = Value; }
    bool InsertMode() const { return fInsertMode; }
    void SetInsertMode(bool Value);
    // The horizontal scroll range in characters (a longer line widens it); with eoAutoSizeMaxScrollWidth it
    // grows to the widest line as the text does. The caret goes no further past a line's end.
    Integer MaxScrollWidth() const { return fMaxScrollWidth; }
    void SetMaxScrollWidth(Integer Value);
    // The hint shown while the vertical thumb is dragged (eoShowScrollHint): its colour and what it says.
    TColor ScrollHintColor() const { return fScrollHintColor; }
    void SetScrollHintColor(TColor Value);
    TScrollHintFormat ScrollHintFormat() const { return fScrollHintFormat; }
    void SetScrollHintFormat(TScrollHintFormat Value) { fScrollHintFormat = Value; }
    // The hint's window while it is shown (else nullptr), and its text for a top row.
    TCustomControl* ScrollHintWindow() const;
    String ScrollHintText(Integer ATopRow) const;
    Integer TabWidth() const { return fTabWidth; }
    void SetTabWidth(Integer Value);
    Integer MaxUndo() const { return fMaxUndo; }
    void SetMaxUndo(Integer Value);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    bool WantTabs() const { return fWantTabs; }
    void SetWantTabs(bool Value) { fWantTabs = Value; }
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool Value) { fWantReturns = Value; }
    TColor ActiveLineColor() const { return fActiveLineColor; }
    void SetActiveLineColor(TColor Value);
    Integer RightEdge() const { return fRightEdge; }
    void SetRightEdge(Integer Value);
    TColor RightEdgeColor() const { return fRightEdgeColor; }
    void SetRightEdgeColor(TColor Value);
    Integer ExtraLineSpacing() const { return fExtraLineSpacing; }
    void SetExtraLineSpacing(Integer Value);
    bool HideSelection() const { return fHideSelection; }
    void SetHideSelection(bool Value);
    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // With word wrap a line takes as many display rows as the window's width needs (broken after the last
    // blank that fits); TopLine then counts rows, and there is no horizontal scrolling.
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool Value);
    // Display rows (1-based): the lines themselves without word wrap.
    Integer RowCount() const;
    Integer RowOf(const TBufferCoord& APos) const;

    // ---- bookmarks 0-9: at most one mark each, moving with its line
    void SetBookMark(Integer ABookMark, Integer X, Integer Y);
    // False when OnClearBookmark freed the editor.
    bool ClearBookMark(Integer ABookMark);
    // False (X and Y untouched) when the bookmark is not set.
    bool GetBookMark(Integer ABookMark, Integer& X, Integer& Y) const;
    void GotoBookMark(Integer ABookMark);
    bool IsBookmark(Integer ABookMark) const;
    TSynEditMark* BookMark(Integer ABookMark) const;

    void AddPlugin(TSynEditPlugin* APlugin);
    void RemovePlugin(TSynEditPlugin* APlugin);
    // The highlighter's attributes changed: repaint.
    void HighlighterAttrChanged();

    TNotifyEvent OnChange;
    TStatusChangeEvent OnStatusChange;
    TSynProcessCommandEvent OnProcessCommand;
    TSynProcessCommandEvent OnProcessUserCommand;
    TSynProcessCommandEvent OnCommandProcessed;
    TPaintTransient OnPaintTransient;
    TGutterGetTextEvent OnGutterGetText;
    TGutterClickEvent OnGutterClick;
    TSpecialLineColorsEvent OnSpecialLineColors;
    TReplaceTextEvent OnReplaceText;
    TNotifyEvent OnScroll;
    TPaintEvent OnPaint;
    TGutterPaintEvent OnGutterPaint;
    TPlaceMarkEvent OnPlaceBookmark;
    TPlaceMarkEvent OnClearBookmark;
    TContextHelpEvent OnContextHelp;
    TMouseCursorEvent OnMouseCursor;
    TDropFilesEvent OnDropFiles;

    void Dispatch(TMessage& message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // With eoDragDropEditing the selected text is dragged: dropped in an editor that takes it, it moves there
    // (with Ctrl, or out of a read-only editor, a copy goes).
    void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
    void DragDrop(TObject* Source, Integer X, Integer Y) override;
    // Whether the editor's selected text is being dragged.
    bool DraggingText() const { return fTextDrag; }

protected:
    void DoEndDrag(TObject* Target, Integer X, Integer Y) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Paint() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void Resize() override;
    bool WantsKey(Word Key) const override;
    // After a change of the buffer (once per command or update bracket); calls DoChange.
    virtual void LinesChanged();
    // The OnChange point.
    virtual void DoChange();
    // Around the caret's drawing: descendants paint bracket partners and the like here.
    virtual void DoOnPaintTransient(TTransientType AType);
    void DoOnStatusChange(TSynStatusChanges AChanges);
    // The canvas of the paint under way (nullptr outside painting).
    TCanvas* PaintCanvas() const { return fPaintCanvas; }

private:
    friend class TSynEditStringList;
    friend class TSynGutter;
    friend class TSynBookMarkOpt;
    void ExternalLinesChange(TObject*);
    // Marks on lines [AFirst, AFirst+ACount) (0-based) that become ANew: a line found again at either end
    // keeps its mark, the rest go with their lines; marks below move by the change of the count.
    void MoveMarks(Integer AFirst, Integer ACount, const std::vector<String>& ANew);
    // External line changes of the list: lines inserted or deleted at AIndex (0-based), or all cleared.
    void LinesInsertedAt(Integer AIndex, Integer ACount);
    void LinesDeletedAt(Integer AIndex, Integer ACount);
    // OnClearBookmark for the marks whose lines went, then they are freed; false when a handler freed the editor.
    bool FireDroppedMarks();
    void DoSetMarker(Integer ABookMark);
    void PaintBookmark(TCanvas* ACanvas, Integer ANumber, Integer AX, Integer AY);
    void PaintBookmarks(TCanvas* ACanvas, Integer ALine, Integer AY);
    void UpdateMouseCursor(TMessage& m);
    void DropFiles(TMessage& m);
    // The caret of the current mode made anew (when the editor has it); its offset in its cell.
    void RecreateCaret();
    Integer CaretOffsetY() const;
    String Line(Integer ALine) const; // 1-based, "" outside
    // The one change step: text between two positions replaced by AText (with CR LF, CR or LF breaks).
    // Returns the position after the inserted text.
    TBufferCoord ReplaceRange(TBufferCoord AFrom, TBufferCoord ATo, const String& AText, bool ATyping = false);
    // The same with the caret put after the text; false when a handler (a dropped bookmark's) freed the editor.
    bool ReplaceRangeToCaret(TBufferCoord AFrom, TBufferCoord ATo, const String& AText, bool ATyping = false);
    // Lines [AFirst, AFirst+ACount) become ANew, as one change of the list that the editor made itself.
    void SpliceLines(Integer AFirst, Integer ACount, const std::vector<String>& ANew);
    void PushUndo(TSynUndoItem&& AItem);
    void ApplyUndo(std::vector<TSynUndoItem>& AFrom, std::vector<TSynUndoItem>& ATo);
    TBufferCoord ClampToText(TBufferCoord APos) const;
    // The columns [first, last) a column block covers.
    void BlockColumns(Integer& AFirst, Integer& ALast) const;
    // Characters [AFrom, ATo) (0-based) of a line between two columns, clamped to the line.
    void ColumnSpan(Integer ALine, Integer AFirstCol, Integer ALastCol, Integer& AFrom, Integer& ATo) const;
    // The block replaced by a text in the active mode, as one undo step; the caret after the text.
    // False when a handler freed the editor.
    bool ReplaceBlock(const String& AText, bool ATyping);
    void MoveCaretTo(TBufferCoord APos, bool ASelect);
    // After the caret or the block moved: the caret scrolled into view, the window painted again, the move told.
    void CaretMoved();
    void UpdateScrollBars();
    // The widest line's columns, and the scroll range that holds it and MaxScrollWidth.
    Integer WidestColumns() const;
    Integer ScrollWidth() const { return std::max(fMaxScrollWidth, WidestColumns()); }
    void UpdateCaret();
    void StatusChanged(TSynStatusChanges AChanges);
    void InvalidateAll() { Invalidate(); }
    // The range of each line's start, computed up to ALine (0-based).
    Integer RangeAtLine(Integer ALine) const;
    void InvalidateRanges(Integer AFromLine) const;
    // One display row: characters [First, Last) of a line (1-based).
    struct TSynRow {
        Integer Line = 1;
        Integer First = 1;
        Integer Last = 1;
    };
    TSynRow RowAt(Integer ARow) const;
    const std::vector<TSynRow>& WrappedRows() const;
    // The column at a row's left edge.
    Integer RowOriginColumn(const TSynRow& ARow) const;
    void PaintLine(TCanvas* ACanvas, const TSynRow& ARow, Integer AY);
    void ScrollBy(Integer ADeltaLines);
    // The lines a page key moves.
    Integer PageLines() const;
    // Tab or Shift+Tab on the selected lines.
    void IndentSelection(bool AIndent);
    void DeleteWordAt(bool ABackwards);
    TBufferCoord NextWordPos(TBufferCoord APos) const;
    TBufferCoord PrevWordPos(TBufferCoord APos) const;

    std::unique_ptr<TSynEditStringList> fLines;
    std::unique_ptr<TSynGutter> fGutter;
    std::unique_ptr<TSynBookMarkOpt> fBookMarkOptions;
    std::unique_ptr<TSynSelectedColor> fSelectedColor;
    std::unique_ptr<TSynGlyph> fWordWrapGlyph;
    TSynEditCaretType fInsertCaret = ctVerticalLine;
    TSynEditCaretType fOverwriteCaret = ctBlock;
    std::unique_ptr<TSynEditKeyStrokes> fKeystrokes;
    TSynCustomHighlighter* fHighlighter = nullptr;
    TSynEditSearch* fSearchEngine = nullptr;
    std::unique_ptr<TSynEditSearch> fDefaultSearch;
    TBufferCoord fCaret;
    TBufferCoord fBlockBegin, fBlockEnd; // anchor and moving end, in the order they were made
    Integer fTopLine = 1;
    Integer fLeftChar = 1;
    Integer fGoalColumn = -1;
    std::vector<TSynUndoItem> fUndoList, fRedoList;
    bool fInternalChange = false;
    bool fInUndo = false;
    bool fLastWasTyping = false;
    Integer fUpdateCount = 0;
    bool fChangedInUpdate = false;
    // the text became modified during an update: told when the update ends, with the change, so that a
    // handler that frees the editor never runs inside an edit
    bool fModifiedInUpdate = false;
    bool fModified = false;
    bool fReadOnly = false;
    bool fInsertMode = true;
    bool fMouseSelecting = false;
    bool fTextDrag = false;
    TBufferCoord fTextDragFrom; // where the press that began it was
    // The drop of a dragged text from ASource at a buffer position.
    void DropText(TCustomSynEdit* ASource, TBufferCoord APos);
    // the first key of a two-key chord, waiting for the second
    Word fChordKey = 0;
    TShiftState fChordShift = 0;
    Integer fTabWidth = 8;
    Integer fMaxScrollWidth = 1024;
    TColor fScrollHintColor = clInfoBk;
    TScrollHintFormat fScrollHintFormat = shfTopLineOnly;
    TSynScrollHint* fScrollHint = nullptr; // owned as a component
    void ShowScrollHint(bool AShow);
    Integer fMaxUndo = 1024;
    TScrollStyle fScrollBars = ssBoth;
    bool fWantTabs = true;
    bool fWantReturns = true;
    bool fHideSelection = false;
    TFormBorderStyle fBorderStyle = bsSingle;
    TColor fActiveLineColor = clNone;
    Integer fRightEdge = 80;
    TColor fRightEdgeColor = clSilver;
    Integer fExtraLineSpacing = 0;
    TSynEditorOptions fOptions;
    TSynSelectionMode fSelectionMode = smNormal;
    TSynSelectionMode fActiveSelectionMode = smNormal;
    mutable std::vector<Integer> fRanges; // range at the start of each line known so far
    bool fWordWrap = false;
    uint64_t fTextVersion = 0;
    mutable std::vector<TSynRow> fRows;       // the wrapped rows, for the text version and width below
    mutable std::vector<Integer> fLineFirstRow; // index in fRows of each line's first row
    mutable uint64_t fRowsVersion = ~uint64_t(0);
    mutable Integer fRowsWidth = -1, fRowsTab = -1;
    // A plugin with the number it was added under: a plugin freed during a walk and a new one made at its
    // address are told apart by it.
    struct TPluginEntry {
        TSynEditPlugin* Plugin;
        uint64_t Serial;
    };
    std::vector<TPluginEntry> fPlugins;
    uint64_t fPluginSerial = 0;
    TCanvas* fPaintCanvas = nullptr;
    std::unique_ptr<TSynEditMark> fBookMarks[cSynBookmarkCount];
    std::vector<std::unique_ptr<TSynEditMark>> fDroppedMarks;
    // Each bookmark's settings counted: a mark set again may stand where a freed one stood in memory.
    uint64_t fBookMarkSets[cSynBookmarkCount] = {};
};

class TSynEdit : public TCustomSynEdit {
    QX_CLASS(TSynEdit, TCustomSynEdit)
public:
    using TCustomSynEdit::TCustomSynEdit;
};
