// What the dataset layer publishes to controls, grids and expressions: the typed dataset notifications,
// the field values handed to the evaluators, the layer's plain exception and the reading of bookmarks.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"

QX_EXCEPTION(EQxDataSetException, Exception)

enum TQxDataSetNotifyEventType : uint8_t {
    neBeforeOpen,
    neAfterOpen,
    neBeforeClose,
    neAfterClose,
    neBeforeInsert,
    neAfterInsert,
    neBeforeEdit,
    neAfterEdit,
    neBeforePost,
    neAfterPost,
    neBeforeCancel,
    neAfterCancel,
    neBeforeDelete,
    neAfterDelete,
    neBeforeScroll,
    neAfterScroll
};

class IQxDataSetNotifyEventHandler : public IInterface {
public:
    QX_INTERFACE_ID("{B61F2DB8-20B4-4E23-BC0B-03782F76CD5F}")
    virtual void Invoke(TDataSet* ADataSet) = 0;
};

class IQxDataSetNotifyEventHandlers : public IInterface {
public:
    QX_INTERFACE_ID("{EC3F0AA1-457C-4DCC-8966-3556F43C1D98}")
    virtual void Invoke(TQxDataSetNotifyEventType AType, TDataSet* ADataSet) = 0;
};

// Subscription of typed handlers at a dataset.
class IQxDatasetEvents : public IInterface {
public:
    QX_INTERFACE_ID("{5C0B8A34-7E52-4C59-9A51-2D7E3C6F0B11}")
    virtual void AddEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) = 0;
    virtual void RemoveEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) = 0;
};

// One field's value as the expression evaluators take it.
struct TFieldToEvaluatorData {
    TFieldType DataType = ftUnknown;
    Int64 DataInt = 0;
    Double DataDouble = 0;
    String DataString;
    bool DataBoolean = false;

    void Clear() { *this = TFieldToEvaluatorData(); }
    // A nil field gives the cleared record.
    static TFieldToEvaluatorData Create(TField* AField);
};

class IQxDataSetToEvaluator : public IInterface {
public:
    QX_INTERFACE_ID("{BEBF2688-BA69-4B4D-86DF-A0BEFAFC2970}")
    virtual TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) = 0;
    virtual String GetFieldDisplayText(const String& AFieldName) = 0;
};

class CFxBookmark {
public:
    CFxBookmark() = delete;
    // The object reference held in an 8-byte bookmark; any other length raises EQxDataSetException.
    static TObject* BookmarkToObject(const TBytes& ABookmark);
};

// Asks an object for an interface it implements (datasets are components, not reference-counted).
template <class I> I* QxObjectInterface(TObject* AObject) {
    return dynamic_cast<I*>(AObject);
}
