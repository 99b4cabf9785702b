/*
 * Builds the tree of entity queries that says which linked objects are loaded together with an
 * entity. Prepare turns dotted paths into that tree through PrepareQuery, which groups the paths
 * by their first field, looks the field up in the class structure and calls itself with the
 * remaining paths for the linked class. New and NewField build the same nodes directly from what
 * the caller gives them.
 */
#include "business/Backend.Db.EntityQuery.h"

#include <algorithm>

#include "business/iBusinessObjects.h"
#include "business/uStructureManager.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The text before the first "."; false for a path without one.
bool FirstSegment(const String& APath, String& ASegment) {
    // ASegment is left untouched when there is no dot, so the result must be checked before it is
    // used.
    const size_t dot = APath.find(u'.');
    if (dot == String::npos) return false;
    ASegment = APath.substr(0, dot);
    return true;
}

// Each level cuts one segment off its paths, so the recursion ends with the longest path.
// Partner.Address.City and Partner.Name form one group, and the query for Partner is prepared from
// Address.City and Name.
IPtr<IEntityQuery> PrepareQuery(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId,
                                std::vector<String> APaths) {
    const TGUID persistClassId = GetPersistClassId(AObjectSpace, AClassId);
    // Grouping compares a path just with the one before it, so paths through the same field must
    // be neighbours.
    std::sort(APaths.begin(), APaths.end());

    // neighbouring paths with the same first segment (without regard to case) form a group; only paths
    // through a field stay in it, the entity's row holds its own columns anyway
    std::vector<std::vector<String>> groups;
    String previous;
    bool previousHas = false;
    for (const String& path : APaths) {
        String segment;
        const bool has = FirstSegment(path, segment);
        // A path without a dot opens a group that stays empty and is skipped below.
        if (groups.empty() || !has || !previousHas || !SameText(segment, previous)) groups.emplace_back();
        if (has) groups.back().push_back(path);
        previous = segment;
        previousHas = has;
    }

    std::vector<TEntityQueryField> fields;
    IPtr<IQxBOFieldsStructure> structure;
    for (const std::vector<String>& group : groups) {
        if (group.empty()) continue;
        // The structure is read once, at the first group that needs it, so plain column names
        // alone never ask for the structure manager.
        if (!structure) {
            StructureManager::Read([&](const IPtr<IQxStructureManager>& AManager) {
                structure = AManager->GetStructure<IQxBOFieldsStructure>(AClassId);
            });
            if (!structure) throw EQxEntityQuery(u"Štruktúra triedy " + GUIDToString(AClassId) + u" nie je dostupná.");
        }
        String name;
        FirstSegment(group.front(), name);
        PQxBusinessFieldDescRecord desc = nullptr;
        if (!structure->FindDescByName(name, desc) || !desc) continue;
        if (!desc->HasKind(fkPersistent) || !desc->HasKind(fkObjectLink)) continue;
        // The dummy object serves to ask whether the linked class supports entity loading; if not,
        // the whole group is left out.
        IPtr<IEntity> entity = AObjectSpace->GetDummyObject(desc->CLSID);
        if (!entity || !entity->SupportsEntityLoad()) continue;
        std::vector<String> rest;
        // Each path in a group has a dot, so the cut after it is well defined.
        for (const String& path : group) rest.push_back(path.substr(path.find(u'.') + 1));
        fields.push_back(TEntityQueryField::Create(name, PrepareQuery(AObjectSpace, desc->CLSID, rest)));
    }
    return EntityQuery::New(AClassId, persistClassId, fields);
}

} // namespace

IPtr<IEntityQuery> EntityQuery::New(const TGUID& AClassId, const TGUID& APersistClassId,
                                    const std::vector<TEntityQueryField>& AFields) {
    return MakeIntf<IEntityQuery, TEntityQuery>(AClassId, APersistClassId,
                                                Core::Types::TVec<TEntityQueryField>::FromArray(AFields));
}

TEntityQueryField EntityQuery::NewField(const String& AName, const IPtr<IEntityQuery>& AQuery) {
    return TEntityQueryField::Create(AName, AQuery);
}

IPtr<IEntityQuery> EntityQuery::Prepare(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId,
                                        const std::vector<String>& AFields) {
    return PrepareQuery(AObjectSpace, AClassId, AFields);
}

// Copies the paths into a standard vector, because PrepareQuery sorts its own list.
IPtr<IEntityQuery> EntityQuery::Prepare(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& AClassId,
                                        const Core::Types::TVec<String>& AFields) {
    std::vector<String> paths;
    for (const String& path : AFields) paths.push_back(path);
    return PrepareQuery(AObjectSpace, AClassId, paths);
}
