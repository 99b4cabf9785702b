// The values that the entity commands pass between client and backend: entity queries, loaded entity
// values, action items and action results, with the wire form of the action records.
#pragma once

#include "backend/Backend.Op.h"
#include "backend/uData.h"
#include "runtime/Rc.h"

// Declared ahead because the field records below hold pointers to queries and values, whose
// interfaces in turn return vectors of those records.
class IEntity;
class IEntityQuery;
class IEntityValues;

// One named branch of a query tree: the query under a field can have fields of its own, to
// whatever depth is needed.
struct TEntityQueryField {
    String fName;
    IPtr<IEntityQuery> fQuery;
    static TEntityQueryField Create(const String& AName, const IPtr<IEntityQuery>& AQuery) { return {AName, AQuery}; }
};

// The loaded counterpart of TEntityQueryField. TMaybe lets a field say that it has no values at
// all, apart from what the pointer inside may be.
struct TEntityValuesField {
    String fName;
    Core::Types::TMaybe<IPtr<IEntityValues>> fValues;
    static TEntityValuesField Create(const String& AName, const Core::Types::TMaybe<IPtr<IEntityValues>>& AValues) {
        return {AName, AValues};
    }
};

class IEntity : public IInterface {
public:
    QX_INTERFACE_ID("{77D6294B-5A47-40BF-AAC7-BEB766473104}")
    // The business object behind the entity.
    virtual IPtr<IInterface> GetObject() = 0;
    // Each operation yields a procedure that takes an entity, which separates fetching the data
    // from applying it to the object.
    virtual Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>> GetLoadOps(const String& AKey) = 0;
    virtual bool SupportsEntityLoad() = 0;
};

class IEntityQuery : public IInterface {
public:
    QX_INTERFACE_ID("{815A4A3F-8A7C-45D6-A057-D16557E03F8B}")
    virtual TGUID GetClassId() = 0;
    virtual TGUID GetPersistClassId() = 0;
    virtual Core::Types::TVec<TEntityQueryField> GetFields() = 0;
};

class IEntityValues : public IInterface {
public:
    QX_INTERFACE_ID("{AB243BFB-8FD5-490F-9EE4-277AE93DC7A1}")
    virtual IPtr<IRc<TQxRowBuffer>> GetBuffer() = 0;
    // -1 when the row has no "ID" column or there is no buffer.
    virtual Integer GetObjIdIndex() = 0;
    virtual String GetObjId() = 0;
    virtual Core::Types::TProcRef<IPtr<IEntity>> GetAfterLoad() = 0;
    virtual Core::Types::TVec<TEntityValuesField> GetFields() = 0;
};

// Fixed once constructed: there are no setters, so a query can be shared between holders without
// one changing it for another.
class TEntityQuery : public TInterfacedObject, public IEntityQuery {
    QX_CLASS(TEntityQuery, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEntityQuery)
public:
    TEntityQuery(const TGUID& AClassId, const TGUID& APersistClassId, const Core::Types::TVec<TEntityQueryField>& AFields)
        : fClassId(AClassId), fPersistClassId(APersistClassId), fFields(AFields) {}
    TGUID GetClassId() override { return fClassId; }
    TGUID GetPersistClassId() override { return fPersistClassId; }
    Core::Types::TVec<TEntityQueryField> GetFields() override { return fFields; }

private:
    TGUID fClassId;
    TGUID fPersistClassId;
    Core::Types::TVec<TEntityQueryField> fFields;
};

// Pairs a loaded row with the work to do after loading and the values of nested fields. The row is
// set at construction, while the procedure and the fields can be replaced later.
class TEntityValues : public TInterfacedObject, public IEntityValues {
    QX_CLASS(TEntityValues, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEntityValues)
public:
    TEntityValues(const IPtr<IRc<TQxRowBuffer>>& ABuffer, const Core::Types::TProcRef<IPtr<IEntity>>& AAfterLoad,
                  const Core::Types::TVec<TEntityValuesField>& AFields);
    IPtr<IRc<TQxRowBuffer>> GetBuffer() override { return fBuffer; }
    Integer GetObjIdIndex() override { return fObjIdIndex.GetValue(); }
    // The text of the "ID" column; empty when the row has none.
    String GetObjId() override;
    Core::Types::TProcRef<IPtr<IEntity>> GetAfterLoad() override { return fAfterLoad; }
    Core::Types::TVec<TEntityValuesField> GetFields() override { return fFields; }
    void SetAfterLoad(const Core::Types::TProcRef<IPtr<IEntity>>& AValue) { fAfterLoad = AValue; }
    void SetFields(const Core::Types::TVec<TEntityValuesField>& AValue) { fFields = AValue; }

private:
    IPtr<IRc<TQxRowBuffer>> fBuffer;
    // Holds the column lookup instead of its result, so values whose ID is never asked for need no
    // search of the structure.
    Core::Types::TThunk<Integer> fObjIdIndex;
    Core::Types::TProcRef<IPtr<IEntity>> fAfterLoad;
    Core::Types::TVec<TEntityValuesField> fFields;
};

// Describes one action to run. Copying the record copies the pointers, so both copies share Params
// and BatchRows: a parameter added through WithParams on one is seen by the other, while plain
// fields such as Code are independent.
struct TActionItem {
    TGUID PersistClassId;
    Integer Code = 0;
    // Nil in a default-constructed item; Create, WithParams and Deserialize supply the buffer that
    // Serialize requires.
    IPtr<IRc<TQxInputRowBuffer>> Params;
    // Nothing marks a class action, a value an object action; Key encodes the difference even when
    // the ID itself is left out.
    Core::Types::TMaybe<String> ObjId;
    // Nil until the first batch row or WithBatchRows; HasAnyBatchRow treats nil and an empty
    // buffer alike.
    IPtr<IRc<TQxBatchRowsBuffer>> BatchRows;
    // Not part of the wire form, like TriggeredByUser: after Deserialize both keep whatever the
    // receiving record already had, which is false for a new one.
    bool Prepare = false;
    bool CheckOneRowAffected = false;
    String SQL;
    Integer DataSizeLimit = 0;
    bool UnstableInputParameters = false;
    bool TriggeredByUser = false;

    static TActionItem Create(const TGUID& APersistClassId, Integer ACode, bool ATriggeredByUser);
    void WithParams(const Core::Types::TProcRef<TQxInputRowBuffer*>& AProc);
    void WithBatchRows(const Core::Types::TProcRef<TQxBatchRowsBuffer*>& AProc);
    void AppendBatchRow(TQxParameters* AData);
    bool HasAnyBatchRow() const;
    // The packed class GUID, "-1" (object action) or "0" (class action), the code; with AUseObjId and an
    // object ID, a separator and the object ID, so that code 5 with object "12" differs from code 51 with
    // object "2".
    String Key(bool AUseObjId) const;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) const;
    void Deserialize(const IPtr<IQxTCPReader>& AReader);
};

// What an action gives back. Copies share the row buffer, so moving its current row through one
// copy affects the others and the environments made from it.
struct TActionResult {
    IPtr<IRc<TQxParamMultiRowsBuffer>> Rows;
    Integer RowsAffected = 0;
    bool IsSelect = false;
    // Travels with the result and returns to the backend when the whole result is passed to
    // Op::ExecuteActionNextData.
    String HoldSQLCommandID;
    Integer DataSizeLimit = 0;

    static TActionResult Create(const IPtr<IRc<TQxParamMultiRowsBuffer>>& ARows, Integer ARowsAffected, bool AIsSelect,
                                Integer ADataSizeLimit, const String& AHoldSQLCommandID);
    static TActionResult Empty();
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) const;
    void Deserialize(const IPtr<IQxTCPReader>& AReader);
};
