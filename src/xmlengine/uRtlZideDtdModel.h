// The DTD object model: element types, attribute lists, general entities and notations of one document.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/xmlsupport/WideStrUtils.h"
#include "xmlengine/uRtlZideErrors.h"

// Declared ahead because the objects below point back at their model, element declaration or
// attribute collection before those classes are defined; for pointers the names are enough.
class TDtdModel;
class TDtdElementDecl;
class TDtdAttDeclCollection;

enum TDtdObjectType : uint8_t {
    DTD_UNDEFINED,
    DTD_ATTLIST_DECLARATION,
    DTD_ATTRIBUTE_DECLARATION,
    DTD_CONTENT_MODEL,
    DTD_ELEMENT_DECLARATION,
    DTD_ENTITY_DECLARATION,
    DTD_NOTATION_DECLARATION
};
enum TDtdOrigin : uint8_t { DTD_INTERNALLY_DECLARED, DTD_EXTERNALLY_DECLARED, DTD_PREDEFINED };
enum TDtdContentType : uint8_t {
    DTD_ANY_CONTENTTYPE,
    DTD_EMPTY_CONTENTTYPE,
    DTD_ELEMENT_CONTENTTYPE,
    DTD_MIXED_CONTENTTYPE,
    DTD_STRICT_MIXED_CONTENTTYPE
};
// The ordinals double as bit positions in TDtdContentModelTypes: a choice is 1, an element 2 and a
// sequence 4, so a set that allows a choice or a sequence is 5. Moving a value changes what such a
// mask means.
enum TDtdContentModelType : uint8_t { DTD_CHOICE_CM, DTD_ELEMENT_CM, DTD_SEQUENCE_CM };
using TDtdContentModelTypes = uint8_t; // bit n = ordinal n
enum TDtdFrequency : uint8_t { DTD_REQUIRED_FRQ, DTD_OPTIONAL_FRQ, DTD_ONE_OR_MORE_FRQ, DTD_ZERO_OR_MORE_FRQ };
enum TDtdEntityType : uint8_t { DTD_INTERNAL_ENTITY, DTD_EXTERNAL_ENTITY, DTD_PREDEFINED_ENTITY };
enum TDomAttrValueConstraint : uint8_t { AVC_DEFAULT, AVC_FIXED, AVC_IMPLIED, AVC_REQUIRED };
enum TDomPreparationStatus : uint8_t {
    PS_UNPREPARED,
    PS_INCOMPLETE,
    PS_INCOMPLETE_STANDALONE,
    PS_INCOMPLETE_NOT_STANDALONE,
    PS_INCOMPLETE_ABORTED,
    PS_INT_SUBSET_COMPLETED,
    PS_COMPLETED,
    PS_INEXISTANT
};

// Resolves an external entity: (Origin, BaseURI, PubId, SysId, out ReplacementText, out Error).
using TDomResolveEntityProc = TMethodEvent<TDtdOrigin, const String&, const String&, const String&, String&,
                                           TXmlErrorType&>;

// Common base of the declarations: a name, a kind, a key and the model it belongs to. The model is
// a plain pointer without ownership, so it must not be followed once the model is gone.
class TDtdObject : public TObject {
    QX_CLASS(TDtdObject, TObject)
public:
    TDtdObject(TDtdModel* aOwner, const String& aName);
    Int64 Key() const { return FKey; }
    virtual String Name() const { return FName; }
    TDtdObjectType ObjectType() const { return FObjectType; }
    TDtdModel* OwnerModel() const { return FOwnerModel; }

protected:
    String FName;
    TDtdObjectType FObjectType = DTD_UNDEFINED;
    TDtdModel* FOwnerModel;
    Int64 FKey;
};

// Ordered list of declaration objects; owns none of them.
class TDtdObjectList : public TObject {
    QX_CLASS(TDtdObjectList, TObject)
public:
    virtual TDtdObject* AppendNode(TDtdObject* obj);
    virtual void Delete(Integer index);
    virtual Integer IndexOf(const TDtdObject* obj) const;
    virtual TDtdObject* InsertBefore(TDtdObject* newObj, TDtdObject* refObj);
    virtual Integer Length() const { return static_cast<Integer>(FNodeList.size()); }
    virtual TDtdObject* Remove(TDtdObject* obj);
    virtual TDtdObject* Item(Integer index) const;
    // Forgets the pointers without deleting what they point to. Code that wants the objects gone
    // as well must delete them first, while the list can still reach them.
    void Clear() { FNodeList.clear(); }
    // Takes out every object of the set in one pass; the others keep their order.
    void RemoveAll(const std::unordered_set<const TDtdObject*>& objs);

protected:
    std::vector<TDtdObject*> FNodeList;
};

// Ordered list of declaration objects found by name; owns none of them.
class TDtdNamedObjectMap : public TObject {
    QX_CLASS(TDtdNamedObjectMap, TObject)
public:
    explicit TDtdNamedObjectMap(TDtdModel* aOwner) : FOwnerObject(aOwner) {}
    virtual Integer Length() const { return static_cast<Integer>(FObjectList.size()); }
    virtual TDtdObject* RemoveNamedItem(const String& name);
    virtual TDtdObject* SetNamedItem(TDtdObject* arg);
    // Empties the vector and the index together: a name left in FIndex would go on pointing to an
    // object that FObjectList no longer lists.
    virtual void Clear() {
        FObjectList.clear();
        FIndex.clear();
    }
    virtual TDtdObject* GetNamedItem(const String& name) const;
    virtual TDtdObject* Item(Integer index) const;
    TDtdModel* OwnerModel() const { return FOwnerObject; }

protected:
    std::vector<TDtdObject*> FObjectList;
    // the same objects by name (names are unique in a map): a DTD of many declarations is read in
    // time in proportion to its size
    std::unordered_map<String, TDtdObject*> FIndex;
    TDtdModel* FOwnerObject;
};

// One node of the tree that says what an element may contain: a choice, a sequence or a single
// element, with a frequency. (a,(b|c)*) is a sequence of the element a and a choice with
// DTD_ZERO_OR_MORE_FRQ, which in turn holds the elements b and c.
class TDtdContentModel : public TDtdObject {
    QX_CLASS(TDtdContentModel, TDtdObject)
public:
    TDtdContentModel(TDtdElementDecl* aOwnerElementDecl, const String& aName, TDtdContentModelType aContentModelType);
    TDtdContentModelType ContentModelType() const { return FContentModelType; }
    TDtdFrequency Frequency() const { return FFrequency; }
    // The frequency can still be set after construction, while the type has no setter. A new model
    // starts as DTD_REQUIRED_FRQ, that is, exactly once.
    void SetFrequency(TDtdFrequency f) { FFrequency = f; }
    const TDtdObjectList& SubModels() const { return FSubModels; }
    TDtdElementDecl* OwnerElementDecl() const { return FOwnerElementDecl; }
    bool Inuse() const { return FInuse; }
    TDtdContentModelTypes AllowedChildTypes() const { return FAllowedChildTypes; }

    // The position in source and the finding of non-determinism go by reference, so a caller can
    // carry both from one match call to the next.
    virtual bool MatchChoice(const TUtilsWideStringList& source, Integer& index, bool& isNonDeterministic,
                             bool optional);
    virtual bool MatchElement(const TUtilsWideStringList& source, Integer& index, bool& isNonDeterministic,
                              bool optional);
    virtual bool MatchOnce(const TUtilsWideStringList& source, Integer& index, bool& isNonDeterministic,
                           bool optional);
    virtual bool Match(const TUtilsWideStringList& source, Integer& index, bool& isNonDeterministic);
    virtual bool MatchSequence(const TUtilsWideStringList& source, Integer& index, bool& isNonDeterministic,
                               bool optional);
    virtual TDtdContentModel* AppendSubModel(TDtdContentModel* newCM);
    virtual TDtdContentModel* InsertBeforeSubModel(TDtdContentModel* newCM, TDtdContentModel* refCM);
    virtual TDtdContentModel* RemoveSubModel(TDtdContentModel* oldCM);

protected:
    friend class TDtdElementDecl;
    // The one walk behind the Match functions (step: 0 Match, 1 once, 2 a sequence, 3 a choice), without
    // recursion: a model is nested as deep as its text.
    static bool Run(TDtdContentModel* top, int step, bool optional, const TUtilsWideStringList& source,
                    Integer& index, bool& nd);
    TDtdContentModelTypes FAllowedChildTypes;
    TDtdContentModelType FContentModelType;
    TDtdFrequency FFrequency = DTD_REQUIRED_FRQ;
    // CheckNewSubModel refuses a model in use, which keeps a model from being hung into two places
    // of a tree.
    bool FInuse = false;
    // Set from the constructor's argument, also for a model that has no place in a tree yet; where
    // it is placed is told by FParentModel and FTopOf.
    TDtdElementDecl* FOwnerElementDecl;
    TDtdObjectList FSubModels;
    // the group that holds this model as a sub-model (nil: a top model)
    TDtdContentModel* FParentModel = nullptr;
    // the declaration whose top model this is (nil: none)
    TDtdElementDecl* FTopOf = nullptr;

private:
    // Refuses nil, a model in use and this model or a group it lies in (which would hold itself).
    void CheckNewSubModel(TDtdContentModel* newCM);
};

// Has no setters: a declaration gets its type, constraint, default and enumeration from the
// constructor, and callers can only read them afterwards.
class TDtdAttributeDecl : public TDtdObject {
    QX_CLASS(TDtdAttributeDecl, TDtdObject)
public:
    TDtdAttributeDecl(TDtdAttDeclCollection* aOwnerCollection, const String& aAttrName, const String& aDefaultValue,
                      const TUtilsWideStringList* aEnumeration, TXmlDataType aAttrType,
                      TDomAttrValueConstraint aConstraintType, TDtdOrigin aOrigin);
    TXmlDataType AttrType() const { return FAttrType; }
    // Look at ConstraintType before using this. With AVC_REQUIRED or AVC_IMPLIED a DTD gives no
    // default, so an empty text then means "none", whereas with AVC_DEFAULT or AVC_FIXED it is a
    // default that happens to be empty.
    const String& DefaultValue() const { return FDefaultValue; }
    TDomAttrValueConstraint ConstraintType() const { return FConstraintType; }
    const TUtilsWideStringList& Enumeration() const { return FEnumeration; }
    TDtdOrigin Origin() const { return FOrigin; }
    TDtdAttDeclCollection* OwnerCollection() const { return FOwnerCollection; }

protected:
    TXmlDataType FAttrType;
    String FDefaultValue;
    TDomAttrValueConstraint FConstraintType;
    TUtilsWideStringList FEnumeration;
    TDtdOrigin FOrigin;
    TDtdAttDeclCollection* FOwnerCollection;
};

// The attribute declarations of one element type, found by attribute name. The model keeps these
// collections in a map of their own, apart from the element declarations, so an attribute list can
// be held for an element type that has not been declared.
class TDtdAttDeclCollection : public TDtdObject {
    QX_CLASS(TDtdAttDeclCollection, TDtdObject)
public:
    TDtdAttDeclCollection(TDtdModel* aOwner, const String& aName);
    ~TDtdAttDeclCollection() override;
    const TDtdNamedObjectMap& AttributeDecls() const { return FAttributeDeclarations; }
    virtual void Clear();
    virtual TDtdAttributeDecl* FindAttributeDecl(const String& name) const;
    virtual bool RemoveAttributeDecl(const String& name);
    virtual bool SetAttributeDecl(const String& aAttrName, const String& aAttrValue,
                                  const TUtilsWideStringList* aEnumeration, TXmlDataType aAttrType,
                                  TDomAttrValueConstraint aConstraintType, TDtdOrigin aOrigin,
                                  TDtdAttributeDecl*& attributeDecl);

protected:
    TDtdNamedObjectMap FAttributeDeclarations;
};

// Holds the root of its content tree in FContentModel, nil at first, and separately a list of
// created models, so a model can exist before it is put into the tree.
class TDtdElementDecl : public TDtdObject {
    QX_CLASS(TDtdElementDecl, TDtdObject)
public:
    TDtdElementDecl(TDtdModel* aOwner, const String& aName, TDtdContentType aContentType, TDtdOrigin aOrigin);
    ~TDtdElementDecl() override;
    TDtdContentModel* ContentModel() const { return FContentModel; }
    TDtdContentType ContentType() const { return FContentType; }
    const TDtdObjectList& CreatedContentModels() const { return FCreatedContentModels; }
    TDtdOrigin Origin() const { return FOrigin; }
    virtual void Clear();
    virtual TDtdContentModel* CreateContentModel(const String& name, TDtdContentModelType contentModelType);
    // Takes the pointer by reference so that the caller's own variable can be reset; other copies
    // of the pointer are not updated.
    virtual void FreeAndNilContentModel(TDtdContentModel*& cm);
    virtual TDtdContentModel* ReplaceContentModel(TDtdContentModel* newContentModel);

protected:
    TDtdOrigin FOrigin;
    TDtdContentModelTypes FAllowedChildTypes;
    TDtdContentModel* FContentModel = nullptr;
    TDtdContentType FContentType;
    TDtdObjectList FCreatedContentModels;
};

// A general entity: internal with its replacement text, or external with its identifiers. The
// names in FEntityRefs link it to other entities, and FNoRecursionVersion lets a recursion check
// be reused while the model's entity graph stays the same.
class TDtdEntityDecl : public TDtdObject {
    QX_CLASS(TDtdEntityDecl, TDtdObject)
public:
    TDtdEntityDecl(TDtdModel* aOwner, const String& aName, const String& aReplacementText, const String& aPublicId,
                   const String& aSystemId, const String& aNotationName, const String& aBaseUri,
                   TDtdOrigin aOrigin);
    const String& BaseUri() const { return FBaseUri; }
    const TUtilsWideStringList& EntityRefs() const { return FEntityRefs; }
    // There is no field for the type, so it is worked out when asked for.
    TDtdEntityType EntityType() const;
    const String& NotationName() const { return FNotationName; }
    TDtdOrigin Origin() const { return FOrigin; }
    const String& PublicId() const { return FPublicId; }
    const String& ReplacementText() const { return FReplacementText; }
    const String& SystemId() const { return FSystemId; }
    bool IsResolved() const { return FIsResolved; }

    // The visited names are passed down the walk; CheckNoRecursion starts it with null because
    // nothing has been visited yet. The function is const, and the finding can still be noted
    // because FNoRecursionVersion is mutable.
    virtual bool CheckNoRecursionFrom(const TUtilsWideStringList* visited) const;
    // A notation name comes from an NDATA part, which makes an entity unparsed, so the empty name
    // is the whole test.
    virtual bool IsParsedEntity() const { return FNotationName.empty(); }
    virtual bool CheckNoRecursion() const { return CheckNoRecursionFrom(nullptr); }
    // Found free of recursion since the model's entity graph last changed.
    bool NoRecursionKnown() const;
    virtual TXmlErrorType ResolveReplacementText(const TDomResolveEntityProc& resolveEntityProc);

protected:
    void SetReplacementText(const String& s);
    // The model's entity-graph version at which this entity was last found free of recursion.
    mutable Int64 FNoRecursionVersion = -1;
    friend class TDtdModel;
    String FBaseUri;
    TUtilsWideStringList FEntityRefs;
    String FNotationName;
    TDtdOrigin FOrigin;
    String FPublicId;
    String FReplacementText;
    String FSystemId;
    bool FIsResolved = false;
};

class TDtdNotationDecl : public TDtdObject {
    QX_CLASS(TDtdNotationDecl, TDtdObject)
public:
    TDtdNotationDecl(TDtdModel* aOwner, const String& aName, const String& aPublicId, const String& aSystemId,
                     TDtdOrigin aOrigin);
    TDtdOrigin Origin() const { return FOrigin; }
    const String& PublicId() const { return FPublicId; }
    // May be empty while PublicId is set: a notation, unlike an external entity, can be declared
    // with a public identifier alone.
    const String& SystemId() const { return FSystemId; }

protected:
    TDtdOrigin FOrigin;
    String FPublicId;
    String FSystemId;
};

// Keeps four separate maps, so one name can stand for an element type, an attribute collection, an
// entity and a notation at the same time without a clash.
class TDtdModel : public TObject {
    QX_CLASS(TDtdModel, TObject)
public:
    TDtdModel();
    ~TDtdModel() override;
    // Copying is ruled out because the maps and declarations point back at their model: the
    // members of a copy would still refer to the first one.
    TDtdModel(const TDtdModel&) = delete;
    TDtdModel& operator=(const TDtdModel&) = delete;

    virtual void ClearDeclarations();
    virtual void SetPreparationStatus(TDomPreparationStatus value) { FPreparationStatus = value; }
    virtual void Clear();
    virtual TDtdAttDeclCollection* FindAttDeclCollection(const String& name) const;
    virtual TDtdAttributeDecl* FindAttributeDecl(const String& elementName, const String& attributeName) const;
    virtual TDtdElementDecl* FindElementDecl(const String& name) const;
    virtual TDtdEntityDecl* FindEntityDecl(const String& name) const;
    virtual TDtdNotationDecl* FindNotationDecl(const String& name) const;
    virtual bool RemoveAttributeDecl(const String& elementName, const String& attributeName);
    virtual bool RemoveElementDecl(const String& name);
    virtual bool RemoveEntityDecl(const String& name);
    virtual bool RemoveNotationDecl(const String& name);
    virtual bool SetAttributeDecl(const String& elementName, const String& attrName, const String& attrValue,
                                  const TUtilsWideStringList* enumeration, TXmlDataType attrType,
                                  TDomAttrValueConstraint constraintType, TDtdOrigin origin,
                                  TDtdAttributeDecl*& attributeDecl);
    virtual bool SetElementDecl(const String& name, TDtdContentType contentType, TDtdOrigin origin,
                                TDtdElementDecl*& elementDecl);
    virtual bool SetEntityDecl(const String& name, const String& replacementText, const String& publicId,
                               const String& systemId, const String& notationName, const String& baseUri,
                               TDtdOrigin origin, TDtdEntityDecl*& entityDecl);
    virtual bool SetNotationDecl(const String& name, const String& publicId, const String& systemId,
                                 TDtdOrigin origin, TDtdNotationDecl*& notationDecl);
    // Counts up before returning: from the initial FLastKey of 0 the first key is 1, and two calls
    // in a row give different keys.
    Int64 NextKey() { return ++FLastKey; }
    void ResetToDefaults();

    const String& ExtSubsetSysId() const { return FExtSubsetSysId; }
    void SetExtSubsetSysId(const String& v) { FExtSubsetSysId = v; }
    const String& IntSubsetSysId() const { return FIntSubsetSysId; }
    void SetIntSubsetSysId(const String& v) { FIntSubsetSysId = v; }
    bool PEsInIntSubset() const { return FPEsInIntSubset; }
    void SetPEsInIntSubset(bool v) { FPEsInIntSubset = v; }
    TDomPreparationStatus PreparationStatus() const { return FPreparationStatus; }
    // The maps go out as const references for walking and looking up; changes go through the Set
    // and Remove functions above.
    const TDtdNamedObjectMap& AttDeclCollections() const { return FAttDeclCollections; }
    const TDtdNamedObjectMap& ElementDecls() const { return FElementDeclarations; }
    const TDtdNamedObjectMap& EntityDecls() const { return FEntityDeclarations; }
    const TDtdNamedObjectMap& NotationDecls() const { return FNotationDeclarations; }

    // Changes whenever a declaration may close a cycle among the entities found free of one before:
    // an entity declared under a name that earlier replacement texts refer to, or new references.
    Int64 EntityGraphVersion() const { return FEntityGraphVersion; }
    void NoteEntityRefs(const TUtilsWideStringList& refs, bool changed);
    const TDtdEntityDecl* FindEntityDeclFast(const String& name) const;

protected:
    // Starts at 0 while an entity's FNoRecursionVersion starts at -1, so a new entity does not
    // pass for one already checked.
    Int64 FEntityGraphVersion = 0;
    // Names count here even while undeclared. If a refers to b before b exists, a is free of
    // recursion; declaring b with a reference to a then closes a cycle, so a new entity under a
    // name in this set has to change the version.
    std::unordered_set<String> FReferencedEntityNames;
    // A second index of the entities beside FEntityDeclarations. Both must change together, or a
    // name left here would point to a removed declaration.
    std::unordered_map<String, TDtdEntityDecl*> FEntityIndex;
    String FExtSubsetSysId;
    String FIntSubsetSysId;
    Int64 FLastKey = 0;
    bool FPEsInIntSubset = false;
    TDomPreparationStatus FPreparationStatus = PS_UNPREPARED;
    bool FSetDefaults = false;
    // The maps receive this while the model is still being constructed, which works because their
    // constructor just stores the pointer.
    TDtdNamedObjectMap FAttDeclCollections{this};
    TDtdNamedObjectMap FElementDeclarations{this};
    TDtdNamedObjectMap FEntityDeclarations{this};
    TDtdNamedObjectMap FNotationDeclarations{this};
};

// One token of an attribute value or entity literal: a text character, a character reference (the bare
// digits, "x" included) or an entity reference (the bare name); Error is set for a reference cut off.
struct TXmlAttrValueToken {
    // "&#65;" gives a CharRef with the value "65", "&#x41;" one with "x41", and "&lt;" an
    // EntityRef with "lt"; the leading "x" is what tells hexadecimal from decimal.
    enum Kind : uint8_t { Text, CharRef, EntityRef } TokenKind;
    String Value;
    TXmlErrorType Error;
};
// Splits without resolving: "a&#65;&b;" gives the Text "a", the CharRef "65" and the EntityRef
// "b", in the order of the text.
std::vector<TXmlAttrValueToken> XmlTokenizeAttrValue(const String& s);
