// Code-list ("roll") columns of the multi-line grid: the field stores the identifier of a roll entry, the cell
// shows the entry's text, typed text is completed and validated against the roll, and the editor's button
// opens the roll's choice list, whose answer may come later as the site request message.
#pragma once

#include <functional>
#include <memory>

#include "business/iBusinessObjects.h"
#include "composite/iRoll.h"
#include "composite/uSiteRequests.h"
#include "grids/uQxMultiGridColumns.h"

class TQxParameters;
class TQxExchangeWaitWinBoard;

class TQxMultiGridCustomRollColumn : public TQxMultiGridCustomColumn, public IQxSiteRequestReceiver {
    QX_CLASS(TQxMultiGridCustomRollColumn, TQxMultiGridCustomColumn)
public:
    static constexpr const char16_t* cEmptyOID = u"0000000000";
    explicit TQxMultiGridCustomRollColumn(TComponent* AOwner = nullptr);
    ~TQxMultiGridCustomRollColumn() override;

    const TGUID& ClassIDValue() const { return FClassID; }
    void SetClassIDValue(const TGUID& AValue);
    // The 26-character packed text form.
    String ClassID() const;
    void SetClassID(const String& AValue);
    Integer SecurityMask() const { return FSecurityMask; }
    void SetSecurityMask(Integer AValue);
    bool ForcedField() { return GetForcedField(); }
    void SetForcedField(bool AValue) { FForcedField = AValue; }
    bool StoredForcedField() const { return FForcedField; }
    String TextField();
    const String& StoredTextField() const { return FTextField; }
    void SetTextField(const String& AValue) { FTextField = AValue; }
    TStrings* Parameters() const { return FParameters.get(); }
    void SetParameters(TStrings* AValue);
    bool CallGetTextEvent() const { return fCallGetTextEvent; }
    void SetCallGetTextEvent(bool AValue) { fCallGetTextEvent = AValue; }
    String DataText() { return GetDataText(); }
    void SetDataTextValue(const String& AValue) { SetDataText(AValue); }
    // Loaded on first use.
    IPtr<IQxRoll> Roll();
    bool InAsyncRequest() const { return fInAsyncRequest; }
    bool IDSelectedFromRoll() const { return fIDSelectedFromRoll; }
    // The shown text as stored (GetText answers it).
    const String& ShownText() const { return FText; }

    TEventRoll OnAfterLoadRoll;
    TEventValidate OnBeforeValidate, OnAfterValidate;
    TNotifyEvent OnCheckClassID;

    bool Validate(TQxValidate AType);
    void AfterValidate(TQxValidate AKind, TQxParameters* AParams, bool AResult);
    bool CorrectDataText();
    void LoadTextFromRoll();
    void SiteRequestMessage(TMessage& message) override;

    // ---- virtual operations after those of the base column
    virtual bool CheckClassID();
    virtual IPtr<IQxContext> GetContext();
    virtual String GetDataText() { return FDataText; }
    virtual void SetDataText(const String& AValue);
    virtual void FillValidateParams(TQxParameters* AParams, TQxValidate AKind);
    virtual void ApplyValidateResult(TQxParameters* AParams);
    virtual bool HasOwnValidation() { return false; }
    virtual bool GetForcedField() { return FForcedField; }
    virtual void DoBeforeValidate(bool AResult, TQxParameters* AParams, TQxValidate AKind);
    virtual void DoAfterValidate(bool AResult, TQxParameters* AParams, TQxValidate AKind);
    virtual void ValidateDone(bool AResult);

    // ---- overrides
    void RefreshColumnText() override;
    void UpdateData() override;
    String GetText() override;
    String GetDisplayText() override;
    bool CompleteText(String& AText) override;
    void SetText(const String& AValue) override;
    bool CheckObjectReadOnly(const IPtr<IQxBusinessObject>& AObject) override;
    void UserAction() override;
    void AfterSetInplaceEdit(TQxInplaceEdit* AEditor) override;
    Integer GetEditLimit() override { return 0; }

protected:
    void LoadRoll();
    void DropRoll() { FRoll = nullptr; }
    // The field gets DataText while the link edits and the texts differ; ARevalidate corrects it first.
    void StoreDataText(bool ARevalidate);
    // Asks the roll's LookUp for the text of AID; "*****" where data protection denies it.
    String LookUpText(TQxParameters* AParams);

    TGUID FClassID{};
    IPtr<IQxRoll> FRoll;
    bool fInAsyncRequest = false;
    TQxValidate fAsyncType = vkFindExact;
    bool FForcedField = false;
    Integer FSecurityMask = 0;
    String FDataText;
    std::unique_ptr<TStrings> FParameters;
    String FTextField = u"Code";
    String FText;
    bool fCorrectingDataText = false;
    bool fIDSelectedFromRoll = false;
    bool fAllowRollInitParams = false;
    bool fCallGetTextEvent = false;
    std::unique_ptr<TQxExchangeWaitWinBoard> fExchangeWaitWinBoard;
};

// Its roll from the published class identifier.
class TQxMultiGridRollColumn : public TQxMultiGridCustomRollColumn {
    QX_CLASS(TQxMultiGridRollColumn, TQxMultiGridCustomRollColumn)
    QX_PUBLISHED
public:
    using TQxMultiGridCustomRollColumn::TQxMultiGridCustomRollColumn;
    void FillValidateParams(TQxParameters* AParams, TQxValidate AKind) override;
};

// Its roll, security mask and field rules from the business object behind the grid's dataset.
class TQxMultiGridObjectRollColumn : public TQxMultiGridCustomRollColumn {
    QX_CLASS(TQxMultiGridObjectRollColumn, TQxMultiGridCustomRollColumn)
    QX_PUBLISHED
public:
    using TQxMultiGridCustomRollColumn::TQxMultiGridCustomRollColumn;
    void ResolveClassID();
    bool CheckClassID() override;
    void SetFieldName(const String& AValue) override;
    void Loaded() override;
    void GridChanged() override;
    bool GetForcedField() override;
    void FillValidateParams(TQxParameters* AParams, TQxValidate AKind) override;
    void DoAfterValidate(bool AResult, TQxParameters* AParams, TQxValidate AKind) override;

private:
    // The current object's holder of FieldName (answering IQxBusinessFieldAccess) and the field's code.
    IPtr<IInterface> FieldHolder(Integer& ACode);
};
