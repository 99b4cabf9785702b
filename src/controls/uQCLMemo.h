// The component library's memo: the platform memo bound to one dataset field, long text (BLOB) fields
// loaded on demand, the data-protection mask, guarded cut, paste, clear and undo, replicas painted for
// record-repeating containers, and the style hook that frames it in the style manager's named colours.
#pragma once

#include <memory>

#include "controls/uDataSetLinks.h"
#include "platform/vcl/Memo.h"

class TQCLCustMemo : public TCustomMemo,
                     public IQxCorrectDataProtectionAccessible,
                     public IQxDataLinkControl {
    QX_CLASS(TQCLCustMemo, TCustomMemo)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQCLCustMemo(TComponent* AOwner = nullptr);
    ~TQCLCustMemo() override;

    String DataField() const;
    void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TField* Field() const;
    TQxFieldDataLink* DataLink() const { return FDataLink.get(); }
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool AutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool Value);
    bool ShowFrameOnFocus() const { return fShowFrameOnFocus; }
    void SetShowFrameOnFocus(bool Value) { fShowFrameOnFocus = Value; }
    bool OEMConvert() const { return fOEMConvert; }
    void SetOEMConvert(bool Value) { fOEMConvert = Value; }
    // Whether the memo holds the field's text (a BLOB shown as its caption does not).
    bool MemoLoaded() const { return FMemoLoaded; }
    bool MemoFocused() const { return FFocused; }

    void CorrectDataProtectionAccessible() override;
    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

    virtual void LoadMemo();
    void Loaded() override;
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    bool UseRightToLeftAlignment() const override;
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;

protected:
    virtual void DoEditActionFailed() {}
    virtual void DoAfterPaste() {}
    virtual void DoAfterCut() {}
    virtual void DoAfterUndo() {}
    virtual void DoAfterClear() {}
    virtual void CheckPaste();
    virtual void CheckCut();
    virtual void CheckUndo();
    virtual void CheckClear();
    virtual void DoUnlinkedTextChange() {}

    void CreateDataLink();
    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void SetFocused(bool Value);

private:
    bool Bound() const;
    void DataChange(TObject* Sender);
    void EditingChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void CMEnter(TMessage& message);
    void CMExit(TMessage& message);
    void GuardedEditAction(TMessage& message);
    void PaintReplica(TMessage& message);

    std::unique_ptr<TQxFieldDataLink> FDataLink;
    bool fShowFrameOnFocus = true;
    bool FAutoDisplay = true;
    bool FFocused = false;
    bool FMemoLoaded = false;
    // Paints the replicas (a plain edit window of the memo's font and size, made when needed).
    std::unique_ptr<TCustomMemo> FPaintControl;
    bool fBaseReadOnly = false;
    bool fOEMConvert = false;
};

class TQCLMemo : public TQCLCustMemo {
    QX_CLASS(TQCLMemo, TQCLCustMemo)
    QX_PUBLISHED
public:
    using TQCLCustMemo::TQCLCustMemo;
};

class TQCLCustMemoStyleHook : public TMemoStyleHook {
    QX_CLASS(TQCLCustMemoStyleHook, TMemoStyleHook)
public:
    explicit TQCLCustMemoStyleHook(TWinControl* AControl);
    // The named colour of the frame now.
    String FrameColorName();
    void WndProc(TMessage& message) override;

protected:
    void UpdateColors() override;
    void PaintNC(HDC dc);
};

// Registers the memo's hook for TQCLCustMemo and TQCLMemo (counted) and makes the memo known to streams.
void InitializeQCLMemo();
void FinalizeQCLMemo();
