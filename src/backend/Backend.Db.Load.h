// Loading an entity together with the referenced entities its query names, to any depth, in one round
// trip: each referenced entity's load names its object ID as a variable reference that the backend resolves
// from the parent's freshly loaded row ("$X.Partner": the column Partner of the row published as X).
#pragma once

#include "backend/Backend.Db.Types.h"

class IQxObjectSpace;

// The parent's row and its cache key, read from a load reply.
struct TParentResult {
    IPtr<IRc<TQxRowBuffer>> Buffer;
    String Key;
};

// One procedure that calls AProcs in order with the same entity.
Core::Types::TProcRef<IPtr<IEntity>> JoinEntityProcs(const Core::Types::TVec<Core::Types::TProcRef<IPtr<IEntity>>>& AProcs);

// The load of one level: AObjId is the level's object-ID text (the object ID at the top, the reference
// field's name below it) and AParentKey the parent level's one. Nothing when the object does not exist or
// a cached reply's key is not in ACache. A row sent in full replaces what ACache held under its key.
TOp<Core::Types::TMaybe<IPtr<IEntityValues>>> MakeLoadEntityOp(
    const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<IEntityQuery>& AQuery, const String& AObjId,
    const Core::Types::TMaybe<String>& AParentKey, const IPtr<IQxDictionary<String, IPtr<IEntityValues>>>& ACache);
