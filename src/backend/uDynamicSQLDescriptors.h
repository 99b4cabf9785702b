// Dynamic SQL kept in the repository: the descriptor of a dynamic SQL (datasets with their fields and
// table aliases, conditions with one SQL fragment per condition kind, keys), the legislative filter every
// part carries, the parser that finds which joined table a JOIN fragment binds to, and the descriptors of
// program points, reporting groups, relations, condition templates and business-field info with their
// iterators.
#pragma once

#include <memory>
#include <vector>

#include "backend/iDynamicSQL.h"
#include "backend/uPersistDescriptors.h"
#include "persist/uDataTypes.h"
#include "runtime/iLocalization.h"

class TQxParameters;
class TStrings;
class TStringList;
template <class T> class IQxStrings;

// A set over Czech, Slovak, Swiss (bits 0, 1, 2); text codes "CZ", "SK", "CH".
using TQxLegislatives = CFxLocalization::TKindSet;

// Empty text: every legislative; else codes separated by ","; "NONE": no legislative at all. Any other
// piece fails an assertion.
TQxLegislatives LegislativesFromText(const String& AText);
// The full set gives the empty text, the empty set "NONE", others the codes joined by ", " in table order.
String LegislativesToText(const TQxLegislatives& ASet);

struct TQxSQLJoinBindingResult {
    String Alias;
    String FieldName;
};

class IQxSQLJoin : public IInterface {
public:
    QX_INTERFACE_ID("{FC7ED2F4-F931-4151-8165-1A89B58A9FA0}")
    virtual bool FindParentBinding(const String& AFragment, TQxSQLJoinBindingResult& ABindingResult) = 0;
};

// Finds, in a JOIN fragment such as "LEFT JOIN T2 B ON B.ID = A.REF_ID", the alias and field of the
// already-joined table that the new table binds to (A and REF_ID). Never raises: a fragment that cannot
// be read gives False and an empty binding.
class TQxSQLJoin : public TInterfacedObject, public IQxSQLJoin {
    QX_CLASS(TQxSQLJoin, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSQLJoin)
public:
    bool FindParentBinding(const String& AFragment, TQxSQLJoinBindingResult& ABindingResult) override;
};

// Parts carry their legislative filter as text.
class TQxLegislativePart : public TObject {
    QX_CLASS(TQxLegislativePart, TObject)
public:
    String NationalLocalization;
    TQxLegislatives Legislatives() const { return LegislativesFromText(NationalLocalization); }
    void SetLegislatives(const TQxLegislatives& AValue) { NationalLocalization = LegislativesToText(AValue); }
};

class TQxDynamicSQLFieldDesc : public TQxLegislativePart {
    QX_CLASS(TQxDynamicSQLFieldDesc, TQxLegislativePart)
public:
    String Expression;
    String FieldName;
    String DisplayLabel;
    String PackedCLSID;
    Integer FieldSize = 0;
    TQxDataType DataType = dtUnknown;
    // run-time values set by the users of the descriptor
    bool PrefixedField = false;
    String MasterMonikerPCLSID;
    TQxSQLJoinBindingResult SQLJoinBinding;
    String OriginalFieldName;
};

class TQxDynamicSQLAliasDesc : public TObject {
    QX_CLASS(TQxDynamicSQLAliasDesc, TObject)
public:
    String Alias;
    String CLSID;
    String Prefix;
    String Description;
    String JoinSQL;
    bool Clearable = false;
    // Found in JoinSQL on first read; a fragment that cannot be read is tried again on the next read.
    TQxSQLJoinBindingResult SQLJoinBinding();

private:
    bool fTryMakeMater = false;
    TQxSQLJoinBindingResult fBinding;
};

class TQxDynamicSQLDatasetDesc : public TQxLegislativePart {
    QX_CLASS(TQxDynamicSQLDatasetDesc, TQxLegislativePart)
public:
    TQxDynamicSQLDatasetDesc();
    ~TQxDynamicSQLDatasetDesc() override;

    String Name;
    // the SELECT text with "{JOIN}", "{WHERE}", "{ANDWHERE}" marks and ":name" parameters
    String SQL;
    String Master;
    String DisplayLabel;
    Integer Limit = 0;

    Integer FieldCount() const { return static_cast<Integer>(fFields.size()); }
    TQxDynamicSQLFieldDesc* GetFields(Integer AIndex) const;
    // A field with a random 8-character Expression and no FieldName.
    TQxDynamicSQLFieldDesc* NewField();
    void DeleteField(TQxDynamicSQLFieldDesc* AField);
    TQxDynamicSQLFieldDesc* FieldByName(const String& AName) const;

    Integer AliasCount() const { return static_cast<Integer>(fAliases.size()); }
    TQxDynamicSQLAliasDesc* GetAliases(Integer AIndex) const;
    TQxDynamicSQLAliasDesc* NewAlias();
    void DeleteAlias(TQxDynamicSQLAliasDesc* AAlias);

    // True when every top-level query block of SQL carries a where mark and the join mark.
    bool MatchingJoinWhereMarks() const;
    // The distinct ":name" parameters of SQL in the order of first occurrence, joined by ",".
    String MasterFields() const;

private:
    std::vector<std::unique_ptr<TQxDynamicSQLFieldDesc>> fFields;
    std::vector<std::unique_ptr<TQxDynamicSQLAliasDesc>> fAliases;
};

class TQxDynamicSQLConditionKindParamDesc : public TObject {
    QX_CLASS(TQxDynamicSQLConditionKindParamDesc, TObject)
public:
    explicit TQxDynamicSQLConditionKindParamDesc(TQxDynSQLConditionKind AKind);
    ~TQxDynamicSQLConditionKindParamDesc() override;
    TQxDynSQLConditionKind Kind() const { return fKind; }
    TStrings* SQL() const;
    // Copies the lines.
    void SetSQL(TStrings* AValue);

private:
    TQxDynSQLConditionKind fKind;
    std::unique_ptr<TStringList> fSQL;
};

class TQxDynamicSQLConditionDesc : public TQxLegislativePart {
    QX_CLASS(TQxDynamicSQLConditionDesc, TQxLegislativePart)
public:
    TQxDynamicSQLConditionDesc();
    ~TQxDynamicSQLConditionDesc() override;

    String ID;
    Integer DataSet = 0;
    String ParentID;
    TQxDynamicConditionDataType DataType = ctString;
    Integer SpecialSubtype = 0;
    String Caption;
    String Template;
    String Alias;

    // name=value lines; setting copies the lines
    TStrings* Params() const;
    void SetParams(TStrings* AValue);
    // not stored
    TStrings* Description() const;
    void SetDescription(TStrings* AValue);

    Integer KindParamsCount() const { return static_cast<Integer>(fKindParams.size()); }
    TQxDynamicSQLConditionKindParamDesc* KindParams(Integer AIndex) const { return fKindParams[AIndex].get(); }
    TQxDynamicSQLConditionKindParamDesc* GetKindParams(TQxDynSQLConditionKind AKind) const;
    // The description of that kind, made when there is none.
    TQxDynamicSQLConditionKindParamDesc* NewKindParams(TQxDynSQLConditionKind AKind);

private:
    std::unique_ptr<TStringList> fParams;
    std::unique_ptr<TStringList> fDescription;
    std::vector<std::unique_ptr<TQxDynamicSQLConditionKindParamDesc>> fKindParams;
};

class TQxDynamicSQLKeyDesc : public TQxLegislativePart {
    QX_CLASS(TQxDynamicSQLKeyDesc, TQxLegislativePart)
public:
    String ID;
    String SQL;
    Integer DataSet = 0;
    String DisplayLabel;
    bool Hidden = false;
};

// The base of every dynamic-SQL descriptor: the system flag and the legislative filter.
class TQxCustomDynamicDescriptor : public TQxPersistCustomDescriptor {
    QX_CLASS(TQxCustomDynamicDescriptor, TQxPersistCustomDescriptor)
public:
    using TQxPersistCustomDescriptor::TQxPersistCustomDescriptor;
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    Integer Version() override { return 6; }

    bool System = false;
    String NationalLocalization;
    TQxLegislatives Legislatives() const { return LegislativesFromText(NationalLocalization); }
    void SetLegislatives(const TQxLegislatives& AValue) { NationalLocalization = LegislativesToText(AValue); }

protected:
    void ClearData() override;
};

class TQxDynamicSQLDescriptor : public TQxCustomDynamicDescriptor {
    QX_DESCRIPTOR_CLASS(TQxDynamicSQLDescriptor, TQxCustomDynamicDescriptor)
public:
    explicit TQxDynamicSQLDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxDynamicSQLDescriptor() override;
    // Reads the stored parts in place of the ones held (a refresh never doubles them).
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\DYNSQL\\DYNSQLS\\"; }

    String Name;
    TGUID ControllerCLSID;
    bool SingleKeys = false;
    TGUID SQLID() const { return ID(); }

    Integer DataSetCount() const { return static_cast<Integer>(fDataSets.size()); }
    TQxDynamicSQLDatasetDesc* GetDataSets(Integer AIndex) const;
    Integer ConditionCount() const { return static_cast<Integer>(fConditions.size()); }
    TQxDynamicSQLConditionDesc* GetConditions(Integer AIndex) const;
    Integer KeyCount() const { return static_cast<Integer>(fKeys.size()); }
    TQxDynamicSQLKeyDesc* GetKeys(Integer AIndex) const;

    // Parts with a random 8-character name (dataset Name, condition ID, key ID), appended.
    TQxDynamicSQLDatasetDesc* NewDataSet();
    TQxDynamicSQLConditionDesc* NewCondition();
    TQxDynamicSQLKeyDesc* NewKey();
    // Conditions and keys of the deleted dataset move to the first one, those of later datasets one down.
    void DeleteDataSet(TQxDynamicSQLDatasetDesc* ADataSet);
    void DeleteCondition(TQxDynamicSQLConditionDesc* ACondition);
    void DeleteKey(TQxDynamicSQLKeyDesc* AKey);
    // Names ignoring case; keys by exact ID and dataset.
    TQxDynamicSQLDatasetDesc* DataSetByName(const String& AName) const;
    TQxDynamicSQLConditionDesc* GetCondition(const String& AName) const;
    TQxDynamicSQLKeyDesc* GetKey(const String& AName, Integer ADataSet) const;

protected:
    void ClearData() override;

private:
    // Frees the conditions, then the datasets, then the keys, each list from the front.
    void FreeParts();

    std::vector<std::unique_ptr<TQxDynamicSQLDatasetDesc>> fDataSets;
    std::vector<std::unique_ptr<TQxDynamicSQLConditionDesc>> fConditions;
    std::vector<std::unique_ptr<TQxDynamicSQLKeyDesc>> fKeys;
};

class TQxCustomProgPointDescriptor : public TQxCustomDynamicDescriptor {
    QX_CLASS(TQxCustomProgPointDescriptor, TQxCustomDynamicDescriptor)
public:
    using TQxCustomDynamicDescriptor::TQxCustomDynamicDescriptor;
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String Name;

protected:
    void ClearData() override;
};

class TQxProgPointDescriptor : public TQxCustomProgPointDescriptor {
    QX_DESCRIPTOR_CLASS(TQxProgPointDescriptor, TQxCustomProgPointDescriptor)
public:
    using TQxCustomProgPointDescriptor::TQxCustomProgPointDescriptor;
    String DescriptorKey() override { return u"\\DYNSQL\\PROGPOINTS\\"; }
};

class TQxRepGroupDescriptor : public TQxCustomProgPointDescriptor {
    QX_DESCRIPTOR_CLASS(TQxRepGroupDescriptor, TQxCustomProgPointDescriptor)
public:
    using TQxCustomProgPointDescriptor::TQxCustomProgPointDescriptor;
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\DYNSQL\\REPORTING_GROUPS\\"; }
    TGUID SiteID;

protected:
    void ClearData() override;
};

// A dynamic SQL related to a program point or reporting group; its own ID is the dynamic SQL's.
class TQxCustomProgPointRelationDescriptor : public TQxCustomDynamicDescriptor {
    QX_CLASS(TQxCustomProgPointRelationDescriptor, TQxCustomDynamicDescriptor)
public:
    using TQxCustomDynamicDescriptor::TQxCustomDynamicDescriptor;
    // The root key of the master kind, ending in "\\".
    virtual String MasterRootKey() = 0;
    String DescriptorKey() override;
    bool Open(const TGUID& AMaster, const TGUID& AID, TQxTypeOpen ATypeOpen);
    bool Delete(const TGUID& AMaster, const TGUID& AID);
    using TQxCustomDynamicDescriptor::Delete;
    using TQxCustomDynamicDescriptor::Open;
    TGUID Master;
};

class TQxProgPointRelationDescriptor : public TQxCustomProgPointRelationDescriptor {
    QX_DESCRIPTOR_CLASS(TQxProgPointRelationDescriptor, TQxCustomProgPointRelationDescriptor)
public:
    using TQxCustomProgPointRelationDescriptor::TQxCustomProgPointRelationDescriptor;
    String MasterRootKey() override { return u"\\DYNSQL\\PROGPOINTS\\"; }
};

class TQxRepGroupRelationDescriptor : public TQxCustomProgPointRelationDescriptor {
    QX_DESCRIPTOR_CLASS(TQxRepGroupRelationDescriptor, TQxCustomProgPointRelationDescriptor)
public:
    using TQxCustomProgPointRelationDescriptor::TQxCustomProgPointRelationDescriptor;
    String MasterRootKey() override { return u"\\DYNSQL\\REPORTING_GROUPS\\"; }
};

class TQxTemplateDescriptor : public TQxCustomDynamicDescriptor {
    QX_DESCRIPTOR_CLASS(TQxTemplateDescriptor, TQxCustomDynamicDescriptor)
public:
    explicit TQxTemplateDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxTemplateDescriptor() override;
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\DYNSQL\\DYNSQLTEMPLATES\\"; }

    String Name;
    Integer DataType = 0;
    Integer SpecialSubType = 0;
    String Caption;
    String DefaultAlias;
    TStringList* Params() const { return fParams.get(); }
    TStringList* Description() const { return fDescription.get(); }
    // the settings of the template per condition kind
    TQxParameters* ConditionKinds() const { return fConditionKinds.get(); }

protected:
    void ClearData() override;

private:
    std::unique_ptr<TStringList> fParams;
    std::unique_ptr<TStringList> fDescription;
    std::unique_ptr<TQxParameters> fConditionKinds;
};

class TQxBOFieldInfoDesc : public TObject {
    QX_CLASS(TQxBOFieldInfoDesc, TObject)
public:
    TQxBOFieldInfoDesc(Integer AFieldCode, Integer ASecurityMask, bool AWithNull)
        : fFieldCode(AFieldCode), fSecurityMask(ASecurityMask), fWithNull(AWithNull) {}
    Integer FieldCode() const { return fFieldCode; }
    Integer SecurityMask() const { return fSecurityMask; }
    bool WithNull() const { return fWithNull; }

private:
    Integer fFieldCode;
    Integer fSecurityMask;
    bool fWithNull;
};

class TQxBOFieldInfoDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxBOFieldInfoDescriptor, TQxPersistCustomDescriptor)
public:
    explicit TQxBOFieldInfoDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxBOFieldInfoDescriptor() override;
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\DYNSQL\\BOFIELDS\\"; }

    Integer BOFieldInfoCount() const { return static_cast<Integer>(fInfos.size()); }
    TQxBOFieldInfoDesc* GetFieldInfo(Integer AIndex) const;
    // Replaces the entry of the same field code (which moves to the end).
    TQxBOFieldInfoDesc* NewFieldInfo(Integer AFieldCode, Integer ASecurityMask, bool AWithNull);
    void DeleteFieldInfo(TQxBOFieldInfoDesc* AFieldInfo);

protected:
    void ClearData() override;

private:
    std::vector<std::unique_ptr<TQxBOFieldInfoDesc>> fInfos;
};

// Iterators over the stored items; each item is the subkey named by a packed GUID.
class TQxDynamicSQLIterator : public TQxCustomDescriptorIterator {
    QX_CLASS(TQxDynamicSQLIterator, TQxCustomDescriptorIterator)
public:
    explicit TQxDynamicSQLIterator(const IPtr<IQxApplicationContext>& AAppContext);
    TQxDynamicSQLDescriptor* NewSQL(const TGUID& AGuid);
    bool DeleteSQL(const TGUID& AGuid);

protected:
    std::unique_ptr<TQxCustomDescriptor> CreateDescriptor(const String& AName) override;
    void LoadNames(TStringList* ANames) override;
};

class TQxProgPointIterator : public TQxCustomDescriptorIterator {
    QX_CLASS(TQxProgPointIterator, TQxCustomDescriptorIterator)
public:
    explicit TQxProgPointIterator(const IPtr<IQxApplicationContext>& AAppContext);
    TQxProgPointDescriptor* NewProgPoint(const TGUID& AGuid);
    bool DeleteProgPoint(const TGUID& AGuid);

protected:
    std::unique_ptr<TQxCustomDescriptor> CreateDescriptor(const String& AName) override;
    void LoadNames(TStringList* ANames) override;
};

class TQxCustomProgPointRelationsIterator : public TQxCustomDescriptorIterator {
    QX_CLASS(TQxCustomProgPointRelationsIterator, TQxCustomDescriptorIterator)
public:
    TQxCustomProgPointRelationsIterator(const IPtr<IQxApplicationContext>& AAppContext, TQxDescriptorClass AClass,
                                        const String& ARootKey, const TGUID& AMaster);
    const TGUID& Master() const { return fMaster; }
    TQxCustomProgPointRelationDescriptor* NewRelation(const TGUID& AGuid);
    // Compares the unpacked item names; the items are not opened.
    bool DeleteRelation(const TGUID& AGuid);

protected:
    std::unique_ptr<TQxCustomDescriptor> CreateDescriptor(const String& AName) override;
    void LoadNames(TStringList* ANames) override;

private:
    TGUID fMaster;
};

class TQxProgPointRelationsIterator : public TQxCustomProgPointRelationsIterator {
    QX_CLASS(TQxProgPointRelationsIterator, TQxCustomProgPointRelationsIterator)
public:
    TQxProgPointRelationsIterator(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& AMaster);
};

// The process-wide maps of program points to their names and of dynamic sources to their program point,
// loaded once on the first request (under a lock) and kept until FreeProgPoints.
class CFxDynSql {
public:
    CFxDynSql() = delete;
    static String GetProgPointName(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& AProgPoint);
    static String GetProgPointName(const IPtr<IQxApplicationContext>& AAppContext, const String& AProgPoint);
    // The packed program point of a dynamic source; the packed null GUID when it has none.
    static String GetProgPointForDynSource(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ADynSource);
    static String GetProgPointForDynSource(const IPtr<IQxApplicationContext>& AAppContext, const String& ADynSource);
    // Clears AGuids, then copies the program points into it (packed GUIDs, their names as data).
    static void FillProgPointGuids(const IPtr<IQxApplicationContext>& AAppContext, const IPtr<IQxStrings<String>>& AGuids);
    static void FreeProgPoints();
    static String GetDynSourceName(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ADynSource);
    // In the process-wide top application context.
    static bool ExistConditionByName(const String& AConditionName, const TGUID& ADynSource);

    // The loader of the two maps; a replacement may be installed (nil restores this one). It runs under the
    // maps' lock: what it asks of CFxDynSql is refused with EInvalidOperation.
    using TFillProgPoints = void (*)(const IPtr<IQxApplicationContext>& AAppContext,
                                     const IPtr<IQxStrings<String>>& AProgPoints,
                                     const IPtr<IQxStrings<String>>& ADynSources);
    static void FillProgPoints(const IPtr<IQxApplicationContext>& AAppContext, const IPtr<IQxStrings<String>>& AProgPoints,
                               const IPtr<IQxStrings<String>>& ADynSources);
    static void SetFillProgPoints(TFillProgPoints AProc);
};

// Registers the persistent classes of the dynamic-SQL descriptors.
void InitializeuDynamicSQLDescriptors();
void FinalizeuDynamicSQLDescriptors();
