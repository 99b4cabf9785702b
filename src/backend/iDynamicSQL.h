// Types shared by the dynamic-SQL machinery: the enumerations of the run-time dynamic SQL and its links,
// the date-filter choices of date conditions, the conversion of a user's wild characters for LIKE, the
// event dispatcher of a run-time dynamic SQL, and the least of the host's interfaces that this code reads.
#pragma once

#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"

class TDataSet;

enum TQxDateFromToFilterType : uint8_t {
    dftftSpecifiedDates, dftftOwnSetting, dftftActualYear, dftftLastYear, dftftActualMonth, dftftLastMonth,
    dftftActualWeek, dftftLastWeek, dftftActualQuarter, dftftLastQuarter, dftftYesterday, dftftToday,
    dftftActualFiscalYear, dftftLastFiscalYear, dftftInLastYear
};
enum TQxDateFilterType : uint8_t { dftSpecifiedDates, dftOwnSetting, dftYesterday, dftToday };
enum TQxDynamicSqlStateType : uint8_t { dsLoading, dsSaving, dsClearing };
using TQxDynamicSqlStateTypes = uint8_t; // bit (1 << TQxDynamicSqlStateType)
enum TQxConditionLinkTarget : uint8_t { cltWhere, cltJoin };
enum TQxChildOperation : uint8_t { cnInsert, cnRemove, cnChange, cnDataChange };
enum TQxOrderKind : uint8_t { okNone, okAscending, okDescending };

enum TQxDynSQLConditionKind : uint8_t { ckUnknown, ckSingle, ckRange, ckList, ckLink, ckSpecial, ckNull };
enum TQxDynamicConditionDataType : uint8_t {
    ctString, ctInteger, ctExtended, ctDateTime, ctBoolean, ctSpecial, ctDynUserSQL
};

struct TQxDateFromToFilterDescription {
    String Text;
    TQxDateFromToFilterType Code;
};
struct TQxDateFilterDescription {
    String Text;
    TQxDateFilterType Code;
};

// The choices in display order (15 and 4 entries); consumers look entries up by Code or show them by index.
const std::vector<TQxDateFromToFilterDescription>& DateFromToFilterDescriptions();
const std::vector<TQxDateFilterDescription>& DateFilterDescriptions();

// The user's "*" and "?" as LIKE's "%" and "_", the user's "%" and "_" escaped with "~" (the SQL states
// "~" as the LIKE escape), quotes doubled; a value in outer quotes keeps them.
String ConvertWildChars(const String& AValue);
// The inside of a LIKE pattern without the outer-quote handling: quotes doubled, "~" dropped, "_" and "%"
// escaped, "*" and "?" converted.
String ConvertWildCharsBody(const String& AValue);

// An SQL action of the backend: the SQL text that a dynamic SQL's dataset runs.
class IQxPersistAction : public IInterface {
public:
    QX_INTERFACE_ID("{5B8E0C47-2F1D-4A6E-9C3B-7D40E1A8F2C6}")
    virtual String GetSQL() = 0;
};

// The run-time dynamic SQL (the host's); only what this code reads of it.
class IQxDynamicSQL : public IInterface {
public:
    QX_INTERFACE_ID("{0E6A3D52-91B4-4C7F-8A25-6F3C9B1D7E40}")
    // The position of a dataset among the dynamic SQL's datasets; -1 when it is none of them.
    virtual Integer IndexOfDataSet(TDataSet* ADataSet) = 0;
    virtual IPtr<IQxPersistAction> GetSQLAction(Integer AIndex) = 0;
};

class TQxParameters;

// A condition of the run-time dynamic SQL (the host's); what the final-SQL expansion reads of it.
class IQxConditionLink : public IInterface {
public:
    QX_INTERFACE_ID("{7A1C5E93-3B6D-4F08-B2E4-91D6C0A5F837}")
    // The condition's values; the link keeps them, callers copy.
    virtual TQxParameters* GetValuesParams() = 0;
    virtual TQxDynamicConditionDataType GetDataType() = 0;
    virtual Integer GetSpecialSubtype() = 0;
    // Further settings of the link by name ("{OPTION}", "{FULLTEXTON}").
    virtual TQxParameters* GetValueBag() = 0;
    virtual bool GetConvertWildChars() = 0;
    virtual bool SupportFulltext() = 0;
    virtual Char GetFulltextEscapeChar() = 0;
    virtual Char GetFulltextPhraseChar() = 0;
    virtual bool GetDoUpper() = 0;
    virtual TQxDynSQLConditionKind GetUsedKind() = 0;
    // The upper date of a range raised so that the whole last day is included.
    virtual TDateTime GetDateToValueHighIncreased() = 0;
    virtual bool IsNeedNationalConstPrefix() = 0;
};

// What a listener that is no control offers the dispatcher: the platform's message dispatch.
class IQxMessageDispatch {
public:
    virtual void Dispatch(TMessage& AMessage) = 0;

protected:
    ~IQxMessageDispatch() = default;
};

// Notifies the listeners of a run-time dynamic SQL; it never owns them.
class TQxEventDispatcher : public TObject {
    QX_CLASS(TQxEventDispatcher, TObject)
public:
    TQxEventDispatcher() = default;
    void AddListener(TObject* AListener);
    // The object that implements the interface.
    void AddListener(IInterface* AListener);
    void RemoveListener(TObject* AListener);
    // One copy of the message goes to every listener in the order they were added; a result set by one is
    // seen by the following ones; the caller's record stays as it was.
    void DispatchEvent(const TMessage& AEvent);
    const std::vector<TObject*>& Listeners() const { return fListeners; }

private:
    std::vector<TObject*> fListeners;
};
