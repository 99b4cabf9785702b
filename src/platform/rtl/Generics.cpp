#include "platform/rtl/Generics.h"
#include "platform/rtl/HolderPlacing.h"

#include <unordered_set>

void QxRaiseArgumentOutOfRange() { throw EArgumentOutOfRangeException(u"Argument out of range"); }

void QxRaiseItemNotFound() { throw EListError(u"Item not found"); }

void QxRaiseDuplicateItem() { throw EListError(u"Duplicates not allowed"); }

void QxRaiseHoldsItself() { throw EListError(u"A list cannot hold itself"); }

std::recursive_mutex& TQxHolderPlacing::Lock() {
    static std::recursive_mutex lock;
    return lock;
}

bool QxHolderReaches(const TQxObjectHolder* AItem, const TQxObjectHolder* AHolder) {
    if (AItem == AHolder) return true;
    // depth first over the containers AItem frees; each walked once, so a ring made past the checks still ends
    // a set, not a list: a holder of many holders is walked in time that grows with their number, not its square
    std::vector<const TQxObjectHolder*> pending{AItem};
    std::unordered_set<const TQxObjectHolder*> seen{AItem};
    bool found = false;
    while (!pending.empty() && !found) {
        const TQxObjectHolder* h = pending.back();
        pending.pop_back();
        h->EachHeldHolder([&](const TQxObjectHolder* held) {
            if (held == AHolder) found = true;
            else if (seen.insert(held).second) pending.push_back(held);
        });
    }
    return found;
}

void QxRaiseCollectionModified() { throw EInvalidOperation(u"Collection was modified; enumeration operation may not execute"); }

size_t QxHashBytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}
