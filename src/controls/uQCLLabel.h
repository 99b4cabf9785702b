// The component library's label: the platform's label with an optional field data link (the field's
// display text, or a mask when the user may not see the field), the link look in the style manager's
// colour, and text rotated by 90 degrees up or down with matching auto-size.
#pragma once

#include "controls/uDataSetLinks.h"
#include "platform/vcl/StdCtrls.h"

enum TQCLCustLabelStyle : uint8_t { lsDefault, lsLink };
QX_DECLARE_ENUM_TYPEINFO(TQCLCustLabelStyle)

// The framework's style-change notification.
constexpr Cardinal QM_STYLECHANGED = 17444;
// The platform's question for a control's data link (the answer is the link, or 0).
constexpr Cardinal CM_GETDATALINK = 0xB000 + 49;

// Carried by a panel that gives its labels a font colour.
class IQxLabelOnPanel : public IInterface {
public:
    QX_INTERFACE_ID("{853446DC-247F-40A9-B6C8-46041070424F}")
    virtual bool GetLabelFontColor(TColor& AColor) = 0;
};

class TQCLCustLabel : public TCustomLabel, public IQxDataLinkControl {
    QX_CLASS(TQCLCustLabel, TCustomLabel)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQCLCustLabel(TComponent* AOwner = nullptr);
    ~TQCLCustLabel() override;

    String DataField() const;
    virtual void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TDataLink* DataLink() const { return FDataLink; }
    // Installs another link (the previous one is not freed) / frees the link.
    void SetDataLink(TDataLink* ALink) { FDataLink = ALink; }
    void FreeDataLink();
    TField* GetField() const;
    String GetFieldText() const;

    TQCLCustLabelStyle Style() const { return FStyle; }
    void SetStyle(TQCLCustLabelStyle Value);
    bool VerticalUp() const { return fVerticalUp; }
    void SetVerticalUp(bool Value);
    bool VerticalDown() const { return fVerticalDown; }
    void SetVerticalDown(bool Value);

    String GetLabelText() const override;
    void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
    // Raises "Operation not allowed in a DBCtrlGrid" for a bound label whose data source is fixed.
    void SetAutoSize(bool Value);
    bool IsCaptionStored() const;
    // The data-aware rule: right to left only for a field that is no number, date or time.
    bool UseRightToLeftAlignment() const override;
    void SetName(const String& Value) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    // The label's own turn at an action, then (bound) its data link's, which runs it on the data source.
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;

    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

protected:
    virtual void CreateDataLink();
    virtual void DataChange(TObject* Sender);
    virtual void DoUpdate() {}
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    void ParentChanged() override;
    // Not scaled while a parent overrides the alignment of its controls.
    void ChangeScale(Integer M, Integer D) override;

private:
    void ApplyLinkStyle();
    void FontColorFromPanel();
    TQxFieldDataLink* BoundFieldLink() const;

    TDataLink* FDataLink = nullptr;
    TQCLCustLabelStyle FStyle = lsDefault;
    bool fVerticalDown = false;
    bool fVerticalUp = false;
};

class TQCLLabel : public TQCLCustLabel {
    QX_CLASS(TQCLLabel, TQCLCustLabel)
public:
    using TQCLCustLabel::TQCLCustLabel;
};

// Makes TQCLLabel known to component streams.
void RegisterQCLLabel();
