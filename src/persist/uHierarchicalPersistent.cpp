#include "persist/uHierarchicalPersistent.h"

#include "runtime/iGenericsCollectionsFactory.h"

TQxHierarchicalPersistent::~TQxHierarchicalPersistent() {
    if (fOwner) fOwner->Remove(this);
    TQxHierarchicalPersistent::Clear();
    fMembers = nullptr;
}

void TQxHierarchicalPersistent::Clear() {
    ClearData();    // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the base's own; the overrides only reset members that free themselves
    ClearMembers(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the base's own; no descendant overrides it
}

void TQxHierarchicalPersistent::ClearMembers() {
    if (!fMembers) return;
    const IPtr<IQxList<TQxHierarchicalPersistent*>> list = std::move(fMembers);
    fMembers = nullptr;
    const Integer n = list->GetCount();
    for (Integer i = 0; i < n; ++i) delete list->GetItem(i);
}

void TQxHierarchicalPersistent::Remove(TQxHierarchicalPersistent* Member) {
    if (!fMembers) return;
    const Integer i = fMembers->IndexOf(Member);
    if (i < 0) return; // not ours: its owner stays as it is
    fMembers->Delete(i);
    Member->fOwner = nullptr;
}

void TQxHierarchicalPersistent::Delete(Integer Index) {
    if (fMembers && Index >= 0 && Index < fMembers->GetCount()) delete fMembers->GetItem(Index);
}

void TQxHierarchicalPersistent::MoveMember(Integer ACurIndex, Integer ANewIndex) {
    QX_ASSERT(fMembers);
    QX_ASSERT(ACurIndex >= 0 && ACurIndex < Count());
    QX_ASSERT(ANewIndex >= 0 && ANewIndex < Count());
    fMembers->Move(ACurIndex, ANewIndex);
}

void TQxHierarchicalPersistent::SortMembers(const IPtr<IComparer<TQxHierarchicalPersistent*>>& AComparer) {
    if (fMembers) fMembers->Sort(AComparer);
}

Integer TQxHierarchicalPersistent::AddMember(TQxHierarchicalPersistent* AMember) {
    QX_ASSERT(AMember != nullptr);
    // an object cannot contain itself: the tree would free it twice
    for (const TQxHierarchicalPersistent* p = this; p; p = p->fOwner) QX_ASSERT(p != AMember);
    if (AMember->fOwner) AMember->fOwner->Remove(AMember);
    if (!fMembers) fMembers = CFxCollectionsFactory<TQxHierarchicalPersistent*>::NewList();
    const Integer i = fMembers->Add(AMember);
    AMember->fOwner = this;
    return i;
}

void TQxHierarchicalPersistent::ReadMembers(TQxReader* Reader) {
    ClearMembers();
    const Integer n = Reader->ReadInteger();
    if (n < 0) TReader::PropValueError(); // no writer makes one: the stream is damaged
    for (Integer i = 0; i < n; ++i) {
        TQxPersistent* obj = Reader->ReadObject(nullptr);
        if (!obj->Is<TQxHierarchicalPersistent>()) {
            delete obj; // made by the reader for us alone
            throw EInvalidCast(u"Invalid class typecast");
        }
        AddMember(static_cast<TQxHierarchicalPersistent*>(obj));
    }
}

void TQxHierarchicalPersistent::TakeMembersFrom(TQxHierarchicalPersistent* ASource) {
    QX_ASSERT(ASource != nullptr && ASource != this);
    ClearMembers();
    fMembers = std::move(ASource->fMembers);
    ASource->fMembers = nullptr;
    const Integer n = Count();
    for (Integer i = 0; i < n; ++i) fMembers->GetItem(i)->fOwner = this;
}

void TQxHierarchicalPersistent::WriteMembers(TQxWriter* Writer) {
    Writer->WriteInteger(Count());
    const Integer n = Count();
    for (Integer i = 0; i < n; ++i) Writer->WriteObject(fMembers->GetItem(i));
}
