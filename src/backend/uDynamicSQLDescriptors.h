// Dynamic SQL kept in the repository: the descriptor of a dynamic SQL (datasets with their fields and
// table aliases, conditions with one SQL fragment per condition kind, keys), the legislative filter every
// part carries, the parser that finds which joined table a JOIN fragment binds to, and the descriptors of
// program points, reporting groups, relations, condition templates and business-field info with their
// iterators.
#pragma once

#include <memory>
#include <vector>

#include "backend/iDynamicSQL.h"
#include "persist/uDataTypes.h"
#include "runtime/iLocalization.h"

class TStrings;
class TStringList;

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
