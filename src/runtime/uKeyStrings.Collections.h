// A string list whose lines are keys of a declared data type (text, number, date), sorted and searched by
// that type; the in-memory indexes use it.
#pragma once

#include <functional>

#include "runtime/iKeyDataTypes.h"
#include "runtime/uGenericsForwarders.h"

// Compares the data of two lines, given by their positions.
class IQxKeyStringsDataComparer : public IInterface {
public:
    QX_INTERFACE_ID("{6A0E3C55-1F8B-4D27-9C4E-2B7D51A8E903}")
    virtual Integer Compare(Integer AIndex1, Integer AIndex2) = 0;
};

template <class T> class IQxKeyStrings : public IQxStrings<T> {
public:
    QX_GENERIC_INTERFACE_ID("{D4577307-8C49-4BCE-9ED1-168988CCB6BF}", T)
    virtual TQxKeyDataType GetKeyDataType() = 0;
    virtual void SetKeyDataType(TQxKeyDataType AValue) = 0;
    virtual Integer KeyCompare(const String& AKey1, const String& AKey2) = 0;
    using IQxStrings<T>::Sort;
    virtual void Sort(const IPtr<IQxKeyStringsDataComparer>& ADataComparer) = 0;
    virtual bool Find(const String& S, Integer& Index) = 0;
    // Partial: a line that starts with S (texts only); approximate: without an equal line, Index is where
    // S would go (-1 beyond the end). True when an equal line was found; the leftmost one wins.
    virtual bool FindEx(const String& S, Integer& Index, TQxSeekFlags AFlags) = 0;
};

// The inner list of TQxKeyStrings<T>: lines compare, sort and search by the key comparison.
class TQxKeyStringsKeys : public TQRLStringList {
    QX_CLASS(TQxKeyStringsKeys, TQRLStringList)
public:
    TQxKeyStringsKeys();

    TQxKeyDataType KeyDataType() const { return fKeyDataType; }
    // ktUnknown fails an assertion, the previous comparison stays; currency keys compare as numbers.
    void SetKeyDataType(TQxKeyDataType AValue);
    Integer KeyCompare(const String& AKey1, const String& AKey2) const;
    Integer CompareStrings(const String& s1, const String& s2) const override { return KeyCompare(s1, s2); }
    // The order always comes from the key comparison: the plain sort does nothing.
    void Sort() override {}
    // Quick sort by key, equal keys (with dupAccept) by the data comparer.
    void SortWithData(const IPtr<IQxKeyStringsDataComparer>& ADataComparer);
    // The list must be sorted.
    bool Find(const String& s, Integer& index) const override;
    bool FindEx(const String& S, Integer& Index, TQxSeekFlags AFlags) const;

private:
    TQxKeyDataType fKeyDataType = ktString;
    std::function<Integer(const TQxKeyStringsKeys&, const String&, const String&)> fKeyCompareFunc;
};

template <class T> class TQxKeyStrings : public TQxStrings<T>, public IQxKeyStrings<T> {
    QX_CLASS(TQxKeyStrings, TQxStrings<T>)
    QX_INTERFACES(TQxStrings<T>, IQxKeyStrings<T>)
public:
    using B = TQxStrings<T>;
    using TQxKeys = TQxKeyStringsKeys;

    static IPtr<IQxKeyStrings<T>> New() { return MakeIntf<IQxKeyStrings<T>, TQxKeyStrings<T>>(); }

    QX_FORWARD_IQXSTRINGS_MOST
    void SetSorted(bool value) override {
        if (value && !Keys().Sorted()) Keys().SortWithData(GetDataComparer());
        Keys().SetSorted(value);
    }
    void Sort() override { Keys().SortWithData(GetDataComparer()); }
    bool Find(const String& s, Integer& index) override { return Keys().Find(s, index); }

    TQxKeyDataType GetKeyDataType() override { return Keys().KeyDataType(); }
    void SetKeyDataType(TQxKeyDataType AValue) override { Keys().SetKeyDataType(AValue); }
    Integer KeyCompare(const String& AKey1, const String& AKey2) override { return Keys().KeyCompare(AKey1, AKey2); }
    void Sort(const IPtr<IQxKeyStringsDataComparer>& ADataComparer) override { Keys().SortWithData(ADataComparer); }
    bool FindEx(const String& S, Integer& Index, TQxSeekFlags AFlags) override {
        return Keys().FindEx(S, Index, AFlags);
    }

protected:
    std::unique_ptr<TQRLStringList> CreateStrings() override { return std::make_unique<TQxKeys>(); }
    // The data comparer of the sorts; none here.
    virtual IPtr<IQxKeyStringsDataComparer> GetDataComparer() { return nullptr; }
    TQxKeys& Keys() { return static_cast<TQxKeys&>(B::Items()); }
};
