/*
 * Edits the selected-rows list by testing membership before each single insert or delete, so
 * repeating a select or unselect changes nothing.
 */
#include "grids/uHelperTBookMarkList.h"

void THelperTBookMarkList::SelectBookmark(TBookmarkList* AList, const TBytes& ABookmark) {
    if (!ABookmark.empty() && !AList->Contains(ABookmark)) AList->InsertBookmark(ABookmark);
}

void THelperTBookMarkList::UnselectBookmark(TBookmarkList* AList, const TBytes& ABookmark) {
    if (!ABookmark.empty() && AList->Contains(ABookmark)) AList->DeleteBookmark(ABookmark);
}

void THelperTBookMarkList::ToggleBookmark(TBookmarkList* AList, const TBytes& ABookmark) {
    if (ABookmark.empty()) return;
    if (AList->Contains(ABookmark)) AList->DeleteBookmark(ABookmark);
    else AList->InsertBookmark(ABookmark);
}

void THelperTBookMarkList::AddBookmarks(TBookmarkList* AList, TBookmarkList* ASource) {
    if (!ASource || ASource == AList) return;
    // The source is copied into an array first, so the loop does not walk a live list while
    // inserts run.
    const std::vector<TBytes> all = ASource->ToArray();
    for (const TBytes& b : all) AList->InsertBookmark(b);
}
