/*
 * Builds suggestion items, normal or failed, and moves a cursor over a list of them, where the
 * position and the end flag are kept separately.
 */
#include "composite/iRoll.h"

#include "runtime/iQRLGuids.h"

TQxWhispererItem::TQxWhispererItem(const String& AID, const String& AHaderCaption)
    : fIdentification(QRLGuid::CreateNewPacked()), fID(AID), fHaderCaption(AHaderCaption) {}

// The flag is set in the body because a delegating constructor cannot initialise members as well.
TQxWhispererItem::TQxWhispererItem(const String& AHaderCaption) : TQxWhispererItem(u"0000000000", AHaderCaption) {
    fIsError = true;
}

TQxWhispererItemAutoComplete::TQxWhispererItemAutoComplete(const String& AID, const String& ACaption,
                                                           const String& AHaderCaption)
    : TQxWhispererItem(AID, AHaderCaption), fCaption(ACaption) {}

IPtr<IQxWhispererItem> TQxWhispererItemAutoComplete::CreateError(const String& ACaption, const String& AHaderCaption) {
    auto* item = QxNew<TQxWhispererItemAutoComplete>(u"0000000000", ACaption, AHaderCaption);
    item->fIsError = true;
    return IPtr<IQxWhispererItem>(item);
}

// Needed before a walk: until it runs, the end flag is false even for an empty list.
void TQxWhispererItems::First() {
    fActualItem = 0;
    fEof = fItems.empty();
}

bool TQxWhispererItems::Next() {
    // The cast comes before the subtraction, so an empty list gives -1 and ends at once. With
    // three items the cursor stops at 2, and GetItem still answers the last one.
    if (fActualItem >= static_cast<Integer>(fItems.size()) - 1) {
        fEof = true;
        return false;
    }
    ++fActualItem;
    return true;
}

IPtr<IQxWhispererItem> TQxWhispererItems::GetItem() {
    if (fActualItem < 0 || fActualItem >= static_cast<Integer>(fItems.size())) return nullptr;
    return fItems[static_cast<size_t>(fActualItem)];
}

// Compares the generated identification, not the object ID, which error items share.
IPtr<IQxWhispererItem> TQxWhispererItems::FindItem(const String& AItemID) {
    for (const auto& item : fItems)
        if (item->GetIdentification() == AItemID) return item;
    return nullptr;
}
