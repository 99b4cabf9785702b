// Ready-made collections for common element types, and the dictionary with string keys that ignores their
// case: keys are stored upper-cased.
#pragma once

#include "platform/rtl/StrUtils.h"
#include "runtime/iGenericsSpecializedCollections.h"
#include "runtime/uGenericsCollections.h"
#include "runtime/uGenericsForwarders.h"

// Each override upper-cases the key before handing it to the base, so storing and looking up agree
// on one form: Add(u"Abc", v) stores "ABC" and TryGetValue(u"aBC", v) asks for "ABC". Keys that
// differ only in case therefore address one entry, and the spelling the caller used is not kept.
// An override added for another method that takes a key must convert it the same way, or it would
// search for a form that is not stored.
template <class T> class TQxCaseInsensitiveDictionary : public TQxDictionary<String, T> {
    using Inherited = TQxDictionary<String, T>;
    QX_CLASS(TQxCaseInsensitiveDictionary, Inherited)
public:
    TQxCaseInsensitiveDictionary() = default;

    T GetItem(const String& key) override { return Inherited::GetItem(AnsiUpperCase(key)); }
    void SetItem(const String& key, const T& value) override {
        Inherited::SetItem(AnsiUpperCase(key), value);
    }
    void Add(const String& key, const T& value) override { Inherited::Add(AnsiUpperCase(key), value); }
    void Remove(const String& key) override { Inherited::Remove(AnsiUpperCase(key)); }
    ::TPair<String, T> ExtractPair(const String& key) override {
        return Inherited::ExtractPair(AnsiUpperCase(key));
    }
    bool TryGetValue(const String& key, T& value) override {
        return Inherited::TryGetValue(AnsiUpperCase(key), value);
    }
    void AddOrSetValue(const String& key, const T& value) override {
        Inherited::AddOrSetValue(AnsiUpperCase(key), value);
    }
    bool ContainsKey(const String& key) override { return Inherited::ContainsKey(AnsiUpperCase(key)); }
};

// Strings with integer data; a line added from a platform list takes its object slot as the integer.
class TQxIntegerStrings : public TQxStrings<Integer>, public IQxIntegerStrings {
    QX_CLASS(TQxIntegerStrings, TQxStrings<Integer>)
    QX_INTERFACES(TQxStrings<Integer>, IQxIntegerStrings)
public:
    using B = TQxStrings<Integer>;
    using T = Integer;

    // Compares the data values alone: 1, -1 or 0.
    class TQRLIntegerComparer : public TInterfacedObject, public IQxStringsComparer<Integer> {
        QX_CLASS(TQRLIntegerComparer, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IQxStringsComparer<Integer>)
    public:
        // The two strings are ignored. The values are compared rather than subtracted, since a
        // difference can overflow: 2000000000 minus -2000000000 does not fit in 32 bits.
        Integer Compare(const String&, const String&, const Integer& d1, const Integer& d2) override {
            return d1 > d2 ? 1 : d1 < d2 ? -1 : 0;
        }
    };

    // Supplies, among others, the CustomSort that SortDataValues calls below; the aliases B and T
    // above must come before it.
    QX_FORWARD_IQXSTRINGS
    void SortDataValues() override {
        // The comparer sees only the integers, so it sets no order between lines whose integers
        // are equal, whatever their texts.
        CustomSort(MakeIntf<IQxStringsComparer<Integer>, TQRLIntegerComparer>());
    }

protected:
    // Reads the slot as a number and never dereferences it, so no object has to exist behind it.
    // Narrowing keeps the low 32 bits, which matches how TStringsHelper stores integers: -1
    // widened to a 64-bit slot comes back as -1. The slot of a real object would yield part of its
    // address.
    Integer ObjectToData(TObject* AObject) override {
        return static_cast<Integer>(reinterpret_cast<intptr_t>(AObject));
    }
};

// Method pointers found only when both the method and the object match.
class TQxNotifyEventList : public TQxList<TNotifyEvent>, public IQxNotifyEventList {
    QX_CLASS(TQxNotifyEventList, TQxList<TNotifyEvent>)
    QX_INTERFACES(TQxList<TNotifyEvent>, IQxNotifyEventList)
public:
    using B = TQxList<TNotifyEvent>;
    using T = TNotifyEvent;

    class TQxComparer : public TInterfacedObject, public IComparer<TNotifyEvent> {
        QX_CLASS(TQxComparer, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IComparer<TNotifyEvent>)
    public:
        // Equality is tested first, so 0 is returned only for events that compare equal; between
        // different events the order is whatever operator< gives and serves only sorting and
        // searching.
        Integer Compare(const TNotifyEvent& ALeft, const TNotifyEvent& ARight) override {
            if (ALeft == ARight) return 0;
            return ALeft < ARight ? -1 : 1;
        }
    };

    QX_FORWARD_IQXLIST

protected:
    // Puts the comparer above in place of the base list's own choice; it is handed out through the
    // interface, so callers don't depend on its class.
    IPtr<IComparer<TNotifyEvent>> GetComparer() override { return MakeIntf<IComparer<TNotifyEvent>, TQxComparer>(); }
};

// The elements are plain pointers and this class adds no code that frees them, so removing a
// control from the list and destroying it are separate matters.
class TQxControlList : public TQxList<TControl*>, public IQxControlList {
    QX_CLASS(TQxControlList, TQxList<TControl*>)
    QX_INTERFACES(TQxList<TControl*>, IQxControlList)
public:
    using B = TQxList<TControl*>;
    using T = TControl*;
    QX_FORWARD_IQXLIST
};

// Unlike the integer strings above, this class does not override ObjectToData, so the conversion
// of a platform list's object slots is left to the base.
class TQxInterfaceStrings : public TQxStrings<IPtr<IInterface>>, public IQxInterfaceStrings {
    QX_CLASS(TQxInterfaceStrings, TQxStrings<IPtr<IInterface>>)
    QX_INTERFACES(TQxStrings<IPtr<IInterface>>, IQxInterfaceStrings)
public:
    using B = TQxStrings<IPtr<IInterface>>;
    using T = IPtr<IInterface>;
    QX_FORWARD_IQXSTRINGS
};

// Each element is a whole byte array. No GetComparer override is given here, so bookmarks are
// compared the way the base list compares TBytes.
class TQxBookmarkList : public TQxList<TBytes>, public IQxBookmarkList {
    QX_CLASS(TQxBookmarkList, TQxList<TBytes>)
    QX_INTERFACES(TQxList<TBytes>, IQxBookmarkList)
public:
    using B = TQxList<TBytes>;
    using T = TBytes;
    QX_FORWARD_IQXLIST
};
