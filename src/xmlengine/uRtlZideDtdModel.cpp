#include "xmlengine/uRtlZideDtdModel.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/xmlsupport/XmlRules.h"

using namespace XmlRules;

namespace {
constexpr TDtdContentModelTypes CM_GROUPS =
    (1u << DTD_CHOICE_CM) | (1u << DTD_ELEMENT_CM) | (1u << DTD_SEQUENCE_CM);
void CheckName(const String& name) {
    if (!IsXmlName(name)) throw EInvalid_Character_Err(u"Invalid character error.");
}
// Checked before the object takes a key, so that a refused declaration leaves the model as it was.
void CheckNotation(const String& name, const String& publicId, const String& systemId) {
    CheckName(name);
    for (Char c : publicId)
        if (!IsXmlPubidChar(c)) throw EInvalid_Character_Err(u"Invalid character error.");
    if (!IsXmlChars(systemId) || (systemId.find(u'"') != String::npos && systemId.find(u'\'') != String::npos))
        throw EInvalid_Character_Err(u"Invalid character error.");
}
} // namespace

std::vector<TXmlAttrValueToken> XmlTokenizeAttrValue(const String& s) {
    std::vector<TXmlAttrValueToken> tokens;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != u'&') {
            tokens.push_back({TXmlAttrValueToken::Text, String(1, s[i]), ET_NONE});
            ++i;
            continue;
        }
        TXmlAttrValueToken t;
        ++i;
        if (i < s.size() && s[i] == u'#') {
            t.TokenKind = TXmlAttrValueToken::CharRef;
            t.Error = ET_UNCLOSED_CHAR_REF;
            ++i;
        } else {
            t.TokenKind = TXmlAttrValueToken::EntityRef;
            t.Error = ET_UNCLOSED_ENTITY_REF;
        }
        while (i < s.size()) {
            Char c = s[i++];
            if (c == u';') {
                t.Error = ET_NONE;
                break;
            }
            t.Value += c;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// ---- TDtdObject and lists ----

TDtdObject::TDtdObject(TDtdModel* aOwner, const String& aName) : FName(aName), FOwnerModel(aOwner) {
    if (!aOwner) throw EAccessViolation(u"Owner DTD subset model not specified.");
    FKey = aOwner->NextKey();
}

TDtdObject* TDtdObjectList::AppendNode(TDtdObject* obj) {
    // a nil entry would be read back as an object by every walk of the list
    if (!obj) throw ENot_Supported_Err(u"Not supported error.");
    FNodeList.push_back(obj);
    return obj;
}

void TDtdObjectList::Delete(Integer index) {
    if (index < 0 || index >= Length()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
    FNodeList.erase(FNodeList.begin() + index);
}

Integer TDtdObjectList::IndexOf(const TDtdObject* obj) const {
    auto it = std::find(FNodeList.begin(), FNodeList.end(), obj);
    return it == FNodeList.end() ? -1 : static_cast<Integer>(it - FNodeList.begin());
}

TDtdObject* TDtdObjectList::InsertBefore(TDtdObject* newObj, TDtdObject* refObj) {
    if (!newObj) throw ENot_Supported_Err(u"Not supported error.");
    if (!refObj) return AppendNode(newObj);
    // before itself is where it is already: a second entry of it would be one too many
    if (newObj == refObj && IndexOf(refObj) >= 0) return newObj;
    Integer i = IndexOf(refObj);
    if (i < 0) throw EListError(u"List index out of bounds (-1)");
    FNodeList.insert(FNodeList.begin() + i, newObj);
    return newObj;
}

TDtdObject* TDtdObjectList::Remove(TDtdObject* obj) {
    Integer i = IndexOf(obj);
    if (i >= 0) FNodeList.erase(FNodeList.begin() + i);
    return obj;
}

void TDtdObjectList::RemoveAll(const std::unordered_set<const TDtdObject*>& objs) {
    FNodeList.erase(std::remove_if(FNodeList.begin(), FNodeList.end(), [&](TDtdObject* o) { return objs.count(o) > 0; }),
                    FNodeList.end());
}

TDtdObject* TDtdObjectList::Item(Integer index) const {
    return index < 0 || index >= Length() ? nullptr : FNodeList[index];
}

TDtdObject* TDtdNamedObjectMap::GetNamedItem(const String& name) const {
    auto it = FIndex.find(name);
    return it == FIndex.end() ? nullptr : it->second;
}

TDtdObject* TDtdNamedObjectMap::Item(Integer index) const {
    return index < 0 || index >= Length() ? nullptr : FObjectList[index];
}

TDtdObject* TDtdNamedObjectMap::RemoveNamedItem(const String& name) {
    TDtdObject* o = GetNamedItem(name);
    if (!o) throw ENot_Found_Err(u"Not found error.");
    FObjectList.erase(std::find(FObjectList.begin(), FObjectList.end(), o));
    FIndex.erase(name);
    return o;
}

TDtdObject* TDtdNamedObjectMap::SetNamedItem(TDtdObject* arg) {
    TDtdObject* old = GetNamedItem(arg->Name());
    if (old) RemoveNamedItem(arg->Name());
    FObjectList.push_back(arg);
    FIndex[arg->Name()] = arg;
    return old;
}

// ---- content models ----

TDtdContentModel::TDtdContentModel(TDtdElementDecl* aOwnerElementDecl, const String& aName,
                                   TDtdContentModelType aContentModelType)
    : TDtdObject(aOwnerElementDecl->OwnerModel(), aContentModelType == DTD_ELEMENT_CM ? aName : String()),
      FAllowedChildTypes(aContentModelType == DTD_ELEMENT_CM ? 0 : CM_GROUPS),
      FContentModelType(aContentModelType), FOwnerElementDecl(aOwnerElementDecl) {
    FObjectType = DTD_CONTENT_MODEL;
}

void TDtdContentModel::CheckNewSubModel(TDtdContentModel* newCM) {
    if (!newCM) throw ENot_Supported_Err(u"Not supported error.");
    if (newCM->FInuse) throw EInuse_Err(u"Content model in use error.");
    // a model not in use is the top of its own tree: it may not be this one or hold it, or the model would
    // contain itself and the match and the freeing would run round it for ever. One without sub-models holds
    // nothing: the walk up is needed only for a group that has some (a reader nests new, empty groups).
    bool ring = newCM == this;
    if (!ring && newCM->FSubModels.Length() > 0)
        for (const TDtdContentModel* m = FParentModel; m && !ring; m = m->FParentModel) ring = m == newCM;
    if (ring) throw EHierarchy_Request_Err(u"Hierarchy request error: a content model cannot contain itself.");
}

TDtdContentModel* TDtdContentModel::AppendSubModel(TDtdContentModel* newCM) {
    CheckNewSubModel(newCM);
    FSubModels.AppendNode(newCM);
    newCM->FInuse = true;
    newCM->FParentModel = this;
    return newCM;
}

TDtdContentModel* TDtdContentModel::InsertBeforeSubModel(TDtdContentModel* newCM, TDtdContentModel* refCM) {
    CheckNewSubModel(newCM);
    FSubModels.InsertBefore(newCM, refCM);
    newCM->FInuse = true;
    newCM->FParentModel = this;
    return newCM;
}

TDtdContentModel* TDtdContentModel::RemoveSubModel(TDtdContentModel* oldCM) {
    if (FSubModels.IndexOf(oldCM) < 0) throw ENot_Found_Err(u"Node not found error.");
    FSubModels.Remove(oldCM);
    oldCM->FInuse = false;
    oldCM->FParentModel = nullptr;
    return oldCM;
}

// The matcher is greedy and never backtracks: each particle takes as many children as it can. A
// deterministic model needs no more; a model that is not deterministic shows itself when two
// alternatives of one choice take children at the same place (the flag), or rejects content that a
// later particle needed.
// A model may be nested as deep as its text: the walk keeps its open groups on a stack of its own, not in
// calls. Each frame is one call of Match, of a sequence or of a choice, resumed when the sub-model it
// asked for has answered (ok, the position after it, and whether the model showed itself not deterministic).
bool TDtdContentModel::Run(TDtdContentModel* top, int step, bool optional, const TUtilsWideStringList& source,
                           Integer& index, bool& nd) {
    enum : int { kMatch, kOnce, kSequence, kChoice };
    struct TFrame {
        TDtdContentModel* Model;
        int Step;
        bool Optional;
        Integer Index;
        int Stage = 0;
        Integer At = 0, End = 0, Next = 0;
        bool Result = false, Nd = false, Matched = false, Consumed = false;
    };
    std::vector<TFrame> stack;
    bool rOk = false, rNd = false;
    Integer rIndex = index;
    // One pass of a model: an element answers at once, a group gets a frame. True when it answered.
    auto once = [&](TDtdContentModel* cm, Integer at, bool opt) {
        if (cm->FContentModelType == DTD_ELEMENT_CM) {
            rIndex = at;
            rOk = cm->MatchElement(source, rIndex, rNd, opt);
            return true;
        }
        if (cm->FContentModelType != DTD_SEQUENCE_CM && cm->FContentModelType != DTD_CHOICE_CM) {
            rOk = true, rNd = false, rIndex = at;
            return true;
        }
        stack.push_back({cm, cm->FContentModelType == DTD_SEQUENCE_CM ? kSequence : kChoice, opt, at});
        return false;
    };
    auto finish = [&](bool ok, Integer at, bool isNd) {
        rOk = ok, rIndex = at, rNd = isNd;
        stack.pop_back();
    };
    if (step == kOnce) {
        if (once(top, index, optional)) {
            index = rIndex, nd = rNd;
            return rOk;
        }
    } else {
        stack.push_back({top, step, optional, index});
    }
    while (!stack.empty()) {
        const size_t k = stack.size() - 1;
        TFrame& f = stack[k];
        TDtdContentModel* cm = f.Model;
        const Integer count = cm->FSubModels.Length();
        auto sub = [&](Integer i) { return static_cast<TDtdContentModel*>(cm->FSubModels.Item(i)); };
        if (f.Step == kMatch) {
            const TDtdFrequency frq = cm->FFrequency;
            const bool repeats = frq == DTD_ONE_OR_MORE_FRQ || frq == DTD_ZERO_OR_MORE_FRQ;
            switch (f.Stage) {
            case 0:
                f.Stage = 1;
                if (!once(cm, f.Index, frq == DTD_OPTIONAL_FRQ || frq == DTD_ZERO_OR_MORE_FRQ)) continue;
                [[fallthrough]];
            case 1: {
                TFrame& g = stack[k];
                g.Result = rOk, g.Nd = rNd, g.Index = rIndex;
                if (!repeats) {
                    finish(g.Result && !g.Nd, g.Index, g.Nd);
                    continue;
                }
                g.Stage = 2;
                continue;
            }
            case 2:
                // a repetition that takes nothing ends the loop, so it always ends
                if (!f.Result || f.Nd || f.Index >= source.Count()) {
                    finish(f.Result && !f.Nd, f.Index, f.Nd);
                    continue;
                }
                f.At = f.Index;
                f.Stage = 3;
                if (!once(cm, f.At, false)) continue;
                [[fallthrough]];
            case 3: {
                TFrame& g = stack[k];
                g.Nd = rNd;
                if (!rOk || rNd || rIndex == g.At) {
                    finish(g.Result && !g.Nd, g.Index, g.Nd);
                    continue;
                }
                g.Index = rIndex;
                g.Stage = 2;
                continue;
            }
            }
        } else if (f.Step == kSequence) {
            if (f.Stage == 0) {
                f.At = f.Index;
                f.Stage = 1;
            } else if (!rOk) {
                // a partly matched optional sequence counts as absent
                finish(!rNd && f.Optional, f.Index, rNd);
                continue;
            } else {
                f.At = rIndex;
                ++f.Next;
            }
            if (f.Next >= count) {
                finish(true, f.At, false);
                continue;
            }
            const Integer at = f.At;
            stack.push_back({sub(f.Next), kMatch, false, at});
        } else { // choice
            if (f.Stage == 0) {
                f.End = f.Index;
                f.Stage = 1;
            } else {
                f.Nd = rNd;
                if (rOk) {
                    f.Matched = true;
                    if (rIndex != f.Index) {
                        if (f.Consumed) f.Nd = true;
                        else f.Consumed = true, f.End = rIndex;
                    }
                }
                ++f.Next;
            }
            if (f.Nd || f.Next >= count) {
                if (f.Nd) finish(false, f.Index, true);
                else finish(f.Matched || f.Optional, f.Matched ? f.End : f.Index, false);
                continue;
            }
            const Integer at = f.Index;
            stack.push_back({sub(f.Next), kMatch, false, at});
        }
    }
    index = rIndex;
    nd = rNd;
    return rOk;
}

// The matcher is greedy and never backtracks: each particle takes as many children as it can. A
// deterministic model needs no more; a model that is not deterministic shows itself when two
// alternatives of one choice take children at the same place (the flag), or rejects content that a
// later particle needed.
bool TDtdContentModel::Match(const TUtilsWideStringList& source, Integer& index, bool& nd) {
    return Run(this, 0, false, source, index, nd);
}

bool TDtdContentModel::MatchOnce(const TUtilsWideStringList& source, Integer& index, bool& nd, bool optional) {
    return Run(this, 1, optional, source, index, nd);
}

bool TDtdContentModel::MatchElement(const TUtilsWideStringList& source, Integer& index, bool& nd, bool optional) {
    nd = false;
    const bool found = index >= 0 && index < source.Count() && source.Strings(index) == FName;
    if (found) ++index;
    return found || optional;
}

bool TDtdContentModel::MatchSequence(const TUtilsWideStringList& source, Integer& index, bool& nd, bool optional) {
    return Run(this, 2, optional, source, index, nd);
}

bool TDtdContentModel::MatchChoice(const TUtilsWideStringList& source, Integer& index, bool& nd, bool optional) {
    return Run(this, 3, optional, source, index, nd);
}

// ---- attribute declarations ----

TDtdAttributeDecl::TDtdAttributeDecl(TDtdAttDeclCollection* aOwnerCollection, const String& aAttrName,
                                     const String& aDefaultValue, const TUtilsWideStringList* aEnumeration,
                                     TXmlDataType aAttrType, TDomAttrValueConstraint aConstraintType,
                                     TDtdOrigin aOrigin)
    : TDtdObject((CheckName(aAttrName), aOwnerCollection->OwnerModel()), aAttrName), FAttrType(aAttrType),
      FDefaultValue(aDefaultValue), FConstraintType(aConstraintType), FOrigin(aOrigin),
      FOwnerCollection(aOwnerCollection) {
    FObjectType = DTD_ATTRIBUTE_DECLARATION;
    if (aEnumeration) FEnumeration.Assign(*aEnumeration);
}

TDtdAttDeclCollection::TDtdAttDeclCollection(TDtdModel* aOwner, const String& aName)
    : TDtdObject((CheckName(aName), aOwner), aName), FAttributeDeclarations(aOwner) {
    FObjectType = DTD_ATTLIST_DECLARATION;
}

TDtdAttDeclCollection::~TDtdAttDeclCollection() { TDtdAttDeclCollection::Clear(); }

void TDtdAttDeclCollection::Clear() {
    for (Integer i = 0; i < FAttributeDeclarations.Length(); ++i) delete FAttributeDeclarations.Item(i);
    FAttributeDeclarations.Clear();
}

TDtdAttributeDecl* TDtdAttDeclCollection::FindAttributeDecl(const String& name) const {
    return static_cast<TDtdAttributeDecl*>(FAttributeDeclarations.GetNamedItem(name));
}

bool TDtdAttDeclCollection::RemoveAttributeDecl(const String& name) {
    if (!FindAttributeDecl(name)) return false;
    delete FAttributeDeclarations.RemoveNamedItem(name);
    return true;
}

bool TDtdAttDeclCollection::SetAttributeDecl(const String& aAttrName, const String& aAttrValue,
                                             const TUtilsWideStringList* aEnumeration, TXmlDataType aAttrType,
                                             TDomAttrValueConstraint aConstraintType, TDtdOrigin aOrigin,
                                             TDtdAttributeDecl*& attributeDecl) {
    if ((attributeDecl = FindAttributeDecl(aAttrName))) return false;
    auto d = std::make_unique<TDtdAttributeDecl>(this, aAttrName, aAttrValue, aEnumeration, aAttrType,
                                                 aConstraintType, aOrigin);
    FAttributeDeclarations.SetNamedItem(d.get());
    attributeDecl = d.release();
    return true;
}

// ---- element declarations ----

TDtdElementDecl::TDtdElementDecl(TDtdModel* aOwner, const String& aName, TDtdContentType aContentType,
                                 TDtdOrigin aOrigin)
    : TDtdObject((CheckName(aName), aOwner), aName), FOrigin(aOrigin),
      FAllowedChildTypes(aContentType == DTD_ANY_CONTENTTYPE || aContentType == DTD_EMPTY_CONTENTTYPE
                             ? 0
                             : (1u << DTD_CHOICE_CM) | (1u << DTD_SEQUENCE_CM)),
      FContentType(aContentType) {
    FObjectType = DTD_ELEMENT_DECLARATION;
}

TDtdElementDecl::~TDtdElementDecl() { TDtdElementDecl::Clear(); }

void TDtdElementDecl::Clear() {
    // A model made here may be another declaration's top model or sit in another's group, and a group made
    // here may hold another's models: every link across goes before the models do, or the other declaration
    // reads freed memory. What another declaration made and this one used is detached and stays its maker's.
    if (FContentModel) {
        FContentModel->FInuse = false;
        FContentModel->FTopOf = nullptr;
        FContentModel = nullptr;
    }
    bool othersHold = false;
    for (Integer i = 0; i < FCreatedContentModels.Length(); ++i) {
        auto* m = static_cast<TDtdContentModel*>(FCreatedContentModels.Item(i));
        if (m->FTopOf) {
            m->FTopOf->FContentModel = nullptr;
            m->FTopOf = nullptr;
        }
        if (m->FParentModel && m->FParentModel->FOwnerElementDecl != this) othersHold = true;
        for (Integer k = 0; k < m->FSubModels.Length(); ++k) {
            auto* sub = static_cast<TDtdContentModel*>(m->FSubModels.Item(k));
            if (sub->FOwnerElementDecl == this) continue;
            sub->FInuse = false;
            sub->FParentModel = nullptr;
        }
    }
    if (othersHold) {
        // each group of another declaration is cleaned in one pass, however many of these models it holds
        std::unordered_set<const TDtdObject*> gone;
        std::unordered_set<TDtdContentModel*> groups;
        for (Integer i = 0; i < FCreatedContentModels.Length(); ++i) {
            auto* m = static_cast<TDtdContentModel*>(FCreatedContentModels.Item(i));
            gone.insert(m);
            if (m->FParentModel && m->FParentModel->FOwnerElementDecl != this) groups.insert(m->FParentModel);
        }
        for (TDtdContentModel* g : groups) g->FSubModels.RemoveAll(gone);
    }
    for (Integer i = 0; i < FCreatedContentModels.Length(); ++i) delete FCreatedContentModels.Item(i);
    FCreatedContentModels.Clear();
}

TDtdContentModel* TDtdElementDecl::CreateContentModel(const String& name, TDtdContentModelType contentModelType) {
    auto cm = std::make_unique<TDtdContentModel>(this, name, contentModelType);
    FCreatedContentModels.AppendNode(cm.get());
    return cm.release();
}

TDtdContentModel* TDtdElementDecl::ReplaceContentModel(TDtdContentModel* newContentModel) {
    if (newContentModel == FContentModel) return newContentModel;
    if (newContentModel) {
        if (newContentModel->OwnerModel() != OwnerModel())
            throw ENot_Supported_Err(u"Not supported error: Wrong owner element declaration.");
        if (!(FAllowedChildTypes & (1u << newContentModel->ContentModelType())))
            throw ENot_Supported_Err(u"Not supported error.");
        if (newContentModel->FInuse) throw EInuse_Err(u"Content model in use error.");
        newContentModel->FInuse = true;
        newContentModel->FTopOf = this;
    }
    TDtdContentModel* old = FContentModel;
    if (old) {
        old->FInuse = false;
        old->FTopOf = nullptr;
    }
    FContentModel = newContentModel;
    return old;
}

void TDtdElementDecl::FreeAndNilContentModel(TDtdContentModel*& cm) {
    if (!cm) return;
    if (cm->FInuse) throw EInuse_Err(u"Content model in use error.");
    // the model and everything under it, gathered without a call per level (a model is nested as deep as its
    // text); a sub-model made by another declaration leaves that declaration's list, once
    std::vector<TDtdContentModel*> gone{cm};
    for (size_t i = 0; i < gone.size(); ++i) {
        TDtdContentModel* m = gone[i];
        for (Integer k = 0; k < m->FSubModels.Length(); ++k) {
            auto* sub = static_cast<TDtdContentModel*>(m->FSubModels.Item(k));
            sub->FInuse = false;
            sub->FParentModel = nullptr;
            gone.push_back(sub);
        }
        m->FSubModels.Clear();
    }
    const std::unordered_set<const TDtdObject*> set(gone.begin(), gone.end());
    std::unordered_set<TDtdElementDecl*> owners;
    for (TDtdContentModel* m : gone) owners.insert(m->OwnerElementDecl());
    for (TDtdElementDecl* owner : owners) owner->FCreatedContentModels.RemoveAll(set);
    for (TDtdContentModel* m : gone) delete m;
    cm = nullptr;
}

// ---- entity and notation declarations ----

TDtdEntityDecl::TDtdEntityDecl(TDtdModel* aOwner, const String& aName, const String& aReplacementText,
                               const String& aPublicId, const String& aSystemId, const String& aNotationName,
                               const String& aBaseUri, TDtdOrigin aOrigin)
    : TDtdObject((CheckName(aName), aOwner), aName), FBaseUri(aBaseUri), FNotationName(aNotationName),
      FOrigin(aOrigin), FPublicId(aPublicId), FSystemId(aSystemId) {
    FObjectType = DTD_ENTITY_DECLARATION;
    switch (EntityType()) {
    case DTD_INTERNAL_ENTITY: SetReplacementText(aReplacementText); break;
    case DTD_EXTERNAL_ENTITY: FIsResolved = false; break;
    case DTD_PREDEFINED_ENTITY:
        FReplacementText = aReplacementText;
        FIsResolved = true;
        break;
    }
}

TDtdEntityType TDtdEntityDecl::EntityType() const {
    if (!FPublicId.empty() || !FSystemId.empty() || !FNotationName.empty()) return DTD_EXTERNAL_ENTITY;
    if (IsXmlPredefinedEntityName(FName)) return DTD_PREDEFINED_ENTITY;
    return DTD_INTERNAL_ENTITY;
}

void TDtdEntityDecl::SetReplacementText(const String& s) {
    FReplacementText = s;
    FIsResolved = true;
    FEntityRefs.Clear();
    for (const TXmlAttrValueToken& t : XmlTokenizeAttrValue(s))
        if (t.TokenKind == TXmlAttrValueToken::EntityRef) FEntityRefs.Add(t.Value);
    FOwnerModel->NoteEntityRefs(FEntityRefs, FOwnerModel->FindEntityDeclFast(FName) == this);
}

namespace {
// Depth-first walk over the entity references: a name met again on the current path is a recursion.
// An entity is walked once per check, and not at all when it was found free of recursion at the
// model's present entity-graph version, so a chain of declarations costs time in proportion to its
// length, not to the size of its expansion or the square of its length.
struct TRecursionWalk {
    const TDtdModel* Model;
    bool UseCache;
    std::unordered_set<String> Path;
    std::unordered_set<const TDtdEntityDecl*> Done;
    std::vector<const TDtdEntityDecl*> Freed;

    bool NoRecursion(const TDtdEntityDecl* decl) {
        struct TFrame {
            const TDtdEntityDecl* Decl;
            Integer Next;
        };
        std::vector<TFrame> stack{{decl, 0}};
        Path.insert(decl->Name());
        while (!stack.empty()) {
            TFrame& f = stack.back();
            const TUtilsWideStringList& refs = f.Decl->EntityRefs();
            if (f.Next >= refs.Count()) {
                Path.erase(f.Decl->Name());
                Done.insert(f.Decl);
                Freed.push_back(f.Decl);
                stack.pop_back();
                continue;
            }
            const String& name = refs.Strings(f.Next++);
            if (Path.count(name)) return false;
            const TDtdEntityDecl* d = Model->FindEntityDeclFast(name);
            if (!d || Done.count(d) || (UseCache && d->NoRecursionKnown())) continue;
            Path.insert(d->Name());
            stack.push_back({d, 0});
        }
        return true;
    }
};
} // namespace

bool TDtdEntityDecl::NoRecursionKnown() const { return FNoRecursionVersion == FOwnerModel->EntityGraphVersion(); }

bool TDtdEntityDecl::CheckNoRecursionFrom(const TUtilsWideStringList* visited) const {
    if (FEntityRefs.Count() == 0) return true;
    if (!visited && NoRecursionKnown()) return true;
    TRecursionWalk walk{FOwnerModel, !visited, {}, {}, {}};
    if (visited)
        for (Integer i = 0; i < visited->Count(); ++i) walk.Path.insert(visited->Strings(i));
    if (!walk.NoRecursion(this)) return false;
    if (!visited)
        for (const TDtdEntityDecl* d : walk.Freed) d->FNoRecursionVersion = FOwnerModel->EntityGraphVersion();
    return true;
}

TXmlErrorType TDtdEntityDecl::ResolveReplacementText(const TDomResolveEntityProc& resolveEntityProc) {
    if (EntityType() != DTD_EXTERNAL_ENTITY || FIsResolved) return ET_NONE;
    if (!FNotationName.empty()) return ET_REFERS_TO_UNPARSED_ENTITY;
    String text;
    TXmlErrorType error = ET_EXT_ENTITY_RESOURCE_NOT_FOUND;
    if (resolveEntityProc) resolveEntityProc(FOrigin, FBaseUri, FPublicId, FSystemId, text, error);
    if (IsWarningType(error)) SetReplacementText(text);
    return error;
}

TDtdNotationDecl::TDtdNotationDecl(TDtdModel* aOwner, const String& aName, const String& aPublicId,
                                   const String& aSystemId, TDtdOrigin aOrigin)
    : TDtdObject((CheckNotation(aName, aPublicId, aSystemId), aOwner), aName), FOrigin(aOrigin),
      FPublicId(aPublicId), FSystemId(aSystemId) {
    FObjectType = DTD_NOTATION_DECLARATION;
}

// ---- the model ----

TDtdModel::TDtdModel() { ResetToDefaults(); }

TDtdModel::~TDtdModel() { TDtdModel::ClearDeclarations(); }

void TDtdModel::ClearDeclarations() {
    for (TDtdNamedObjectMap* m :
         {&FAttDeclCollections, &FElementDeclarations, &FEntityDeclarations, &FNotationDeclarations}) {
        for (Integer i = 0; i < m->Length(); ++i) delete m->Item(i);
        m->Clear();
    }
    FEntityIndex.clear();
    FReferencedEntityNames.clear();
    ++FEntityGraphVersion;
}

void TDtdModel::Clear() {
    ClearDeclarations();
    ResetToDefaults();
}

void TDtdModel::ResetToDefaults() {
    FSetDefaults = true;
    FPEsInIntSubset = false;
    SetPreparationStatus(PS_UNPREPARED);
    struct Restore {
        bool& f;
        ~Restore() { f = false; }
    } restore{FSetDefaults};
    static const char16_t* const defs[][2] = {
        {u"lt", u"&#60;"}, {u"gt", u">"}, {u"amp", u"&#38;"}, {u"apos", u"'"}, {u"quot", u"\""}};
    for (auto& d : defs) {
        TDtdEntityDecl* e;
        SetEntityDecl(d[0], d[1], String(), String(), String(), String(), DTD_PREDEFINED, e);
    }
}

TDtdAttDeclCollection* TDtdModel::FindAttDeclCollection(const String& name) const {
    return static_cast<TDtdAttDeclCollection*>(FAttDeclCollections.GetNamedItem(name));
}

TDtdAttributeDecl* TDtdModel::FindAttributeDecl(const String& elementName, const String& attributeName) const {
    TDtdAttDeclCollection* c = FindAttDeclCollection(elementName);
    return c ? c->FindAttributeDecl(attributeName) : nullptr;
}

TDtdElementDecl* TDtdModel::FindElementDecl(const String& name) const {
    return static_cast<TDtdElementDecl*>(FElementDeclarations.GetNamedItem(name));
}

TDtdEntityDecl* TDtdModel::FindEntityDecl(const String& name) const {
    // found through the index: a DTD of many entities is read in time in proportion to its size
    auto it = FEntityIndex.find(name);
    return it == FEntityIndex.end() ? nullptr : it->second;
}

const TDtdEntityDecl* TDtdModel::FindEntityDeclFast(const String& name) const {
    auto it = FEntityIndex.find(name);
    return it == FEntityIndex.end() ? nullptr : it->second;
}

void TDtdModel::NoteEntityRefs(const TUtilsWideStringList& refs, bool changed) {
    // new references of an entity already declared (an external one resolved) may close a cycle too
    if (changed) ++FEntityGraphVersion;
    for (Integer i = 0; i < refs.Count(); ++i) FReferencedEntityNames.insert(refs.Strings(i));
}

TDtdNotationDecl* TDtdModel::FindNotationDecl(const String& name) const {
    return static_cast<TDtdNotationDecl*>(FNotationDeclarations.GetNamedItem(name));
}

bool TDtdModel::RemoveAttributeDecl(const String& elementName, const String& attributeName) {
    TDtdAttDeclCollection* c = FindAttDeclCollection(elementName);
    if (!c || !c->RemoveAttributeDecl(attributeName)) return false;
    if (c->AttributeDecls().Length() == 0) delete FAttDeclCollections.RemoveNamedItem(elementName);
    return true;
}

bool TDtdModel::RemoveElementDecl(const String& name) {
    if (!FindElementDecl(name)) return false;
    delete FElementDeclarations.RemoveNamedItem(name);
    return true;
}

bool TDtdModel::RemoveEntityDecl(const String& name) {
    TDtdEntityDecl* d = FindEntityDecl(name);
    if (!d || d->Origin() == DTD_PREDEFINED) return false;
    FEntityIndex.erase(name);
    ++FEntityGraphVersion;
    delete FEntityDeclarations.RemoveNamedItem(name);
    return true;
}

bool TDtdModel::RemoveNotationDecl(const String& name) {
    if (!FindNotationDecl(name)) return false;
    delete FNotationDeclarations.RemoveNamedItem(name);
    return true;
}

bool TDtdModel::SetAttributeDecl(const String& elementName, const String& attrName, const String& attrValue,
                                 const TUtilsWideStringList* enumeration, TXmlDataType attrType,
                                 TDomAttrValueConstraint constraintType, TDtdOrigin origin,
                                 TDtdAttributeDecl*& attributeDecl) {
    TDtdAttDeclCollection* c = FindAttDeclCollection(elementName);
    if (!c) {
        // the element type's list exists from here on, even when its first attribute is refused
        auto made = std::make_unique<TDtdAttDeclCollection>(this, elementName);
        FAttDeclCollections.SetNamedItem(made.get());
        c = made.release();
    }
    return c->SetAttributeDecl(attrName, attrValue, enumeration, attrType, constraintType, origin, attributeDecl);
}

bool TDtdModel::SetElementDecl(const String& name, TDtdContentType contentType, TDtdOrigin origin,
                               TDtdElementDecl*& elementDecl) {
    if ((elementDecl = FindElementDecl(name))) return false;
    auto d = std::make_unique<TDtdElementDecl>(this, name, contentType, origin);
    FElementDeclarations.SetNamedItem(d.get());
    elementDecl = d.release();
    return true;
}

bool TDtdModel::SetEntityDecl(const String& name, const String& replacementText, const String& publicId,
                              const String& systemId, const String& notationName, const String& baseUri,
                              TDtdOrigin origin, TDtdEntityDecl*& entityDecl) {
    if (origin == DTD_PREDEFINED && !FSetDefaults)
        throw ENot_Supported_Err(u"Setting of predefined entity declarations not supported.");
    if ((entityDecl = FindEntityDecl(name))) return false;
    auto d = std::make_unique<TDtdEntityDecl>(this, name, replacementText, publicId, systemId, notationName, baseUri,
                                              origin);
    FEntityDeclarations.SetNamedItem(d.get());
    FEntityIndex[name] = d.get();
    // only an entity that earlier texts refer to can close a cycle through older declarations
    if (FReferencedEntityNames.count(name)) ++FEntityGraphVersion;
    entityDecl = d.release();
    return true;
}

bool TDtdModel::SetNotationDecl(const String& name, const String& publicId, const String& systemId,
                                TDtdOrigin origin, TDtdNotationDecl*& notationDecl) {
    if ((notationDecl = FindNotationDecl(name))) return false;
    auto d = std::make_unique<TDtdNotationDecl>(this, name, publicId, systemId, origin);
    FNotationDeclarations.SetNamedItem(d.get());
    notationDecl = d.release();
    return true;
}
