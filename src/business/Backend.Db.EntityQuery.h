// Entity queries built by hand or derived from dotted field paths (Partner.Address.City) through the
// fields structures of the business classes: which reference fields are loaded together with an entity,
// each with the query of its own class, so that a query is a tree.
#pragma once

#include <vector>

#include "backend/Backend.Db.Types.h"
#include "platform/rtl/SysUtils.h"

class IQxObjectSpace;

class EntityQuery {
public:
    EntityQuery() = delete;
    static IPtr<IEntityQuery> New(const TGUID& AClassId, const TGUID& APersistClassId,
                                  const std::vector<TEntityQueryField>& AFields);
    static TEntityQueryField NewField(const String& AName, const IPtr<IEntityQuery>& AQuery);
    // Paths through fields that are no persistent object link, through unknown fields or to classes whose
    // objects are not loaded as entities add nothing. A dotted path needs the process-wide structure
    // manager; without one it raises EQxEntityQuery.
    static IPtr<IEntityQuery> Prepare(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId,
                                      const std::vector<String>& AFields);
    static IPtr<IEntityQuery> Prepare(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId,
                                      const Core::Types::TVec<String>& AFields);
};

QX_EXCEPTION(EQxEntityQuery, Exception)
