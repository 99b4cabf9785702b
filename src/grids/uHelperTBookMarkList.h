// Marking single bookmarks in a grid's selected-rows list; an empty bookmark is ignored.
#pragma once

#include "gridbase/uVclDBGrids.h"

class THelperTBookMarkList {
public:
    THelperTBookMarkList() = delete;
    // A bookmark that is not selected is inserted.
    static void SelectBookmark(TBookmarkList* AList, const TBytes& ABookmark);
    // A bookmark that is selected is removed.
    static void UnselectBookmark(TBookmarkList* AList, const TBytes& ABookmark);
    // Removed when selected, inserted otherwise.
    static void ToggleBookmark(TBookmarkList* AList, const TBytes& ABookmark);
    // Every bookmark of ASource is inserted.
    static void AddBookmarks(TBookmarkList* AList, TBookmarkList* ASource);
};
