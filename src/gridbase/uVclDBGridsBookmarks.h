// The answer a dataset may give to the grid's bookmark selection: which selected bookmarks denote no record of
// it any more. Kept apart from the grid's header so that datasets can answer it without including the grid.
#pragma once

#include "runtime/iGenericsCollections.h"

// Bookmarks are byte arrays: hashed by their contents in the selection's set.
template <> inline size_t QxDefaultHash<std::vector<uint8_t>>(const std::vector<uint8_t>& v) {
    return QxHashBytes(v.data(), v.size());
}

class TBookmarkList;

class IQxOwnGetInvalidBookmaks : public IInterface {
public:
    QX_INTERFACE_ID("{96653049-167E-490F-91D0-62D2AB38A3F9}")
    virtual IPtr<IQxHashSet<TBytes>> GetInvalidBookmarks(TBookmarkList* AList) = 0;
};
