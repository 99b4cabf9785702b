// Factories of the framework's collections: every caller obtains its lists, string lists, dictionaries
// and hash sets here, as interfaces holding one reference for the caller.
#pragma once

#include "runtime/uGenericsCollections.h"

template <class T> class CFxCollectionsFactory {
public:
    static IPtr<IQxList<T>> NewList() { return MakeIntf<IQxList<T>, TQxList<T>>(); }
    static IPtr<IQxStrings<T>> NewStrings() { return MakeIntf<IQxStrings<T>, TQxStrings<T>>(); }
    static IPtr<IQxThreadList<T>> NewThreadList(TDuplicates ADuplicates) {
        return MakeIntf<IQxThreadList<T>, TQxThreadList<T>>(ADuplicates);
    }
    static IPtr<IQxThreadStrings<T>> NewThreadStrings(TDuplicates ADuplicates) {
        return MakeIntf<IQxThreadStrings<T>, TQxThreadStrings<T>>(ADuplicates);
    }
};

// Collections of objects of class T (the items are T*).
template <class T> class CFxObjectCollectionsFactory {
public:
    static IPtr<IQxObjectList<T>> NewObjectList(bool AOwnsObjects) {
        return MakeIntf<IQxObjectList<T>, TQxObjectList<T>>(AOwnsObjects);
    }
    static IPtr<IQxThreadObjectList<T>> NewThreadObjectList(bool AOwnsObjects) {
        return MakeIntf<IQxThreadObjectList<T>, TQxThreadObjectList<T>>(AOwnsObjects);
    }
};

template <class K, class V> class CFxDictionaryFactory {
public:
    // No comparer means the default equality comparer of K.
    static IPtr<IQxDictionary<K, V>> New(const IPtr<IEqualityComparer<K>>& comparer = nullptr, Integer capacity = 0) {
        return MakeIntf<IQxDictionary<K, V>, TQxDictionary<K, V>>(comparer, capacity);
    }
};

template <class T> class CFxHashSetFactory {
public:
    static IPtr<IQxHashSet<T>> New(Integer capacity = 0) { return MakeIntf<IQxHashSet<T>, TQxHashSet<T>>(capacity); }
};
