#include "platform/rtl/Generics.h"

void QxRaiseArgumentOutOfRange() { throw EArgumentOutOfRangeException(u"Argument out of range"); }

void QxRaiseItemNotFound() { throw EListError(u"Item not found"); }

void QxRaiseDuplicateItem() { throw EListError(u"Duplicates not allowed"); }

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
