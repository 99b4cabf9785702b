// A roll that answers every operation with "nothing": test rolls override what their test exercises.
#pragma once

#include "composite/iRoll.h"
#include "runtime/iQRLStringsTokens.h"

namespace rolltest {

// Implements the whole roll interface so that a test roll can be created after overriding only
// what it needs. The answers are false, zero, null or empty with few exceptions, and parameters,
// lists and output arguments stay as the caller passed them. The overloads do not call each other,
// so overriding one leaves the rest answering "nothing". In C++ an override also hides the other
// overloads of its name, and a derived roll that needs them has to bring them back with a using
// declaration, as TSqlRoll does.
class TRollStub : public TInterfacedObject, public IQxRoll {
    QX_CLASS(TRollStub, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxRoll)
public:
    TQxRollCacheType GetCacheType() override { return ctTemporary; }
    void Init(Integer, const TQxGetRollCacheFunc&) override {}
    void InitParams(TQxParameters*) override {}
    // The three null ID methods belong together: IsNullID compares with the text returned here,
    // and GetSQLNullID returns the same text in quotes, ready to be put into an SQL statement. A
    // roll with a different null ID has to override all three.
    String GetNullID() override { return u"0000000000"; }
    bool IsNullID(const String& AID) override { return AID == u"0000000000"; }
    String GetSQLNullID() override { return u"'0000000000'"; }
    void ReLoad() override {}
    // Does not pass the request on to LookUp, FindExact or FindPart. A roll that overrides only
    // those still answers false here, until it overrides this method as well.
    bool DeprecatedValidate(TQxValidate, TQxParameters*, TQxPrefillingMethod) override { return false; }
    bool CanReload() override { return false; }
    String GetDescription() override { return String(); }
    TGUID SiteClassID() override { return {}; }
    bool HasSiteCaching() override { return false; }
    IPtr<IQxSite> GetRollSite() override { return nullptr; }
    void SetRollSite(const IPtr<IQxSite>&) override {}
    void EditableFields(TStrings*, TStrings*) override {}
    void ComboBevelFields(TStrings*, TStrings*) override {}
    String GetDefaultTextKey() override { return String(); }
    Integer GetMask() override { return 0; }
    void GetFieldsDescriptions(TStrings*, TStrings*, Integer) override {}
    void GetFilterParametersDescriptions(TObjectList<TObject>*) override {}
    void SaveProperties() override {}
    TGUID GetBusinessObjectCLSID() override { return {}; }
    Integer AddMoniker(const IPtr<IQxBusinessMoniker>&) override { return -1; }
    void GetMonikers(TQxParameters*, TInterfaceList*) override {}
    // This overload returns null, not an empty list, so the caller has to check the result, while
    // the overload above leaves the caller's list unchanged.
    IPtr<IQxListOfMonikers> GetMonikers(TQxParameters*) override { return nullptr; }
    void GetIDs(TQxParameters*, TStrings*, bool) override {}
    IPtr<IQxListString> GetIDs(TQxParameters*, bool) override { return nullptr; }
    void GetIDs(const String&, const String&, TQxParameters*, TStringList*) override {}
    IPtr<IQxObjectSpace> GetObjectSpace() override { return nullptr; }
    TGUID GetDynSource() override { return {}; }
    String GetDeafultDescriptionFieldName() override { return String(); }
    bool LookUp(TQxParameters*) override { return false; }
    String LookUp(const String&, const String&, TQxParameters*) override { return String(); }
    // The output text is not cleared, so the caller has to go by the result and not by the text.
    bool LookUp(const String&, const String&, String&, TQxParameters*) override { return false; }
    bool LookUp(const String&, TQxParameters*) override { return false; }
    bool FindExact(TQxParameters*) override { return false; }
    String FindExact(const String&, const String&, TQxParameters*) override { return String(); }
    String FindExact(const String&, Double, TQxParameters*) override { return String(); }
    bool FindPart(TQxParameters*) override { return false; }
    bool CorrectSelected(TQxParameters*) override { return false; }
    bool CorrectSelected(TQxParameters*, TQxParameters*) override { return false; }
    bool Prefill(TQxParameters*, TQxPrefillingMethod) override { return false; }
    void AddMonikerIfNotExists(const String&) override {}
    IPtr<IQxRollHiddenItems> PopulateHidden() override { return nullptr; }
    // Null goes with HasWhisperer answering false. A roll that turns suggestions on should
    // override both, as TSqlRoll does with a real list.
    IPtr<IQxWhispererItems> GetWhispererItems(const String&, bool, const IPtr<IQxBusinessObject>&) override {
        return nullptr;
    }
    Integer GetWhispererMinWidth() override { return 0; }
    Integer GetDefaultWhispererMinWidth() override { return 0; }
    bool HasWhisperer() override { return false; }
    bool HasOnlyAutoCompleteDataSource() override { return false; }
    void ConfigWhisperer(const String&, TQxParameters*) override {}
    void AddMissingToPackage(const IPtr<IQxCompanyCache>&, const TGUID&, TStringList*, TStringList*, Integer) override {}
    // No data set is handed out, so ReleaseDataSet has nothing to give back. A roll that returns
    // one here has to override the two as a pair.
    TDataSet* RequestDataSet(Integer) override { return nullptr; }
    void ReleaseDataSet(Integer, TDataSet*) override {}
    TStrings* GetDefaultKeys() override { return nullptr; }
    void SetDefaultKeys(TStrings*) override {}
    void SetDefaultKeysDefinition() override {}
    String GetDefaultKey() override { return String(); }
    void SetDefaultKey(const String&) override {}
    Integer GetDefaultSecurityMask(const IPtr<IQxObjectSpace>&) override { return 0; }
    IPtr<IQxRollServicePaging> GetPaging() override { return nullptr; }
    void SetNewTimeStamp() override {}
    TGUID GetTimeStamp() override { return {}; }
    TWhispererTypes AutoEnabledWhispererMethodOnUpdate() override { return 0; }
};

} // namespace rolltest
