// Factory of the specialised collections: CFxSpecializedCollectionsFactory<>::NewIntegerStrings() and, with
// the value type, CFxSpecializedCollectionsFactory<T>::NewCaseInsensitiveDictionary().
#pragma once

#include "runtime/uGenericsSpecializedCollections.h"

// Makes each collection as its concrete class and hands it out as an interface, so callers depend
// on the interface alone. The type parameter serves only the dictionary, as its value type, and
// the other methods ignore it. That is why it defaults to void: the body of the dictionary method
// is instantiated only when it is called.
template <class T = void> class CFxSpecializedCollectionsFactory {
public:
    // No comparer, capacity 0.
    static IPtr<IQxDictionary<String, T>> NewCaseInsensitiveDictionary() {
        return MakeIntf<IQxDictionary<String, T>, TQxCaseInsensitiveDictionary<T>>();
    }
    static IPtr<IQxControlList> NewControlList() { return MakeIntf<IQxControlList, TQxControlList>(); }
    static IPtr<IQxIntegerStrings> NewIntegerStrings() { return MakeIntf<IQxIntegerStrings, TQxIntegerStrings>(); }
    static IPtr<IQxInterfaceStrings> NewInterfaceStrings() {
        return MakeIntf<IQxInterfaceStrings, TQxInterfaceStrings>();
    }
    static IPtr<IQxNotifyEventList> NewNotifyEventList() {
        return MakeIntf<IQxNotifyEventList, TQxNotifyEventList>();
    }
    static IPtr<IQxBookmarkList> NewBookmarkList() { return MakeIntf<IQxBookmarkList, TQxBookmarkList>(); }
};
