// The component library's check box: the platform check box bound to one dataset field (its texts mapped to
// checked, unchecked and grayed by two ";"-separated value lists), data-protection aware, and its style hook
// that paints it in the style manager's named colours under a custom style.
#pragma once

#include <memory>

#include "controls/uDataLinkEventStates.h"
#include "controls/uDataSetLinks.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StyleHooks.h"

class TQCLCustCheckBox : public TCustomCheckBox,
                         public IQxCorrectDataProtectionAccessible,
                         public IQxDataLinkControl {
    QX_CLASS(TQCLCustCheckBox, TCustomCheckBox)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQCLCustCheckBox(TComponent* AOwner = nullptr);
    ~TQCLCustCheckBox() override;

    String DataField() const;
    void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TField* Field() const;
    TQxFieldDataLink* DataLink() const { return FDataLink.get(); }
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    void SetEnabled(bool Value) override;
    const String& ValueChecked() const { return FValueCheck; }
    void SetValueChecked(const String& Value);
    const String& ValueUnchecked() const { return FValueUncheck; }
    void SetValueUnchecked(const String& Value);
    bool IsValueCheckedStored() const;
    bool IsValueUncheckedStored() const;
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool Value) { fTransparent = Value; }
    // Streams, no effect here.
    bool PageHeader() const { return fPageHeader; }
    void SetPageHeader(bool Value) { fPageHeader = Value; }

    virtual void RefreshState();
    virtual Integer GetOptimalWidth();
    // The state the field stands for (bound), else the current one.
    TCheckBoxState GetDisplayState();
    static bool ValueMatch(const String& AValueList, const String& AValue);

    void CorrectDataProtectionAccessible() override;
    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

    void Loaded() override;
    void SetName(const String& Value) override;
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    bool UseRightToLeftAlignment() const override;
    void Dispatch(TMessage& message) override;
    bool IsStateStored() const;
    bool IsCaptionStored() const;

protected:
    void CreateDataLink();
    TCheckBoxState GetFieldState();
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void StateClick() override;
    void Toggle() override;
    void KeyPress(Char& Key) override;
    void ActionChange(TObject* Sender, bool CheckDefaults) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    void WndProc(TMessage& message) override;

private:
    bool Bound() const;
    // An integer field under the default value lists: read as zero or not.
    bool IsIntegerByDefaultLists(TField* AField) const;
    // Paints the box as a replica of the field's state (the paint-copy state).
    void PaintReplica(TMessage& message);
    std::unique_ptr<TQxFieldDataLink> FDataLink;
    bool FReadOnly = false;
    String FValueCheck;
    String FValueUncheck;
    bool fBaseReadOnly = false;
    bool fTransparent = true;
    bool fPageHeader = false;
    std::unique_ptr<TQxDataLinkEventStates> FInternalState;
    std::unique_ptr<TCheckBox> FPaintControl;
};

class TQCLCheckBox : public TQCLCustCheckBox {
    QX_CLASS(TQCLCheckBox, TQCLCustCheckBox)
public:
    using TQCLCustCheckBox::TQCLCustCheckBox;
};

class TQCLCustCheckBoxStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TQCLCustCheckBoxStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TQCLCustCheckBoxStyleHook(TWinControl* AControl);
    // The glyph box and the caption box of the layout (for tests and the radio button's variant).
    TRect GlyphRect();
    TRect CaptionRect(TCanvas* ACanvas);
    // The colour name of the caption ("" when the font's own colour is used).
    String CaptionColorName();

    // Follows the left button and the space key: the glyph shows pressed meanwhile.
    void WndProc(TMessage& message) override;

protected:
    void PaintBackground(TCanvas* canvas) override;
    void Paint(TCanvas* canvas) override;
    void MouseEnter() override { Invalidate(); }
    void MouseLeave() override { Invalidate(); }
    bool FPressed = false;
};

void InitializeQCLCheckBox();
void FinalizeQCLCheckBox();
