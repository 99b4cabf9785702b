// The dataset layer's vocabulary that data-aware controls share: the link switch, bookmarks that carry
// objects, a field's value for the expression evaluators, dataset notifications and data protection.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"

QX_EXCEPTION(EQxDataSetException, Exception)

extern const char16_t* const SBookmarkSizeMismatch; // "Dáta bookmarku nemajú zodpovedajúcu veľkosť."
extern const char16_t* const SBookmarkNotLive;

// The switch of a framework data link: while off, no notification reaches the control.
class IQxDataSetDataLink : public IInterface {
public:
    QX_INTERFACE_ID("{B041F830-D1D1-4302-B4F7-E83381D577ED}")
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool AValue) = 0;
};

class IQxDatasetDataProtection : public IInterface {
public:
    QX_INTERFACE_ID("{A54437EE-83C5-4434-924E-74373704A03A}")
    virtual bool Accessible(const String& AFieldName, const String& AObjectLinkField) = 0;
    virtual bool AccessibleByField(TField* AField) = 0;
};

// Implemented by the framework's datasets: may the character be typed into the field.
class IQxValidationCharObject : public IInterface {
public:
    QX_INTERFACE_ID("{31EE3889-B63C-49E7-ADBA-B9BD440AFAE1}")
    virtual bool IsValidChar(const String& AFieldName, Char AKey) = 0;
};

enum TQxDataSetNotifyEventType : uint8_t {
    neBeforeOpen, neAfterOpen, neBeforeClose, neAfterClose, neBeforeInsert, neAfterInsert, neBeforeEdit,
    neAfterEdit, neBeforePost, neAfterPost, neBeforeCancel, neAfterCancel, neBeforeDelete, neAfterDelete,
    neBeforeScroll, neAfterScroll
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

struct TFieldToEvaluatorData;

// A dataset's current row as the expression evaluators read it.
class IQxDataSetToEvaluator : public IInterface {
public:
    QX_INTERFACE_ID("{BEBF2688-BA69-4B4D-86DF-A0BEFAFC2970}")
    virtual TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) = 0;
    virtual String GetFieldDisplayText(const String& AFieldName) = 0;
};

// A list of bookmarks.
class TQxBookmarks : public std::vector<TBytes> {
public:
    void Sort(const std::function<Integer(const TBytes&, const TBytes&)>& AComparison);
};

// Bookmarks that carry an object: the bytes are the object's handle, so only a live object comes back,
// never a reference read from the bytes.
class CFxBookmark {
public:
    CFxBookmark() = delete;
    // The 8-byte bookmark of AObject.
    static TBytes ObjectToBookmark(TObject* AObject);
    // Raises EQxDataSetException for a bookmark that is not 8 bytes long or names no live object.
    static TObject* BookmarkToObject(const TBytes& ABookmark);
};

// One field's value for the expression evaluators.
struct TFieldToEvaluatorData {
    TFieldType DataType = ftUnknown;
    Int64 DataInt = 0;
    double DataDouble = 0;
    String DataString;
    bool DataBoolean = false;

    void Clear();
    static TFieldToEvaluatorData Create(TField* AField);
};
