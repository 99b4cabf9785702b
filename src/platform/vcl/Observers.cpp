/*
 * Keeps attached observers in one list per link id, in the order they came. AddObserver checks and
 * stores first and announces last; the getters return empty results for an id without observers.
 */
#include "platform/vcl/Observers.h"

#include <algorithm>

namespace {
bool SingleCast(Integer AID) { return AID == TObserverMapping::EditLinkID || AID == TObserverMapping::EditGridLinkID; }
}  // namespace

void TObservers::AddObserver(Integer AID, const IPtr<IObserver>& AObserver) {
    if (!AObserver) throw EObserverException(u"No observer to add");
    if (!CanObserve(AID)) throw EObserverException(u"The control cannot be observed by link " + IntToStr(AID));
    auto& list = fObservers[AID];
    if (SingleCast(AID) && !list.empty()) throw EObserverException(u"Only one observer of link " + IntToStr(AID));
    list.push_back(AObserver);
    if (OnObserverAdded) OnObserverAdded(AID, AObserver);
}

void TObservers::RemoveObserver(Integer AID, const IPtr<IObserver>& AObserver) {
    auto it = fObservers.find(AID);
    if (it == fObservers.end()) return;
    // AddObserver does not stop an observer from being added twice to a multi-cast link; this
    // removes all its entries at once.
    std::erase(it->second, AObserver);
    if (it->second.empty()) fObservers.erase(it);
}

bool TObservers::IsObserving(Integer AID) const {
    auto it = fObservers.find(AID);
    if (it == fObservers.end()) return false;
    // An attached but inactive observer does not count here, though the getters below still return
    // it.
    return std::any_of(it->second.begin(), it->second.end(), [](const IPtr<IObserver>& o) { return o->GetActive(); });
}

IPtr<IObserver> TObservers::GetSingleCastObserver(Integer AID) const {
    auto it = fObservers.find(AID);
    return it == fObservers.end() || it->second.empty() ? IPtr<IObserver>() : it->second.front();
}

std::vector<IPtr<IObserver>> TObservers::GetMultiCastObserver(Integer AID) const {
    auto it = fObservers.find(AID);
    // The result is a copy, so observers may be added or removed while the caller walks it.
    return it == fObservers.end() ? std::vector<IPtr<IObserver>>() : it->second;
}
