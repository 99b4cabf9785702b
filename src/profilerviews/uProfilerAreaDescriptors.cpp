/*
 * Opens repository descriptors by packed class text. Each holder reopens one descriptor object for
 * every class, so a returned pointer speaks for the latest Open only.
 */
#include "profilerviews/uProfilerAreaDescriptors.h"

#include "backend/uPersistDescriptors.h"
#include "backend/uRepos.h"
#include "runtime/iQRLGuids.h"
#include "system/iAppContext.h"

template <class D> TQxAreaDescriptor<D>::TQxAreaDescriptor() = default;
template <class D> TQxAreaDescriptor<D>::~TQxAreaDescriptor() = default;

template <class D> D* TQxAreaDescriptor<D>::Open(const String& APackedClass) {
    const TGUID guid = QRLGuid::Unpack(APackedClass);
    if (QRLGuid::IsNull(guid)) return nullptr;
    if (!fDesc) {
        IPtr<IQxApplicationContext> top = GetTopAppContext();
        // Nothing is stored here, so a later call tries again.
        if (!top) return nullptr;
        fDesc = std::make_unique<D>(top);
    }
    return fDesc->Open(guid, toReadOnly) ? fDesc.get() : nullptr;
}

template class TQxAreaDescriptor<TQxPersistSQLClassDescriptor>;
template class TQxAreaDescriptor<TQxClassDescriptor>;
