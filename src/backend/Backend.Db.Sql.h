// The database work of the entity commands on the side that owns the session: load, insert, update,
// delete and count through the session's prepared statements, whose texts the persistent class's
// descriptor holds, and the check of statements that must touch exactly one row.
#pragma once

#include "backend/Backend.Db.Types.h"

// The row whose ID is AObjId; nil when there is none.
IPtr<IRc<TQxRowBuffer>> ExecuteLoadSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId, const String& AObjId);
void ExecuteInsertSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId,
                      const IPtr<IRc<TQxInputRowBuffer>>& AParams);
// QxError 18 when the UPDATE statement wrote no row (another user changed or removed it); a procedure
// call is not judged by its row count.
void ExecuteUpdateSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId,
                      const IPtr<IRc<TQxInputRowBuffer>>& AParams);
// QxError 18 when the DELETE statement deleted no row (a stale version, or the row is gone).
void ExecuteDeleteSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId, const String& AObjId, Integer AObjVer);
Integer ExecuteCountSQL(const IPtr<IContext>& AContext, const TGUID& APersistClassId);

// With ACheckOneRowAffected, QxError 1110 unless exactly one row was affected; the row's "OBJID", when it
// has one, becomes the error's extended text.
void CheckBatchRowsAffected(bool ACheckOneRowAffected, Integer ARowsAffected, TQxParamRowBuffer* AParams);

// Brackets a measured operation on the session's profiler (when it exists and is enabled).
class TSessionProfilerScope {
public:
    TSessionProfilerScope(const IPtr<ISession>& ASession, const String& AClass, const String& AMethod);
    ~TSessionProfilerScope();
    TSessionProfilerScope(const TSessionProfilerScope&) = delete;
    TSessionProfilerScope& operator=(const TSessionProfilerScope&) = delete;

private:
    IPtr<IInterface> fProfiler;
    String fClass;
    String fMethod;
};
