// The framework's script editor: the data-aware code editor with code completion from its completion form
// (filled by the host through OnFilliSense), parameter hints in the completion proposal, the bracket at the
// caret and its partner highlighted, and an incremental search (Ctrl+E) with its panel under the editor.
#pragma once

#include <memory>

#include "controls/uQxPanel.h"
#include "scripteditor/fISCodeCompletionForm.h"
#include "scripteditor/uQALSynEdit.h"
#include "scripteditor/uQxSynCompletionProposal.h"

class TTimer;
class TQxEdit;
class TQxLabel;

using TOnFilliSense = TMethodEvent<TQxCodeComplForm*>;
using TOnGetUsesStreamEvent = TMethodEvent<TQxCodeComplForm*, const String&, TStrings*>;

extern const char16_t* const SQxSearchFind;        // "Vyhľadať:"
extern const char16_t* const SQxSearchDescription; // "(Esc - ukončiť hľadanie, Ctrl+F3 - prejsť na ďalší výskyt)"

// The incremental search's panel: shown by a parent and height 27, hidden by height 0 and no parent.
class TQxSynEditSearchPanel : public TQxPanel {
    QX_CLASS(TQxSynEditSearchPanel, TQxPanel)
public:
    explicit TQxSynEditSearchPanel(TComponent* AOwner = nullptr);
    void SetSearchText(const String& AText);
    TQxEdit* edSearchEdit = nullptr;
    TQxLabel* lblFind = nullptr;
    TQxLabel* lblDescription = nullptr;
};

class TQxCustomSynEdit : public TQALSynEdit {
    QX_CLASS(TQxCustomSynEdit, TQALSynEdit)
    QX_PUBLISHED
public:
    explicit TQxCustomSynEdit(TComponent* AOwner = nullptr);
    ~TQxCustomSynEdit() override;

    TQxCodeComplForm* CodeCompletionForm() const { return fCodeCompletionForm; }
    TQxSynCompletionProposal* ParamProposal() const { return fISComplProp; }
    TQxSynEditSearchPanel* SearchPanel() const { return fSearchPanel; }
    const String& ModuleName() const { return fModuleName; }
    void SetModuleName(const String& Value) { fModuleName = Value; }
    bool CompletionEnabled() const { return fCompletionEnabled; }
    void SetCompletionEnabled(bool Value) { fCompletionEnabled = Value; }
    bool FastSearch() const { return fFastSearch; }
    void SetFastSearch(bool Value) { fFastSearch = Value; }
    bool CodeCompletion() const { return fCodeCompletion; }
    void SetCodeCompletion(bool Value);
    bool ParamCompletion() const { return fParamCompletion; }
    void SetParamCompletion(bool Value);
    Integer ISenceDelay() const { return fISenceDelay; }
    void SetISenceDelay(Integer Value);
    bool BracketHighlight() const { return fBracketHighlight; }
    void SetBracketHighlight(bool Value);
    const String& SearchText() const { return fSearchText; }
    bool IncrementalSearching() const { return fIncrementalSearching; }
    // The dotted qualifier of the last completion (a.b for a.b.c).
    const String& CompletionParent() const { return fParent; }
    TTimer* ISenceTimer() const { return fISenceTimer.get(); }

    void DoCodeCompletion();
    void StartISenceTimer();
    void StopISenceTimer();
    void HideCodeCompletion();
    String GetIdentifierAtCaret() const;
    // The qualifier in front of position APos (1-based) of line ALine, prepended to AQualifier.
    void GetQualifierChain(Integer ALine, Integer APos, String& AQualifier) const;
    bool CompletionShowing() const;
    void SetVisible(bool Value) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TOnFilliSense OnFilliSense;
    TOnFilliSense OnFilliSenseCreate;
    TOnGetUsesStreamEvent OnGetUsesStreamEvent;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void DoOnPaintTransient(TTransientType AType) override;
    void FillISense();

private:
    void ISenceTimerFire(TObject*);
    void ParamHintExecute(SynCompletionType Kind, TObject* Sender, String& CurrentInput, Integer& x, Integer& y,
                          bool& CanExecute);
    void CompletionChosen(TObject* Sender, TSpParEntity* AEntity, Integer AIndex);
    void FormUsesStream(const String& AName, TStrings* AStream);
    void EndSearch();
    void ShowSearchPanel();
    // The key-press step of the incremental search (AKey 1: find the next occurrence).
    void SearchKey(Char AKey);
    bool Designing() const { return ComponentState().Contains(csDesigning); }

    TQxSynCompletionProposal* fISComplProp = nullptr;
    std::unique_ptr<TTimer> fISenceTimer;
    TQxCodeComplForm* fCodeCompletionForm = nullptr;
    String fParent;
    String fModuleName;
    bool fClearKey = false;
    String fSearchText;
    bool fIncrementalSearching = false;
    bool fCompletionEnabled = false;
    bool fFastSearch = true;
    bool fCodeCompletion = false;
    bool fParamCompletion = false;
    Integer fISenceDelay = 500;
    TQxSynEditSearchPanel* fSearchPanel = nullptr;
    bool fBracketHighlight = true;
    TColor fBracketFG = clCaptionText;
    TColor fBracketBG = clActiveCaption;
    String fOpenChars, fCloseChars;
};

class TQxSynEdit : public TQxCustomSynEdit {
    QX_CLASS(TQxSynEdit, TQxCustomSynEdit)
    QX_PUBLISHED
public:
    using TQxCustomSynEdit::TQxCustomSynEdit;
};

// Registers the scrolling style hook for the script editors and makes TQxSynEdit known to streams (counted,
// with the data-aware editor's); the end clears the remembered parameter hint.
void InitializeQxSynEdit();
void FinalizeQxSynEdit();

// The routine and line of the last parameter hint, shared by all editors (for tests and the unit's end).
String QxLastParamHintName();
void ResetQxLastParamHint();
