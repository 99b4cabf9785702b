// Factory of the specialised collections.
#pragma once

#include "runtime/uGenericsSpecializedCollections.h"

template <class T> class CFxSpecializedCollectionsFactory {
public:
    // No comparer, capacity 0.
    static IPtr<IQxDictionary<String, T>> NewCaseInsensitiveDictionary() {
        return MakeIntf<IQxDictionary<String, T>, TQxCaseInsensitiveDictionary<T>>();
    }
};
