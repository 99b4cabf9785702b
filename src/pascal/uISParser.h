// Code-completion entities of scripts and the parser that collects them from script texts.
#pragma once

#include <memory>
#include <vector>

#include "pascal/aoSimplePasPar.h"

class TStrings;
class TStringList;
class TIcon;

enum TSpStatementType : uint8_t {
    stRoot, stUses, stFunction, stProcedure, stFormalParam, stVar, stType, stConst, stLocalVar, stLocalType,
    stLocalConst, stClass, stConstructor, stDestructor, stClassFunction, stClassProcedure, stEvent, stProperty,
    stIndexProperty, stEnum, stEnumSet, stEnumVar, stEnumSetVar, stMethod, stReserved, stUnknown, stDataField,
    stDataClass
};

// Where an entity came from, besides the names of parsed modules.
extern const String sSpModuleLocal;    // "-loc-"
extern const String sSpModuleSystem;   // "-sys-"
extern const String sSpModuleReserved; // "-reserved-"

bool IsRoutineKind(TSpStatementType AKind);

class TSpParEntity;
using TSpParEntities = std::vector<TSpParEntity*>;

// One named symbol of a script. An entity owns its children; freeing it detaches it from its parent.
class TSpParEntity : public TObject {
    QX_CLASS(TSpParEntity, TObject)
public:
    // A null parent makes the new entity a root; otherwise the parent owns it, so the pointer that
    // is handed around is borrowed.
    explicit TSpParEntity(TSpParEntity* AParent);
    ~TSpParEntity() override;

    TSpParEntity* Parent() const { return fParent; }
    void SetParent(TSpParEntity* Value);
    TSpStatementType StatementKind() const { return fStatementKind; }
    void SetStatementKind(TSpStatementType Value);
    const String& NameEnt() const { return fNameEnt; }
    // A parentless entity is the root and keeps the name "ROOT".
    void SetNameEnt(const String& Value);
    const String& TypeEnt() const { return fTypeEnt; }
    void SetTypeEnt(const String& Value);
    // Appends to the type text in place (a long enumeration is collected name by name).
    void AppendTypeEnt(const String& Value);
    const String& ValueEnt() const { return fValueEnt; }
    // Stores the text without calling Changed, as do the other setters with inline bodies here
    // (lines, token position, EnumPar, ResultText). Setting them leaves TreeVersion as it was, so
    // answers remembered by the parser stay in use.
    void SetValueEnt(const String& Value) { fValueEnt = Value; }
    const String& ModuleName() const { return fModuleName; }
    void SetModuleName(const String& Value);
    // Hands out the entity's own live list, not a copy. Freeing a child detaches it from this
    // list, so a loop that deletes children must not go on with iterators taken before the
    // deletion.
    const TSpParEntities& KindPars() const { return fKindPars; }
    Integer StartLineNumber() const { return fStartLineNumber; }
    void SetStartLineNumber(Integer Value) { fStartLineNumber = Value; }
    Integer EndLineNumber() const { return fEndLineNumber; }
    void SetEndLineNumber(Integer Value) { fEndLineNumber = Value; }
    Integer TokenPos() const { return fTokenPos; }
    void SetTokenPos(Integer Value) { fTokenPos = Value; }
    const String& EnumPar() const { return fEnumPar; }
    void SetEnumPar(const String& Value) { fEnumPar = Value; }
    const String& Param() const { return fParam; }
    void SetParam(const String& Value);
    // Falls back to the entity's name while no result text is set: an entity named Foo without one
    // answers Foo. A caller therefore cannot tell from the answer whether a text was set.
    String ResultText() const { return fResultText.empty() ? fNameEnt : fResultText; }
    void SetResultText(const String& Value) { fResultText = Value; }
    // The entity keeps ownership; the pointer is nil without an icon and goes stale when SetIcon
    // replaces or frees it.
    TIcon* Icon() const { return fIcon.get(); }
    // nil frees the entity's icon; another icon is copied into the entity's own one.
    void SetIcon(TIcon* Value);

    String Arguments() const;
    String NameWithParent() const;
    String ParentClass() const;
    String FullPath() const;
    String ParamTypeMethod() const;
    String ParamNameMethod() const;
    String ParamFormalParMethod() const;
    String ParamResultMethod() const;

    Integer Level() const;
    bool IsFirstLevel() const { return Level() == 1; }
    bool IsLocalParam() const;
    bool IsLocalParamAtLine(Integer ALine, const String& AModuleName) const;
    bool IsCorrectParentClass(const String& AClass, const String& AIdentifier, Integer& ALevel) const;

    // Grows whenever the tree below the root changes, so that remembered answers can tell they are stale.
    uint64_t TreeVersion() const;
    // Whether a child still has no name (every declaration opens unnamed and is sought among its siblings).
    bool HasUnnamedChild() const { return fUnnamedChildren > 0; }

private:
    void Changed();

    // Borrowed pointer, null for the root. Ownership runs downwards through fKindPars.
    TSpParEntity* fParent = nullptr;
    TSpStatementType fStatementKind = stUnknown;
    String fNameEnt;
    String fTypeEnt;
    String fValueEnt;
    Integer fStartLineNumber = 0;
    Integer fEndLineNumber = 0;
    Integer fTokenPos = 0;
    TSpParEntities fKindPars;
    String fModuleName;
    String fEnumPar;
    String fParam;
    String fResultText;
    // TIcon is merely declared in this header, so the constructor and destructor of the entity
    // must be defined where the full type is known; unique_ptr cannot delete an incomplete type.
    std::unique_ptr<TIcon> fIcon;
    uint64_t fTreeVersion = 0; // kept by the root
    // A counter, so that HasUnnamedChild answers without walking the children. It has to stay in
    // step whenever a child is added, removed, named or has its name cleared.
    Integer fUnnamedChildren = 0;
};

// procedure(const AModuleName: string; AStream: TStrings) of object
using TSpGetUsesStreamEvent = TMethodEvent<const String&, TStrings*>;

// What is remembered of the last queries. The fields from Filter to FindAtBegin match the
// parameters of CorrrectCompletion in type and order, except its result list; LastFullname and
// LastY match those of GetParameters.
struct TSpLastParamRec {
    String Filter;
    String Identifier;
    String LastType;
    String ModuleName;
    Integer Line = 0;
    bool FindAtBegin = false;
    bool LastResult = false;
    String LastFullname;
    Integer LastY = 0;
    String LastResultParams;
};

// The parser that feeds code completion: while the grammar runs, declarations become entities.
class TSpPasPar : public TLxSimplePasPar {
    QX_CLASS(TSpPasPar, TLxSimplePasPar)
public:
    TSpPasPar();
    ~TSpPasPar() override;

    bool Parse(TStringList* AStrings, const String& AModuleName, bool AWithImplementation);
    bool ParseModule(TStringList* AStrings, const String& AModuleName);
    void LoadUsedModules();
    TSpParEntity* CreateNewEntity(TSpParEntity* AParent, TSpStatementType AStatementKind, const String& AName);
    // Falls back to the root when nothing is active, so grammar handlers can attach declarations
    // without testing for null as long as the root exists.
    TSpParEntity* GetActiveEntity() const { return fActiveEntity ? fActiveEntity : fRootEntity.get(); }
    // Null selects the root, which is stored as a real pointer. Passing the parent of the root
    // thus keeps the parser on the root.
    void SetActiveEntity(TSpParEntity* Value) { fActiveEntity = Value ? Value : fRootEntity.get(); }
    bool IsModuleLoaded(const String& AModuleName) const;
    void ClearEntitiesByModuleName(const String& AModuleName);
    void ClearEntitiesByUnitName(const String& AUnitName);
    void ClearEntitiesWithoutBasic();
    void ClearReserved();
    TSpParEntity* CreateNewEntityByHeadFunc(const String& AModuleName, const String& AFuncStr);
    TSpParEntity* RootEntity() const { return fRootEntity.get(); }

    TSpGetUsesStreamEvent OnGetUsesStreamEvent;

    // Completion queries.
    bool CorrrectCompletion(const String& AFilter, const String& AIdentifier, const String& AType,
                            const String& AModuleName, Integer ALine, bool AFindAtBegin, TStringList* AResultList);
    // AChain and AType are non-const references that the call may change; pass a copy of the chain
    // if its text is needed afterwards.
    String GetTypeChain(String& AChain, const String& AIdentifier, const String& AModuleName, Integer ALine,
                        String& AType);
    TSpParEntity* FindEntityByName(TSpParEntity* AParent, const String& AName, Integer ALine);
    String GetParameters(const String& AFullName, Integer ALine);
    String CorrectTextForNameFull(const String& AText);
    bool IsTypeCompatible(const String& AName, const String& AType);
    // Static, as it needs no parser state, and can therefore be handed over as a plain comparison
    // function.
    static Integer CompareByLevel(const String& AKey1, const String& AKey2);

protected:
    // From here on the methods replace virtual ones of the grammar. Their signatures must follow
    // TLxSimplePasPar; with override a mismatch fails to compile instead of silently dropping out
    // of the parse.
    void Expected(TptTokenKind Sym) override;
    void NextToken() override;
    void UsedUnitName() override;
    void TypeDeclaration() override;
    void TypeName() override;
    void TypeKind() override;
    void TypeId() override;
    void SimpleParameterType() override;
    void ReturnType() override;
    void IdentifierList() override;
    void EnumeratedTypeItem() override;
    void ClassType() override;
    void QualifiedIdentifier() override;
    void ClassMethodHeading() override;
    void ClassProperty() override;
    void PropertyName() override;
    void ClassMethodOrProperty() override;
    void FunctionMethodName() override;
    void ProcedureMethodName() override;
    void ConstructorName() override;
    void DestructorName() override;
    void FunctionMethodDeclaration() override;
    void ProcedureMethodDeclaration() override;
    void FunctionProcedureName() override;
    void ExportedHeading() override;
    void ParameterNameList() override;
    void ParameterName() override;
    void FormalParameterList() override;
    void VarDeclaration() override;
    void VarName() override;
    void ConstantDeclaration() override;
    void ConstantName() override;
    void ConstantValue() override;
    void ImplementationSection() override;

private:
    TSpParEntity* Active() const { return GetActiveEntity(); }
    void CloseActive();
    void ForgetActiveWithin(const TSpParEntity* AEntity);
    // Compares addresses, so an entity of another parser's tree is not the root here, even if it
    // is the root there.
    bool IsRoot(const TSpParEntity* AEntity) const { return AEntity == fRootEntity.get(); }
    void NameOrSibling(TSpStatementType ASiblingKind);
    void OpenDeclaration(TSpStatementType AGlobal, TSpStatementType ALocal);
    // Forgets remembered answers when the tree has changed since they were given.
    void ForgetStaleAnswers();
    TSpParEntity* SearchForType(String& AName, const String& ATypeFilter, Integer AMode, Integer ALine,
                                const String& AModule);
    String TypeChain(String& AChain, const String& AIdentifier, const String& AModuleName, Integer ALine,
                     String& AType, Integer ADepth);
    String ParameterText(const TSpParEntity* AEntity) const;

    std::vector<TSpParEntity*> fWorkList;
    // Owns the whole entity tree: freeing the root frees its children, and they free theirs.
    // Pointers kept elsewhere in the parser are borrowed from it.
    std::unique_ptr<TSpParEntity> fRootEntity;
    // Points into the tree under fRootEntity. When the entity it names, or one of that entity's
    // ancestors, is freed, it must be reset first; null counts as the root.
    TSpParEntity* fActiveEntity = nullptr;
    Integer fBeginLevel = 0;
    Integer fMethodLevel = 0;
    String fModuleName;
    String fNameInTypeDecl;
    bool fWithImplementation = false;
    bool fStartIdentifierList = false;
    bool fInClass = false;
    // Starts at -1, which no real text position equals, so position 0 still counts as new.
    Integer fLastPos = -1;
    std::unique_ptr<TStringList> fLastResultList;
    TSpLastParamRec fLastParamRec;
    bool fHasLastCompletion = false;
    // The tree version that the remembered answers belong to. If the root's TreeVersion has moved
    // on, say from 41 to 42, the answers are stale.
    uint64_t fAnswersVersion = 0;
};
