/*
 * Makes several context objects look like one: a query tries the container first and then its
 * items in list order.
 */
#include "composite/uFrameContextContainer.h"

#include "runtime/iGenericsCollectionsFactory.h"

TQxFrameContextContainer::TQxFrameContextContainer() : fItems(CFxCollectionsFactory<IPtr<IInterface>>::NewList()) {}

TQxFrameContextContainer::~TQxFrameContextContainer() = default;

bool TQxFrameContextContainer::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxFrameContextContainer>(this, iid, obj) || TQxInterfacedObject::GetInterface(iid, obj);
}

HRESULT TQxFrameContextContainer::QueryInterface(const TGUID& iid, void** obj) {
    // The container's own interfaces win, so an added object cannot take their place.
    const HRESULT own = TQxInterfacedObject::QueryInterface(iid, obj);
    if (own == S_OK) return own;
    for (Integer i = 0; i < fItems->GetCount(); ++i) {
        const IPtr<IInterface> item = fItems->GetItem(i);
        // Null items are passed over. With items A and B both offering the interface, A answers.
        if (item && item->QueryInterface(iid, obj) == S_OK) return S_OK;
    }
    *obj = nullptr;
    return own;
}

void TQxFrameContextContainer::Add(const std::vector<IPtr<IInterface>>& AArray) {
    // Appends without looking for duplicates; an earlier item keeps its precedence over later
    // ones.
    for (const IPtr<IInterface>& item : AArray) fItems->Add(item);
}
