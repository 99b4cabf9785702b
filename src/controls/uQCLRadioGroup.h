// The component library's radio group: the selected item's value (from Values, else the caption) bound to one
// dataset field, with per-item enabling; the style hooks of the radio group's frame and of radio buttons.
#pragma once

#include <memory>

#include "controls/uDataSetLinks.h"
#include "platform/vcl/GroupCtrls.h"

class TQCLRadioGroup : public TCustomRadioGroup,
                       public IQxCorrectDataProtectionAccessible,
                       public IQxDataLinkControl {
    QX_CLASS(TQCLRadioGroup, TCustomRadioGroup)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQCLRadioGroup(TComponent* AOwner = nullptr);
    ~TQCLRadioGroup() override;

    String DataField() const;
    void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TField* Field() const;
    TQxFieldDataLink* DataLink() const { return FDataLink.get(); }
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    void SetItems(TStrings* Value);
    TStrings* Values() const { return FValues.get(); }
    void SetValues(TStrings* Value);
    String Value() { return GetValue(); }
    String GetValue();
    // Selects the first item carrying the value and fires OnChange. False when a handler freed the group: the
    // caller touches nothing of it afterwards.
    [[nodiscard]] bool SetValue(const String& AValue);
    String GetItemValue(Integer AIndex);
    bool GetItemEnabled(Integer AIndex);
    void SetItemEnabled(Integer AIndex, bool AValue);
    void SetItemFocus(Integer AIndex);
    TNotifyEvent OnChange;

    void CorrectDataProtectionAccessible() override;
    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;
    void Loaded() override;
    void SetName(const String& Value) override;
    // Not when empty, the name (in any case) or the action's.
    bool IsCaptionStored() const;
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    void Dispatch(TMessage& message) override;

protected:
    virtual void Change() { OnChange(this); }
    void CreateDataLink();
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    bool CanModify() override;
    void RadioClick() override;
    void KeyPress(Char& Key) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool Bound() const;
    std::unique_ptr<TQxFieldDataLink> FDataLink;
    String FValue;
    std::unique_ptr<TStringList> FValues;
    bool FInSetValue = false;
    // Selects the first item carrying the value (none: -1), without the click notification. False when a handler
    // freed the group.
    [[nodiscard]] bool SelectValue(const String& AValue);
    bool FReadOnly = false;
    bool fBaseReadOnly = false;
};

class TQCLRadioGrouptStyleHook : public TGroupBoxStyleHook {
    QX_CLASS(TQCLRadioGrouptStyleHook, TGroupBoxStyleHook)
public:
    using TGroupBoxStyleHook::TGroupBoxStyleHook;
    TRect GetCaptionRect(TCanvas* canvas) override;
    TRect GetBoxRect(TCanvas* canvas) override;
    // Whether a captionless group's frame starts at the top edge (the base keeps it half a text line below).
    virtual bool GetDrawFrameFromTop() { return false; }

protected:
    void Paint(TCanvas* canvas) override;
};

void InitializeQCLRadioGroup();
void FinalizeQCLRadioGroup();
