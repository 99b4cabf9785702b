/*
 * Runs the extra assign functions attached to a business object. CFxBOExt::AddAssignFunc finds the
 * object's assign extension or registers a new one, then appends the function to its list. Assign
 * later walks that list against a source object, and SaveRelatedObjectsFromAssign walks it again
 * for the follow-up saving.
 */
#include "business/uBusObjExtAssign.h"

#include "persist/uContainers.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"

namespace {

template <class I> IPtr<I> HardCastInBusObjExtAssign(const IPtr<IInterface>& AIntf) {
    IPtr<I> result = Supports<I>(AIntf);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

} // namespace

TQxAssignExtension::TQxAssignExtension() : fAssignFuncs(TQxInterfaceList::New()) {}

void TQxAssignExtension::AddAssignFunc(const IPtr<IQxBOAssignFunc>& AAssignFunc) {
    fAssignFuncs->Add(IPtr<IInterface>(AAssignFunc));
}

IPtr<IQxBOAssignFunc> TQxAssignExtension::GetAssignFunc(Integer AIndex) {
    return HardCastInBusObjExtAssign<IQxBOAssignFunc>(fAssignFuncs->GetItem(AIndex));
}

Integer TQxAssignExtension::GetCount() { return fAssignFuncs->GetCount(); }

IPtr<IQxBOAssignFunc> TQxAssignExtension::FindAssignFunc(const TGUID& AID) {
    for (Integer i = 0, n = GetCount(); i < n; ++i) {
        IPtr<IQxBOAssignFunc> func = GetAssignFunc(i);
        TGUID id{};
        func->GetID(id);
        if (QRLGuid::Compare(id, AID)) return func;
    }
    return nullptr;
}

void TQxAssignExtension::Assign(const IPtr<IQxBusinessObject>& ASource) {
    IPtr<IQxBOAssignExtension> source;
    // A source that lacks the assign interface raises EIntfCastError here, before any function has
    // taken over or assigned anything.
    if (ASource) source = HardCastInBusObjExtAssign<IQxBOAssignExtension>(IPtr<IInterface>(ASource));
    for (Integer i = 0, n = GetCount(); i < n; ++i) {
        IPtr<IQxBOAssignFunc> func = GetAssignFunc(i);
        if (source) {
            TGUID id{};
            func->GetID(id);
            // Functions pair by identifier, not by position: with A, B in the source and B, C
            // here, B takes over from B and C from nothing.
            if (IPtr<IQxBOAssignFunc> from = source->FindAssignFunc(id)) func->TakeOver(from);
        }
        // Asked only after TakeOver, because what a function takes over may decide whether it is
        // active.
        if (func->GetActive()) func->AssignFrom(ASource);
    }
}

void TQxAssignExtension::SaveRelatedObjectsFromAssign() {
    for (Integer i = 0, n = GetCount(); i < n; ++i) {
        IPtr<IQxBOAssignFunc> func = GetAssignFunc(i);
        if (func->GetActive()) func->SaveRelatedObjects();
    }
}

void CFxBOExt::AddAssignFunc(const IPtr<IQxBusinessObject>& AObj, const IPtr<IQxBOAssignFunc>& AAssignFunc) {
    QX_ASSERT(AObj != nullptr);
    const IPtr<IInterface> obj(AObj);
    IPtr<IInterface> found;
    IPtr<IQxBOAssignExtension> ext;
    if (HardCastInBusObjExtAssign<IQxBOExtensionList>(obj)->FindExtension(IQxBOAssignExtension::IID, found))
        ext = HardCastInBusObjExtAssign<IQxBOAssignExtension>(found);
    if (!ext) {
        // Registered with the object at once, so that later calls find it and add to the same
        // list.
        ext = MakeIntf<IQxBOAssignExtension, TQxAssignExtension>();
        HardCastInBusObjExtAssign<IQxBOExtensionRegistration>(obj)->AddExtension(IPtr<IInterface>(ext));
    }
    ext->AddAssignFunc(AAssignFunc);
}
