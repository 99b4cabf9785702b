// Small reference-counted containers that are serialisable objects: string and GUID lists, maps from
// string keys to pointers, classes, interfaces and serialisable objects, lists of pointers, integers and
// interfaces, and wrappers of one value. InitializeContainers registers all of them with the marshaller.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "persist/uMarshal.h"
#include "platform/rtl/StringList.h"

// Keeps values of many types in two kinds of store: a TStringList for strings and keyed entries,
// and a vector of untyped pointer-sized words for the other lists. A call on a typed interface
// reaches a thin concrete class, which turns the value into a string or a word and hands it to
// protected operations of a shared base. Saving and loading of maps and word lists have virtual
// hooks per value, which derived classes replace where their type needs it. Interfaces are stored
// as bare words too, so the interface containers must count references themselves. The value
// wrappers stand apart and read and write their one value directly on their node.
QX_EXCEPTION(EQxList, Exception)

// ---- interfaces

class IQxCommonList : public IQxSerializable {
public:
    QX_INTERFACE_ID("{1AC69EDD-4D25-46EC-802C-2D72E57773AA}")
    virtual Integer GetCount() = 0;
    virtual TDuplicates GetDuplicates() = 0;
    virtual bool GetSorted() = 0;
    virtual void SetDuplicates(TDuplicates AValue) = 0;
    virtual void SetSorted(bool AValue) = 0;
    virtual void Exchange(Integer AIndex1, Integer AIndex2) = 0;
};

class IQxStringList : public IQxCommonList {
public:
    QX_INTERFACE_ID("{5C589158-F6D0-4FA5-911A-56EDF67CF53C}")
    virtual bool GetCaseSensitive() = 0;
    virtual void SetCaseSensitive(bool AValue) = 0;
    virtual Integer Add(const String& AValue) = 0;
    // The value comes first and the index second, the reverse of SetItem. The same order holds for
    // the other lists here.
    virtual void Insert(const String& AValue, Integer AIndex) = 0;
    virtual String Remove(Integer AIndex) = 0;
    virtual void RemoveValue(const String& AValue) = 0;
    virtual String GetItem(Integer AIndex) = 0;
    virtual void SetItem(Integer AIndex, const String& AValue) = 0;
    virtual Integer IndexOf(const String& AValue) = 0;
    virtual String Join(const String& ASeparator, const String& APrefix, const String& ASuffix) = 0;
    virtual void Split(const String& ASeparator, const String& AValue) = 0;
    virtual IPtr<IQxStringList> Complement(const IPtr<IQxStringList>& AList) = 0;
    virtual IPtr<IQxStringList> Intersection(const IPtr<IQxStringList>& AList) = 0;
    virtual IPtr<IQxStringList> Union(const IPtr<IQxStringList>& AList) = 0;
    virtual void MergeWith(const IPtr<IQxStringList>& AList) = 0;
    virtual void CopyFrom(const IPtr<IQxStringList>& AList) = 0;
    virtual String GetTextStr() = 0;
    virtual void SetTextStr(const String& AValue) = 0;
};

class IQxGUIDList : public IQxCommonList {
public:
    QX_INTERFACE_ID("{94221745-4338-433E-ABBF-86A077840DAD}")
    virtual Integer Add(const TGUID& AValue) = 0;
    virtual void Insert(const TGUID& AValue, Integer AIndex) = 0;
    virtual TGUID Remove(Integer AIndex) = 0;
    virtual void RemoveValue(const TGUID& AValue) = 0;
    virtual TGUID GetItem(Integer AIndex) = 0;
    virtual void SetItem(Integer AIndex, const TGUID& AValue) = 0;
    virtual Integer IndexOf(const TGUID& AValue) = 0;
};

// Unlike IQxCommonList, this does not derive from IQxSerializable. A holder of a map interface has
// to ask the object for IQxSerializable before it can be saved, although the implementing classes
// are serialisable objects.
class IQxCommonMap : public IInterface {
public:
    QX_INTERFACE_ID("{7ADF44EB-3011-425D-A1B9-40136F0AD817}")
    virtual String GetKey(Integer AIndex) = 0;
    virtual Integer GetCount() = 0;
    virtual bool GetSorted() = 0;
    virtual void SetSorted(bool AValue) = 0;
    virtual Integer IndexOfKey(const String& AKey) = 0;
    virtual void Clear() = 0;
    virtual IPtr<IQxStringList> GetAllKeys() = 0;
};

// The seven value operations of a map with values of type V.
template <class V> class IQxMapOf : public IQxCommonMap {
public:
    virtual void Add(const String& AKey, const V& AValue) = 0;
    virtual V Remove(const String& AKey) = 0;
    virtual V GetValue(const String& AKey) = 0;
    virtual void SetValue(const String& AKey, const V& AValue) = 0;
    virtual V GetValueAt(Integer AIndex) = 0;
    virtual void SetValueAt(Integer AIndex, const V& AValue) = 0;
    virtual V RemoveAt(Integer AIndex) = 0;
};

// Adds only the identifier. IQxMapOf has none, so a query by GUID needs a distinct interface for
// each value type; the other map interfaces below are made the same way.
class IQxPointerMap : public IQxMapOf<void*> {
public:
    QX_INTERFACE_ID("{8B34C0CE-35CF-4700-9129-539595DC40C9}")
};
class IQxClassMap : public IQxMapOf<TClass> {
public:
    QX_INTERFACE_ID("{B8A6041E-AA1C-401E-8001-BCB55EA7A2AA}")
};
// Values pass as counted references, so a caller keeps what it got alive even after the entry has
// left the map.
class IQxInterfaceMap : public IQxMapOf<IPtr<IInterface>> {
public:
    QX_INTERFACE_ID("{18CE4628-A0EF-4B23-A373-88B44FFD50FB}")
};
class IQxSerializableMap : public IQxMapOf<IPtr<IQxSerializable>> {
public:
    QX_INTERFACE_ID("{19E121C2-AC25-4DC4-9420-773D34B14F9E}")
};

// Negative, zero or positive as AItem1 is below, equal to or above AItem2. An empty one stands for the
// list's built-in comparison.
using TQxCompareValuesProcObject = std::function<Integer(void* AItem1, void* AItem2)>;

// Carries no identifier of its own, so it cannot be queried for. The comparison is reached through
// IQxPointerList or IQxInterfaceList, which derive from it.
class IQxCustomPointerList : public IQxCommonList {
public:
    virtual TQxCompareValuesProcObject GetCompareValues() = 0;
    virtual void SetCompareValues(const TQxCompareValuesProcObject& AValue) = 0;
};

// The ten item operations of a pointer-word list with items of type V.
template <class V> class IQxPointerListOf : public IQxCustomPointerList {
public:
    virtual Integer Add(const V& AValue) = 0;
    virtual void Insert(const V& AValue, Integer AIndex) = 0;
    virtual V Remove(Integer AIndex) = 0;
    virtual void RemoveValue(const V& AValue) = 0;
    virtual V GetItem(Integer AIndex) = 0;
    virtual void SetItem(Integer AIndex, const V& AValue) = 0;
    virtual Integer IndexOf(const V& AValue) = 0;
    // The comparison given here is an argument of the one search and is separate from the one
    // stored with SetCompareValues. The same goes for FindFirst and FindLast.
    virtual bool Exist(const V& AValue, const TQxCompareValuesProcObject& ACompareValuesProc) = 0;
    virtual bool FindFirst(const V& AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc) = 0;
    virtual bool FindLast(const V& AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc) = 0;
};

class IQxPointerList : public IQxPointerListOf<void*> {
public:
    QX_INTERFACE_ID("{B389FCA8-19E8-4C3D-983F-964A4C475405}")
};
class IQxInterfaceList : public IQxPointerListOf<IPtr<IInterface>> {
public:
    QX_INTERFACE_ID("{02654D86-3FB8-4083-B922-83C5DB6BB807}")
};

// Derives from IQxCommonList directly, so it offers no access to the comparison. Code holding only
// this interface cannot change how the integers are ordered.
class IQxIntegerList : public IQxCommonList {
public:
    QX_INTERFACE_ID("{3776AF14-D043-44F5-9148-5F1FBF98484D}")
    virtual Integer Add(Integer AValue) = 0;
    // Both arguments are integers, so swapping them compiles without a word: Insert(7, 0) places
    // the value 7 at index 0, while SetItem(0, 7) names the index first.
    virtual void Insert(Integer AValue, Integer AIndex) = 0;
    virtual Integer Remove(Integer AIndex) = 0;
    virtual void RemoveValue(Integer AValue) = 0;
    virtual Integer GetItem(Integer AIndex) = 0;
    virtual void SetItem(Integer AIndex, Integer AValue) = 0;
    virtual Integer IndexOf(Integer AValue) = 0;
    virtual String Join(const String& ASeparator, const String& APrefix, const String& ASuffix) = 0;
    virtual IPtr<IQxIntegerList> Complement(const IPtr<IQxIntegerList>& AList) = 0;
    virtual IPtr<IQxIntegerList> Intersection(const IPtr<IQxIntegerList>& AList) = 0;
    virtual IPtr<IQxIntegerList> Union(const IPtr<IQxIntegerList>& AList) = 0;
};

// Value access shared by the wrappers. It has no identifier, so each value type gets its own
// derived interface below, and a query for the wrong type finds nothing instead of reading a value
// as another type.
template <class V> class IQxValueOf : public IQxSerializable {
public:
    virtual V GetValue() = 0;
    virtual void SetValue(const V& AValue) = 0;
};
class IQxInteger : public IQxValueOf<Integer> {
public:
    QX_INTERFACE_ID("{EF659BFE-10E4-4CBE-B834-F0CAF7E7E989}")
};
class IQxInt64 : public IQxValueOf<Int64> {
public:
    QX_INTERFACE_ID("{41A0ABB3-BDF1-46B8-80E4-3C149A48E662}")
};
class IQxBoolean : public IQxValueOf<bool> {
public:
    QX_INTERFACE_ID("{86D469DF-EF66-47B1-A9FC-4DF7D2B68051}")
};
class IQxString : public IQxValueOf<String> {
public:
    QX_INTERFACE_ID("{1BBF95A4-2B37-47C2-BD4D-53E2FCCB6740}")
};

// In a class that adds an interface derived from IQxCommonList or IQxCommonMap: Base's operations serve it.
#define QX_FORWARD_COMMONLIST(Base)                                                                         \
    QX_FORWARD_SERIALIZABLE(Base)                                                                           \
public:                                                                                                     \
    Integer GetCount() override { return Base::GetCount(); }                                                \
    TDuplicates GetDuplicates() override { return Base::GetDuplicates(); }                                  \
    bool GetSorted() override { return Base::GetSorted(); }                                                 \
    void SetDuplicates(TDuplicates AValue) override { Base::SetDuplicates(AValue); }                        \
    void SetSorted(bool AValue) override { Base::SetSorted(AValue); }                                       \
    void Exchange(Integer AIndex1, Integer AIndex2) override { Base::Exchange(AIndex1, AIndex2); }          \
                                                                                                            \
private:

// A class using this inherits IQxCommonMap twice, once through Base and once through its typed
// interface, and the second copy has no implementations. These overrides serve both copies. The
// Base:: qualifier turns off virtual dispatch; without it each method would call itself without
// end. The macro leaves the access at private, so members declared after it need their own access
// label.
#define QX_FORWARD_COMMONMAP(Base)                                                                          \
public:                                                                                                     \
    String GetKey(Integer AIndex) override { return Base::GetKey(AIndex); }                                 \
    Integer GetCount() override { return Base::GetCount(); }                                                \
    bool GetSorted() override { return Base::GetSorted(); }                                                 \
    void SetSorted(bool AValue) override { Base::SetSorted(AValue); }                                       \
    Integer IndexOfKey(const String& AKey) override { return Base::IndexOfKey(AKey); }                      \
    void Clear() override { Base::Clear(); }                                                                \
    IPtr<IQxStringList> GetAllKeys() override { return Base::GetAllKeys(); }                                \
                                                                                                            \
private:

// ---- string and GUID lists

class TQxCustomStringList : public TQxSerializableObject, public IQxCommonList {
    QX_CLASS(TQxCustomStringList, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxCommonList)
    QX_FORWARD_SERIALIZABLE(TQxSerializableObject)
public:
    // fItems is used by the inline methods below without a null test, so it has to exist from
    // construction to destruction.
    TQxCustomStringList();
    ~TQxCustomStringList() override;

    Integer GetCount() override { return fItems->Count(); }
    TDuplicates GetDuplicates() override { return fItems->Duplicates(); }
    bool GetSorted() override { return fItems->Sorted(); }
    void SetDuplicates(TDuplicates AValue) override { fItems->SetDuplicates(AValue); }
    void SetSorted(bool AValue) override { fItems->SetSorted(AValue); }
    void Exchange(Integer AIndex1, Integer AIndex2) override;

protected:
    // The Do methods from here to DoSplit are the string operations that derived classes publish
    // under their own item type. They are not virtual: TQxStringList passes strings straight
    // through, and TQxGUIDList offers the same storage for GUIDs.
    bool DoGetCaseSensitive() const { return fItems->CaseSensitive(); }
    void DoSetCaseSensitive(bool AValue) { fItems->SetCaseSensitive(AValue); }
    Integer DoAdd(const String& AValue);
    void DoInsert(const String& AValue, Integer AIndex);
    String DoRemove(Integer AIndex);
    void DoRemoveValue(const String& AValue);
    String DoGetItem(Integer AIndex) const;
    void DoSetItem(Integer AIndex, const String& AValue);
    // Lookup is left to the TStringList, so it follows that list's current case setting.
    Integer DoIndexOf(const String& AValue) const { return fItems->IndexOf(AValue); }
    String DoJoin(const String& ASeparator, const String& APrefix, const String& ASuffix) const;
    void DoSplit(const String& ASeparator, const String& AValue);

    // Here the items of both string and GUID lists are read and written as strings, since both
    // share this one storage. A change to the stored form therefore affects both classes.
    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override;
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override;
    void DoClear() override;

    // a hashed list: a text held several times is found where its index finds it, the occurrence added last
    std::unique_ptr<TStringList> fItems;
};

// IQxCommonList is inherited twice, through the base class and through IQxStringList, which is why
// the common operations are forwarded again. For the same reason a direct conversion from this
// class to IQxCommonList is ambiguous and does not compile; go through IQxStringList or the base
// class first.
class TQxStringList : public TQxCustomStringList, public IQxStringList {
    QX_CLASS(TQxStringList, TQxCustomStringList)
    QX_INTERFACES(TQxCustomStringList, IQxStringList)
    QX_FORWARD_COMMONLIST(TQxCustomStringList)
    QX_SERIALIZABLE(TQxStringList)
public:
    // Hands out the interface instead of the class, so the object lives by its reference count and
    // is not to be deleted by the caller.
    static IPtr<IQxStringList> New();
    static IPtr<IQxStringList> New(std::initializer_list<String> AItems);

    bool GetCaseSensitive() override { return DoGetCaseSensitive(); }
    void SetCaseSensitive(bool AValue) override { DoSetCaseSensitive(AValue); }
    Integer Add(const String& AValue) override { return DoAdd(AValue); }
    void Insert(const String& AValue, Integer AIndex) override { DoInsert(AValue, AIndex); }
    String Remove(Integer AIndex) override { return DoRemove(AIndex); }
    void RemoveValue(const String& AValue) override { DoRemoveValue(AValue); }
    String GetItem(Integer AIndex) override { return DoGetItem(AIndex); }
    void SetItem(Integer AIndex, const String& AValue) override { DoSetItem(AIndex, AValue); }
    Integer IndexOf(const String& AValue) override { return DoIndexOf(AValue); }
    String Join(const String& ASeparator, const String& APrefix, const String& ASuffix) override {
        return DoJoin(ASeparator, APrefix, ASuffix);
    }
    void Split(const String& ASeparator, const String& AValue) override { DoSplit(ASeparator, AValue); }
    IPtr<IQxStringList> Complement(const IPtr<IQxStringList>& AList) override;
    IPtr<IQxStringList> Intersection(const IPtr<IQxStringList>& AList) override;
    IPtr<IQxStringList> Union(const IPtr<IQxStringList>& AList) override;
    void MergeWith(const IPtr<IQxStringList>& AList) override;
    void CopyFrom(const IPtr<IQxStringList>& AList) override;
    // Join and Split at CRLF: items are trimmed, and empty items are left out of the text.
    String GetTextStr() override;
    void SetTextStr(const String& AValue) override;
};

// Adds no field, so the GUIDs live as text in the inherited string list. Adding and searching must
// therefore produce the same text for the same GUID, or a stored one would not be found.
class TQxGUIDList : public TQxCustomStringList, public IQxGUIDList {
    QX_CLASS(TQxGUIDList, TQxCustomStringList)
    QX_INTERFACES(TQxCustomStringList, IQxGUIDList)
    QX_FORWARD_COMMONLIST(TQxCustomStringList)
    QX_SERIALIZABLE(TQxGUIDList)
public:
    static IPtr<IQxGUIDList> New();
    Integer Add(const TGUID& AValue) override;
    void Insert(const TGUID& AValue, Integer AIndex) override;
    TGUID Remove(Integer AIndex) override;
    void RemoveValue(const TGUID& AValue) override;
    TGUID GetItem(Integer AIndex) override;
    void SetItem(Integer AIndex, const TGUID& AValue) override;
    Integer IndexOf(const TGUID& AValue) override;
};

// ---- maps

class TQxCustomPointerMap : public TQxSerializableObject, public IQxCommonMap {
    QX_CLASS(TQxCustomPointerMap, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxCommonMap)
public:
    // Both TQxSerializableObject and IQxCommonMap declare Clear, and this one override answers for
    // both. The qualified call is needed because a plain Clear() would come back here.
    void Clear() override { TQxSerializableObject::Clear(); }
    TQxCustomPointerMap();
    ~TQxCustomPointerMap() override;

    String GetKey(Integer AIndex) override;
    Integer GetCount() override { return fEntries->Count(); }
    bool GetSorted() override { return fEntries->Sorted(); }
    void SetSorted(bool AValue) override { fEntries->SetSorted(AValue); }
    // A missing key gives a negative index. The map operations below test for that with i < 0
    // before they touch an entry.
    Integer IndexOfKey(const String& AKey) override { return fEntries->IndexOf(AKey); }
    IPtr<IQxStringList> GetAllKeys() override;

protected:
    // Each entry is a child "Key" followed by its child "Value", directly under the map's node; loading
    // reads the same pairs.
    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override;
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override;
    void DoClear() override;
    // Loading gets the key and saving gets an index, because at loading time the entry does not
    // exist yet, while at saving time it is already in the map. A derived class that changes the
    // stored form has to override both, so that what is written can be read again.
    virtual void DoLoadValue(const IPtr<IQxDataTreeNode>& ANode, const String& AKey);
    virtual void DoSaveValue(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex);

    // the entries: keys with their values as pointer-sized words
    NativeInt Word(Integer AIndex) const;
    // The word operations know nothing of what a word stands for. Where a word holds a counted
    // reference, the balance is the business of TQxCustomInterfaceMap, which has its own set of
    // operations for it.
    void SetWord(Integer AIndex, NativeInt AValue);
    void AddWord(const String& AKey, NativeInt AValue);
    void DeleteAt(Integer AIndex);
    // Takes the word out (nothing else happens to it).
    NativeInt TakeAt(Integer AIndex);

    // Key and value belong to one entry at one index. Adding, removing or sorting can move
    // entries, so an index from IndexOfKey should be used at once and not kept across such a
    // change.
    std::unique_ptr<TStringList> fEntries;
};

// The map operations for values kept as words: pointers and classes.
template <class Base, class V, class I> class TQxWordMap : public Base, public I {
public:
    // Goes to AddWord without looking for the key first, whereas SetValue looks first and
    // replaces. The this-> is required: Base is a template parameter, and without it the compiler
    // would not look for AddWord there.
    void Add(const String& AKey, const V& AValue) override { this->AddWord(AKey, ToWord(AValue)); }
    // Returns the value that was taken out, or V(), a null, when the key is missing. Removing an
    // unknown key is therefore no error.
    V Remove(const String& AKey) override {
        const Integer i = this->IndexOfKey(AKey);
        return i < 0 ? V() : FromWord(this->TakeAt(i));
    }
    // A missing key and a stored null both come back as null. Use IndexOfKey where the difference
    // matters.
    V GetValue(const String& AKey) override {
        const Integer i = this->IndexOfKey(AKey);
        return i < 0 ? V() : FromWord(this->Word(i));
    }
    // Adds or replaces: with the key "a" absent, SetValue("a", p) makes a new entry, and a
    // following SetValue("a", q) finds its index and overwrites the word, so the count grows by
    // one and not by two.
    void SetValue(const String& AKey, const V& AValue) override {
        const Integer i = this->IndexOfKey(AKey);
        if (i < 0) this->AddWord(AKey, ToWord(AValue));
        else this->SetWord(i, ToWord(AValue));
    }
    // The index goes on to Word as it is. Unlike access by key, there is no null result here for
    // an entry that does not exist.
    V GetValueAt(Integer AIndex) override { return FromWord(this->Word(AIndex)); }
    void SetValueAt(Integer AIndex, const V& AValue) override { this->SetWord(AIndex, ToWord(AValue)); }
    V RemoveAt(Integer AIndex) override { return FromWord(this->TakeAt(AIndex)); }

    QX_FORWARD_COMMONMAP(Base)
protected:
    // Only the address goes into the word. NativeInt is as wide as a pointer, so the conversion
    // and its reverse give back the same value; a type V that is not pointer-like would not fit
    // this template.
    static NativeInt ToWord(const V& v) { return reinterpret_cast<NativeInt>(v); }
    static V FromWord(NativeInt w) { return reinterpret_cast<V>(w); }
};

// TQxWordMap is a template without class information, so QX_CLASS names the nearest ancestor that
// has some, TQxCustomPointerMap. The value hooks are not overridden, which leaves loading and
// saving of the words to that ancestor.
class TQxPointerMap : public TQxWordMap<TQxCustomPointerMap, void*, IQxPointerMap> {
    QX_CLASS(TQxPointerMap, TQxCustomPointerMap)
    QX_INTERFACES(TQxCustomPointerMap, IQxPointerMap)
    QX_SERIALIZABLE(TQxPointerMap)
public:
    static IPtr<IQxPointerMap> New();
};

// Adds no behaviour, only a level in the class tree that keeps class maps apart from plain pointer
// maps when types are tested.
class TQxCustomClassMap : public TQxCustomPointerMap {
    QX_CLASS(TQxCustomClassMap, TQxCustomPointerMap)
};

class TQxClassMap : public TQxWordMap<TQxCustomClassMap, TClass, IQxClassMap> {
    QX_CLASS(TQxClassMap, TQxCustomClassMap)
    QX_INTERFACES(TQxCustomClassMap, IQxClassMap)
    QX_SERIALIZABLE(TQxClassMap)
public:
    static IPtr<IQxClassMap> New();
};

// Holds one reference per stored value; values cannot be saved or loaded.
class TQxCustomInterfaceMap : public TQxCustomPointerMap {
    QX_CLASS(TQxCustomInterfaceMap, TQxCustomPointerMap)
public:
    // The class needs a destructor of its own for its references: once the base destructor runs,
    // the object no longer counts as this class, and a virtual call to DoClear from there would
    // not reach the override below.
    ~TQxCustomInterfaceMap() override;

protected:
    // The words are the only record of the references held, so these have to be released before
    // the entries are dropped.
    void DoClear() override;
    void DoLoadValue(const IPtr<IQxDataTreeNode>& ANode, const String& AKey) override;
    void DoSaveValue(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex) override;

    // A word has no counting of its own, so each stored value must stand for exactly one reference
    // taken by the map. The Intf operations exist to keep that balance; calling AddWord, SetWord
    // or TakeAt directly with an interface would bypass it.
    void AddIntf(const String& AKey, const IPtr<IInterface>& AValue);
    IPtr<IInterface> RemoveIntf(const String& AKey);
    IPtr<IInterface> GetIntf(const String& AKey);
    // Replacing a value exchanges one held reference for another, so the total stays at one for
    // each entry.
    void SetIntf(const String& AKey, const IPtr<IInterface>& AValue);
    IPtr<IInterface> GetIntfAt(Integer AIndex);
    void SetIntfAt(Integer AIndex, const IPtr<IInterface>& AValue);
    IPtr<IInterface> RemoveIntfAt(Integer AIndex);
};

// Typed face of the counted map. Values go in as plain IInterface references through the Intf
// operations, and everything that comes out passes through Cast, which restores the type V.
template <class V, class I> class TQxInterfaceMapOf : public TQxCustomInterfaceMap, public I {
public:
    void Add(const String& AKey, const IPtr<V>& AValue) override { AddIntf(AKey, AValue); }
    IPtr<V> Remove(const String& AKey) override { return Cast(RemoveIntf(AKey)); }
    IPtr<V> GetValue(const String& AKey) override { return Cast(GetIntf(AKey)); }
    void SetValue(const String& AKey, const IPtr<V>& AValue) override { SetIntf(AKey, AValue); }
    IPtr<V> GetValueAt(Integer AIndex) override { return Cast(GetIntfAt(AIndex)); }
    void SetValueAt(Integer AIndex, const IPtr<V>& AValue) override { SetIntfAt(AIndex, AValue); }
    IPtr<V> RemoveAt(Integer AIndex) override { return Cast(RemoveIntfAt(AIndex)); }

    // Names TQxCustomPointerMap and not the direct base, which works because TQxCustomInterfaceMap
    // overrides none of the forwarded methods. If one of them were overridden there, these calls
    // would pass it by.
    QX_FORWARD_COMMONMAP(TQxCustomPointerMap)
private:
    // Turns a stored IInterface back into V by asking the object for that interface. A plain
    // pointer cast will not do, since an object with several interfaces can have each at a
    // different address.
    static IPtr<V> Cast(const IPtr<IInterface>& p) {
        // Decided at compile time: for V = IInterface the stored reference already has the right
        // type, and the query in the other branch is not even instantiated.
        if constexpr (std::is_same_v<V, IInterface>) {
            return p;
        } else {
            // Null means a missing key or a stored null and is passed on as null. Without this
            // test it would end in the exception below, and looking up an unknown key would become
            // an error.
            if (!p) return {};
            IPtr<V> r = Supports<V>(p);
            if (!r) throw EInvalidCast(u"Interface not supported");
            return r;
        }
    }
};

class TQxInterfaceMap : public TQxInterfaceMapOf<IInterface, IQxInterfaceMap> {
    QX_CLASS(TQxInterfaceMap, TQxCustomInterfaceMap)
    QX_INTERFACES(TQxCustomInterfaceMap, IQxInterfaceMap)
    QX_SERIALIZABLE(TQxInterfaceMap)
public:
    static IPtr<IQxInterfaceMap> New();
};

// Values saved and loaded through the marshaller, as a child "Object" of the value node.
class TQxSerializableMap : public TQxInterfaceMapOf<IQxSerializable, IQxSerializableMap> {
    QX_CLASS(TQxSerializableMap, TQxCustomInterfaceMap)
    QX_INTERFACES(TQxCustomInterfaceMap, IQxSerializableMap)
    QX_SERIALIZABLE(TQxSerializableMap)
protected:
    // Replaces the versions of TQxCustomInterfaceMap, which cannot handle values. A loaded value
    // has to enter the map with its one reference just like one that was added, since clearing
    // treats both alike.
    void DoLoadValue(const IPtr<IQxDataTreeNode>& ANode, const String& AKey) override;
    void DoSaveValue(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex) override;
};

// ---- pointer, integer and interface lists

class TQxCustomPointerList : public TQxSerializableObject, public IQxCustomPointerList {
    QX_CLASS(TQxCustomPointerList, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxCommonList)
    QX_FORWARD_SERIALIZABLE(TQxSerializableObject)
public:
    TQxCustomPointerList() = default;
    ~TQxCustomPointerList() override;

    // The size is narrowed to Integer, the index type of the whole interface, so a list must stay
    // within that range.
    Integer GetCount() override { return static_cast<Integer>(fItems.size()); }
    TDuplicates GetDuplicates() override { return fDuplicates; }
    bool GetSorted() override { return fSorted; }
    // Only stores the setting. Equal items already in the list stay where they are.
    void SetDuplicates(TDuplicates AValue) override { fDuplicates = AValue; }
    void SetSorted(bool AValue) override;
    void Exchange(Integer AIndex1, Integer AIndex2) override;
    // The comparison in use: the built-in one until another is set.
    TQxCompareValuesProcObject GetCompareValues() override {
        // The result is never empty, so a caller can invoke it without a test. The explicit
        // conversion gives both branches of the conditional the same type.
        return fCompare ? fCompare : TQxCompareValuesProcObject(&DefaultCompare);
    }
    // Only stores the function; nothing is reordered here. In a sorted list the items keep the
    // order of the earlier comparison, so set the comparison before sorting. Setting an empty
    // function goes back to the built-in one.
    void SetCompareValues(const TQxCompareValuesProcObject& AValue) override { fCompare = AValue; }

    // The built-in comparison: the words as signed integers.
    static Integer DefaultCompare(void* AItem1, void* AItem2);

    // The identity conversions with which the sort and search callbacks pass the list untyped.
    class CFxTypeCast {
    public:
        // The cast is unchecked: P must have been made from a TQxCustomPointerList pointer. With
        // several base classes, the address of another base part of the same object would give a
        // wrong result.
        static TQxCustomPointerList* PointerToTQxCustomPointerList(void* P) { return static_cast<TQxCustomPointerList*>(P); }
        static TObject* PointerToTObject(void* P) { return static_cast<TObject*>(P); }
        static void* TObjectToPointer(TObject* O) { return O; }
    };

protected:
    // Typed lists call this with their value turned into a word, so a comparison function receives
    // words and has to read them as the list's item type: an address for pointers and interfaces,
    // the number itself for integers.
    virtual bool FindFirstWord(void* AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc);
    virtual bool FindLastWord(void* AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc);
    // As with the maps, item loading and saving are separate hooks. Saving gets an index since the
    // item is in the list, while loading has only the node.
    virtual void DoLoadItem(const IPtr<IQxDataTreeNode>& ANode);
    virtual void DoSaveItem(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex);
    // Compares the item at AIndex with one of another list. The other list arrives as
    // IQxCommonList, which offers no item access, so each concrete list overrides this to get at
    // the items through its own interface.
    virtual bool IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList);
    virtual String ItemToText(void* AValue);

    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override;
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override;
    void DoClear() override;
    bool DoSameAs(const IPtr<IQxSerializable>& AObject) override;

    bool Find(void* AValue, Integer& AIndex);
    Integer AddWord(void* AValue);
    // In a sorted list the comparison decides where a value belongs, so placing one at a freely
    // chosen index can break the order that searches depend on. Add leaves the choice of place to
    // the list.
    void InsertWord(void* AValue, Integer AIndex);
    void* RemoveWord(Integer AIndex);
    // Valid indexes run from 0 to the item count minus 1; in an empty list there are none.
    void* WordAt(Integer AIndex) const;
    void SetWordAt(Integer AIndex, void* AValue);
    Integer IndexOfWord(void* AValue);
    Integer Compare(void* a, void* b, const TQxCompareValuesProcObject& proc) const;
    void CheckIndex(Integer AIndex) const;
    void CheckNotSorted() const;

    // Null is an ordinary item, and in an integer list it is the number 0. A null word therefore
    // cannot be taken as a sign that nothing is there.
    std::vector<void*> fItems;
    TDuplicates fDuplicates = dupAccept;
    bool fSorted = false;
    // Empty means the built-in comparison. Read it through GetCompareValues where a callable
    // function is needed, as calling an empty std::function throws.
    TQxCompareValuesProcObject fCompare;
};

class TQxPointerList : public TQxCustomPointerList, public IQxPointerList {
    QX_CLASS(TQxPointerList, TQxCustomPointerList)
    QX_INTERFACES(TQxCustomPointerList, IQxPointerList)
    QX_FORWARD_COMMONLIST(TQxCustomPointerList)
    QX_SERIALIZABLE(TQxPointerList)
public:
    // IQxPointerList brings in a second copy of IQxCustomPointerList. The forwarding macro covers
    // only the common list methods, so the two comparison methods have to be forwarded by hand or
    // the class would stay abstract.
    TQxCompareValuesProcObject GetCompareValues() override { return TQxCustomPointerList::GetCompareValues(); }
    void SetCompareValues(const TQxCompareValuesProcObject& AValue) override {
        TQxCustomPointerList::SetCompareValues(AValue);
    }
    static IPtr<IQxPointerList> New();
    // void* const& is what const V& becomes for V = void*: a reference to a constant pointer.
    // Written as const void*& it would be another type and override nothing.
    Integer Add(void* const& AValue) override { return AddWord(AValue); }
    void Insert(void* const& AValue, Integer AIndex) override { InsertWord(AValue, AIndex); }
    void* Remove(Integer AIndex) override { return RemoveWord(AIndex); }
    void RemoveValue(void* const& AValue) override;
    void* GetItem(Integer AIndex) override { return WordAt(AIndex); }
    void SetItem(Integer AIndex, void* const& AValue) override { SetWordAt(AIndex, AValue); }
    Integer IndexOf(void* const& AValue) override { return IndexOfWord(AValue); }
    bool Exist(void* const& AValue, const TQxCompareValuesProcObject& ACompareValuesProc) override;
    bool FindFirst(void* const& AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc) override {
        return FindFirstWord(AValue, AIndex, ACompareValuesProc);
    }
    bool FindLast(void* const& AValue, Integer& AIndex, const TQxCompareValuesProcObject& ACompareValuesProc) override {
        return FindLastWord(AValue, AIndex, ACompareValuesProc);
    }

protected:
    bool IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList) override;
};

// Adds no behaviour; it gives integer lists their own place in the class tree beside pointer and
// interface lists.
class TQxCustomIntegerList : public TQxCustomPointerList {
    QX_CLASS(TQxCustomIntegerList, TQxCustomPointerList)
};

// Keeps each number in the word itself, not behind a pointer, so nothing is allocated or freed for
// an item. The common methods are forwarded to TQxCustomPointerList, past the direct base, which
// overrides none of them.
class TQxIntegerList : public TQxCustomIntegerList, public IQxIntegerList {
    QX_CLASS(TQxIntegerList, TQxCustomIntegerList)
    QX_INTERFACES(TQxCustomIntegerList, IQxIntegerList)
    QX_FORWARD_COMMONLIST(TQxCustomPointerList)
    QX_SERIALIZABLE(TQxIntegerList)
public:
    static IPtr<IQxIntegerList> New();
    static IPtr<IQxIntegerList> New(std::initializer_list<Integer> AValues);
    Integer Add(Integer AValue) override { return AddWord(ToWord(AValue)); }
    void Insert(Integer AValue, Integer AIndex) override { InsertWord(ToWord(AValue), AIndex); }
    Integer Remove(Integer AIndex) override { return FromWord(RemoveWord(AIndex)); }
    void RemoveValue(Integer AValue) override;
    Integer GetItem(Integer AIndex) override { return FromWord(WordAt(AIndex)); }
    void SetItem(Integer AIndex, Integer AValue) override { SetWordAt(AIndex, ToWord(AValue)); }
    // Searching works on the converted word, so it depends on ToWord giving equal words for equal
    // numbers.
    Integer IndexOf(Integer AValue) override { return IndexOfWord(ToWord(AValue)); }
    String Join(const String& ASeparator, const String& APrefix, const String& ASuffix) override;
    IPtr<IQxIntegerList> Complement(const IPtr<IQxIntegerList>& AList) override;
    IPtr<IQxIntegerList> Intersection(const IPtr<IQxIntegerList>& AList) override;
    IPtr<IQxIntegerList> Union(const IPtr<IQxIntegerList>& AList) override;

protected:
    bool IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList) override;
    // Only loading is overridden; saving stays with the inherited DoSaveItem. What is read here
    // must fit the form written there, so a change to one needs a look at the other.
    void DoLoadItem(const IPtr<IQxDataTreeNode>& ANode) override;
    // Widens with the sign before the cast, so the built-in comparison orders negative numbers
    // rightly. On a 64-bit platform -1 becomes a word with all bits set, which is again -1 as a
    // signed word and sorts before 0; widened without the sign it would be 4294967295 and sort
    // after every positive Integer. FromWord cuts the word back to -1.
    static void* ToWord(Integer v) { return reinterpret_cast<void*>(static_cast<NativeInt>(v)); }
    static Integer FromWord(void* w) { return static_cast<Integer>(reinterpret_cast<NativeInt>(w)); }
};

// Holds one reference per stored item; items cannot be saved or loaded.
class TQxCustomInterfaceList : public TQxCustomPointerList {
    QX_CLASS(TQxCustomInterfaceList, TQxCustomPointerList)
public:
    // Needed for the same reason as in the interface map: during the base destructor, virtual
    // calls no longer arrive at this class, so the references held in the words must be dealt with
    // here.
    ~TQxCustomInterfaceList() override;

protected:
    // Emptying the vector alone would destroy only the words and leak the references, because
    // void* has no destructor that releases anything.
    void DoClear() override;
    void DoLoadItem(const IPtr<IQxDataTreeNode>& ANode) override;
    void DoSaveItem(const IPtr<IQxDataTreeNode>& ANode, Integer AIndex) override;
};

// Unlike in TQxPointerList, adding, removing and replacing are not passed straight to the word
// operations, since these do not count references. New code in this class must not call AddWord or
// SetWordAt without balancing the count.
class TQxInterfaceList : public TQxCustomInterfaceList, public IQxInterfaceList {
    QX_CLASS(TQxInterfaceList, TQxCustomInterfaceList)
    QX_INTERFACES(TQxCustomInterfaceList, IQxInterfaceList)
    QX_FORWARD_COMMONLIST(TQxCustomPointerList)
    QX_SERIALIZABLE(TQxInterfaceList)
public:
    TQxCompareValuesProcObject GetCompareValues() override { return TQxCustomPointerList::GetCompareValues(); }
    void SetCompareValues(const TQxCompareValuesProcObject& AValue) override {
        TQxCustomPointerList::SetCompareValues(AValue);
    }
    static IPtr<IQxInterfaceList> New();
    Integer Add(const IPtr<IInterface>& AValue) override;
    void Insert(const IPtr<IInterface>& AValue, Integer AIndex) override;
    // The list gives up its reference when the item leaves, while the caller receives a counted
    // pointer, so the object can outlive its place in the list.
    IPtr<IInterface> Remove(Integer AIndex) override;
    void RemoveValue(const IPtr<IInterface>& AValue) override;
    // The word stays in the list together with the list's reference; the pointer returned is for
    // the caller and does not take that reference over.
    IPtr<IInterface> GetItem(Integer AIndex) override { return IPtr<IInterface>(Intf(WordAt(AIndex))); }
    void SetItem(Integer AIndex, const IPtr<IInterface>& AValue) override;
    // Hands over the bare address for the time of the search; nothing is stored, so no reference
    // needs to be taken.
    Integer IndexOf(const IPtr<IInterface>& AValue) override { return IndexOfWord(AValue.get()); }
    bool Exist(const IPtr<IInterface>& AValue, const TQxCompareValuesProcObject& ACompareValuesProc) override;
    bool FindFirst(const IPtr<IInterface>& AValue, Integer& AIndex,
                   const TQxCompareValuesProcObject& ACompareValuesProc) override {
        return FindFirstWord(AValue.get(), AIndex, ACompareValuesProc);
    }
    bool FindLast(const IPtr<IInterface>& AValue, Integer& AIndex,
                  const TQxCompareValuesProcObject& ACompareValuesProc) override {
        return FindLastWord(AValue.get(), AIndex, ACompareValuesProc);
    }

protected:
    bool IsSameItem(Integer AIndex, const IPtr<IQxCommonList>& AList) override;
    // Valid only because the words were made from IInterface pointers. The address of a more
    // derived interface, stored without converting it to IInterface first, might not be the
    // address expected here.
    static IInterface* Intf(void* w) { return static_cast<IInterface*>(w); }
};

// ---- value wrappers

template <class V, class I> class TQxValueWrapper : public TQxSerializableObject, public I {
    QX_FORWARD_SERIALIZABLE(TQxSerializableObject)
public:
    V GetValue() override { return fValue; }
    void SetValue(const V& AValue) override { fValue = AValue; }

protected:
    // Goes back to the same state as a new wrapper: 0 for numbers, false for a boolean, an empty
    // text for a string.
    void DoClear() override { fValue = V(); }
    // V() matters for the plain types: without it a new number or boolean would start with an
    // indeterminate value.
    V fValue = V();
};

// QX_CLASS names TQxSerializableObject as the parent, because the template between them has no
// class information. The other wrappers do the same.
class TQxInteger : public TQxValueWrapper<Integer, IQxInteger> {
    QX_CLASS(TQxInteger, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxInteger)
    QX_SERIALIZABLE(TQxInteger)
public:
    static IPtr<IQxInteger> New(Integer AValue);
    static IPtr<IQxInteger> NewOrNil(Integer AValue, Integer ADefault);

protected:
    // The value is the content of the node itself, with no child node. Load and save must use the
    // accessors of the same type, or a saved value might not be read back as it was.
    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override { fValue = AData->GetAsInteger(); }
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override { AData->SetAsInteger(fValue); }
};

class TQxInt64 : public TQxValueWrapper<Int64, IQxInt64> {
    QX_CLASS(TQxInt64, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxInt64)
    QX_SERIALIZABLE(TQxInt64)
public:
    static IPtr<IQxInt64> New(Int64 AValue);

protected:
    // Uses the 64-bit accessors on both ways, so a value such as 3000000000, which is too large
    // for a 32-bit Integer, is not cut.
    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override { fValue = AData->GetAsInt64(); }
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override { AData->SetAsInt64(fValue); }
};

class TQxBoolean : public TQxValueWrapper<bool, IQxBoolean> {
    QX_CLASS(TQxBoolean, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxBoolean)
    QX_SERIALIZABLE(TQxBoolean)
public:
    static IPtr<IQxBoolean> New(bool AValue);
    static IPtr<IQxBoolean> NewOrNil(bool AValue, bool ADefault);

protected:
    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override { fValue = AData->GetAsBoolean(); }
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override { AData->SetAsBoolean(fValue); }
};

class TQxString : public TQxValueWrapper<String, IQxString> {
    QX_CLASS(TQxString, TQxSerializableObject)
    QX_INTERFACES(TQxSerializableObject, IQxString)
    QX_SERIALIZABLE(TQxString)
public:
    // The text goes in by constant reference and is kept in fValue, a String of the wrapper's own.
    static IPtr<IQxString> New(const String& AValue);
    static IPtr<IQxString> NewOrNil(const String& AValue, const String& ADefault);

protected:
    void DoLoad(const IPtr<IQxDataTreeNode>& AData) override { fValue = AData->GetAsString(); }
    void DoSave(const IPtr<IQxDataTreeNode>& AData) override { AData->SetAsString(fValue); }
};

// Registers the thirteen containers with GlobalMarshal (after InitializeMarshal) and takes them off again.
void InitializeContainers();
// Works on GlobalMarshal, so it has to run while the marshaller still exists, that is, before the
// marshaller itself is shut down.
void FinalizeContainers();
