// The framework's combo edit: the library's combo edit that tracks whether the user changed the text,
// completes the typed item of a comma-separated list inline from a candidate a descendant finds, and finds
// its frame context. On its own it finds nothing; the roll combo edit plugs in through the virtual hooks.
#pragma once

#include "composite/iCmplTalmyr.h"
#include "controls/iDataSet.h"
#include "controls/uQCLComboEdit.h"

class TQxCustComboEdit : public TQCLCustComboEdit {
    QX_CLASS(TQxCustComboEdit, TQCLCustComboEdit)
public:
    explicit TQxCustComboEdit(TComponent* AOwner = nullptr);

    bool Complete() const { return fComplete; }
    void SetComplete(bool AValue) { fComplete = AValue; }
    Word MinLengthComplete() const { return fMinLength; }
    void SetMinLengthComplete(Word AValue) { fMinLength = AValue; }
    bool AutoLookUp() const { return fAutoLookUp; }
    void SetAutoLookUp(bool AValue) { fAutoLookUp = AValue; }
    TQxOnGetContextEvent OnGetContext;

    // Restores the text as it was before the last ChangeText.
    void UpdatePreviousText() { ChangeText(fPreviousText); }
    bool IsOnSiteForm();
    bool ChangedByUser() const { return fChangedByUser; }
    void Dispatch(TMessage& message) override;

    virtual void DoUserChange() {}
    virtual bool FindFirst(const String& AText);
    virtual IPtr<IQxContext> GetContext();
    virtual void ChangeText(const String& AText);
    virtual bool AssignDataText(const String&, bool) { return false; }
    virtual void ClearValue() {}
    // The item of the comma-separated text at the caret (1-based position of the character before it).
    virtual String GetCompletionPrefix(const String& AText, Integer ACaretPos, Integer& AStart, Integer& ALength,
                                       bool& AHandled);
    virtual void CompleteText();
    virtual bool IsWhispererMode() { return false; }
    virtual void ShowWhisperer() {}
    virtual bool SelectByID(const String&, bool) { return false; }

protected:
    bool IsValidChar(Char AKey) override;
    void DoTextChanged() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void Change() override;
    bool IsLoading() const { return ComponentState().Contains(csLoading); }

    bool fComplete = true;
    Word fKey = 0;
    Word fMinLength = 0;
    String fTextFirst;
    String fIDFirst;
    bool fDoNotFindFirstValid = false;
    String fPreviousText;
    bool fChangedByUser = false;
    String fTextBeforeKeyDown;
    bool fWasKeyDown = false;
    bool fAutoLookUp = false;
    Integer fLastTextLength = 0;
};
