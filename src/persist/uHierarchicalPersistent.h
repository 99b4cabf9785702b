// Persistent objects that belong to at most one owner and own an ordered list of members of their kind.
#pragma once

#include "persist/uPersistent.h"
#include "platform/rtl/Generics.h"

class TQxHierarchicalPersistent : public TQxPersistent {
    QX_PERSISTENT_CLASS(TQxHierarchicalPersistent, TQxPersistent)
public:
    TQxHierarchicalPersistent() = default; // Create: no owner, no list
    // Leaves the owner, then frees the members.
    ~TQxHierarchicalPersistent() override;

    // ClearData, then ClearMembers.
    void Clear() override;
    virtual void ClearData() {}
    // Frees every member in list order; the list is detached first, so members leaving do not disturb it.
    virtual void ClearMembers();

    Integer Count() const { return fMembers ? fMembers->GetCount() : 0; }
    TQxHierarchicalPersistent* Owner() const { return fOwner; }

    // Takes Member out of the list without freeing it.
    void Remove(TQxHierarchicalPersistent* Member);
    // Frees the member at Index; any other index is ignored.
    void Delete(Integer Index);
    void MoveMember(Integer ACurIndex, Integer ANewIndex);
    void SortMembers(const IPtr<IComparer<TQxHierarchicalPersistent*>>& AComparer);

protected:
    // Appends AMember (taking it from its former owner) and answers its index.
    Integer AddMember(TQxHierarchicalPersistent* AMember);
    TQxHierarchicalPersistent* MemberAt(Integer Index) const { return fMembers->GetItem(Index); }
    // ClearMembers, then a count and that many objects.
    void ReadMembers(TQxReader* Reader);
    // Frees the members, then takes over all of ASource's members in their order; ASource is left without.
    void TakeMembersFrom(TQxHierarchicalPersistent* ASource);
    void WriteMembers(TQxWriter* Writer);

    TQxHierarchicalPersistent* fOwner = nullptr;
    IPtr<IQxList<TQxHierarchicalPersistent*>> fMembers;
};
