// The code editor's completion proposal: a small window under the caret that lists candidates (code mode)
// or shows the parameters of a call with the current one in bold (parameter mode). It is opened by its
// shortcut, or by a trigger character after its timer's delay, asks OnExecute for its items each time, and
// sees the editor's keys first while it is open. It never takes the focus from the editor.
#pragma once

#include <memory>

#include "platform/vcl/SynEdit.h"

class TTimer;
class TCustomForm;

enum SynCompletionType : uint8_t { ctCode, ctHint, ctParams };
QX_DECLARE_ENUM_TYPEINFO(SynCompletionType)

enum TSynCompletionOption : uint8_t {
    scoCaseSensitive, scoLimitToMatchedText, scoUseBuiltInTimer, scoEndCharCompletion, scoCompleteWithTab,
    scoCompleteWithEnter
};
using TSynCompletionOptions = TSet<TSynCompletionOption>;

class TSynBaseCompletionProposalForm;

// (Kind, Sender, CurrentInput, x, y, CanExecute)
using TCompletionExecute = TMethodEvent<SynCompletionType, TObject*, String&, Integer&, Integer&, bool&>;
// (Sender, Value, Shift, Index, EndToken): the text about to be inserted for a chosen item.
using TCodeCompletionEvent = TMethodEvent<TObject*, String&, TShiftState, Integer, Char>;

class TSynCompletionProposal : public TComponent, public TSynEditPlugin {
    QX_CLASS(TSynCompletionProposal, TComponent)
public:
    explicit TSynCompletionProposal(TComponent* AOwner = nullptr);
    ~TSynCompletionProposal() override;

    TCustomSynEdit* Editor() const { return fEditor; }
    void SetEditor(TCustomSynEdit* Value);
    TStrings* ItemList() const { return fItemList.get(); }
    // What is inserted for each item (the item itself when this list is shorter).
    TStrings* InsertList() const { return fInsertList.get(); }
    SynCompletionType DefaultType() const { return fDefaultType; }
    void SetDefaultType(SynCompletionType Value) { fDefaultType = Value; }
    TSynCompletionOptions Options() const { return fOptions; }
    void SetOptions(TSynCompletionOptions Value) { fOptions = Value; }
    const String& EndOfTokenChr() const { return fEndOfTokenChr; }
    void SetEndOfTokenChr(const String& Value) { fEndOfTokenChr = Value; }
    const String& TriggerChars() const { return fTriggerChars; }
    void SetTriggerChars(const String& Value) { fTriggerChars = Value; }
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut Value) { fShortCut = Value; }
    Integer TimerInterval() const { return fTimerInterval; }
    void SetTimerInterval(Integer Value) { fTimerInterval = Value; }
    // The proposal's window (made on first need).
    TSynBaseCompletionProposalForm* Form();
    bool Active() const;
    const String& CurrentString() const { return fCurrentString; }

    // Asks OnExecute and shows the window at a screen point when it may.
    void ExecuteEx(const String& s, Integer x, Integer y, SynCompletionType Kind);
    void Execute(const String& s, Integer x, Integer y) { ExecuteEx(s, x, y, fDefaultType); }
    void ActivateCompletion();
    void CancelCompletion();

    TCompletionExecute OnExecute;
    TCodeCompletionEvent OnCodeCompletion;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void EditorKeyDown(Word& Key, TShiftState Shift) override;
    void EditorKeyPress(Char& Key) override;
    void EditorCommandProcessed(TSynEditorCommand Command, Char AChar) override;
    void EditorDestroyed() override;

private:
    void TimerFire(TObject*);
    // False when a handler freed the list itself on the way.
    bool ChooseCurrent(Char AEndToken);
    // The word before the caret, as far as the end-of-token characters.
    String InputBeforeCaret() const;
    void Filter();

    TCustomSynEdit* fEditor = nullptr;
    std::unique_ptr<TStringList> fItemList, fInsertList;
    std::unique_ptr<TSynBaseCompletionProposalForm> fForm;
    std::unique_ptr<TTimer> fTimer;
    SynCompletionType fDefaultType = ctCode;
    SynCompletionType fKind = ctCode;
    TSynCompletionOptions fOptions;
    String fEndOfTokenChr = u"()[]. ";
    String fTriggerChars = u".";
    TShortCut fShortCut = 0;
    Integer fTimerInterval = 1000;
    String fCurrentString;
    bool fExecuting = false;
};

// The window: in code mode the list (Position is the selected line among the shown ones), in parameter mode
// the one parameter line with the parameter CurrentIndex in bold.
class TSynBaseCompletionProposalForm : public TCustomControl {
    QX_CLASS(TSynBaseCompletionProposalForm, TCustomControl)
public:
    explicit TSynBaseCompletionProposalForm(TSynCompletionProposal* AOwner);
    SynCompletionType DisplayType = ctCode;
    Integer CurrentIndex = 0;
    Integer Position = 0;
    // Indexes of ItemList shown in code mode (filtered by the typed text).
    std::vector<Integer> Shown;
    TStrings* ItemList() const { return fProposal->ItemList(); }
    // Places the window at a screen point and sizes it to its text.
    void ShowAt(Integer x, Integer y);
    void HideWindow();
    bool IsShown() const { return fShown; }
    // The parameters of a parameter line: split at "," and ";" outside brackets.
    static std::vector<String> SplitParams(const String& AText);

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void Dispatch(TMessage& message) override;

private:
    TSynCompletionProposal* fProposal;
    bool fShown = false;
};
