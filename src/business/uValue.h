// Typed values: one value of a fixed type that converts itself to every other type, compares, copies
// and reads and writes itself as raw bytes, XML element text and data-tree nodes; and lists of them.
#pragma once

#include <array>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TStream;
class TStrings;
class TQxXMLTree;
class IQxDataTreeNode;
class IQxValueList;
class IQxValueEvent;

enum TQxValueType : uint8_t { valInteger, valFloat, valBoolean, valString, valGUID, valTextData, valBinaryData, valList };

class IQxValueEventListener : public IInterface {
public:
    QX_INTERFACE_ID("{9D035C77-4335-4DD5-B557-AE013A932D2E}")
    virtual void Receive(const IPtr<IQxValueEvent>& AEvent) = 0;
};

class IQxValue : public IInterface {
public:
    QX_INTERFACE_ID("{886101ED-3F53-405D-88B7-7A79D4FEC256}")
    virtual TQxValueType GetDataType() = 0;
    virtual Integer GetAsInteger() = 0;
    virtual Double GetAsFloat() = 0;
    virtual bool GetAsBoolean() = 0;
    virtual String GetAsString() = 0;
    virtual TGUID GetAsGUID() = 0;
    virtual IPtr<IQxValueList> GetAsList() = 0;
    virtual TBytes GetAsBytes() = 0;
    virtual void SetAsInteger(Integer AValue) = 0;
    virtual void SetAsFloat(Double AValue) = 0;
    virtual void SetAsBoolean(bool AValue) = 0;
    virtual void SetAsString(const String& AValue) = 0;
    virtual void SetAsGUID(const TGUID& AValue) = 0;
    virtual void SetAsList(const IPtr<IQxValueList>& AValue) = 0;
    virtual void SetAsBytes(const TBytes& AValue) = 0;
    // Read by its sign only; 0 is equal.
    virtual Integer CompareWith(const IPtr<IQxValue>& AItem) = 0;
    virtual void ResetToDefaultValue() = 0;
    virtual bool HasDefaultValue() = 0;
    virtual IPtr<IQxValue> Clone() = 0;
    virtual void LoadFromStream(TStream* AStream) = 0;
    virtual void SaveToStream(TStream* AStream) = 0;
    virtual void LoadFromXML(TQxXMLTree* ATree) = 0;
    virtual void SaveToXML(TQxXMLTree* ATree) = 0;
    virtual void LoadFromTree(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual void SaveToTree(const IPtr<IQxDataTreeNode>& AData) = 0;
    // The value holds its listeners weakly: a listener removes itself before it goes.
    virtual void AddListener(IQxValueEventListener* AListener) = 0;
    virtual void RemoveListener(IQxValueEventListener* AListener) = 0;
};

class IQxValueEvent : public IInterface {
public:
    QX_INTERFACE_ID("{CCAE3B90-C943-4DF9-A290-AD4689D8A5A9}")
    virtual IPtr<IQxValue> GetValue() = 0;
    virtual Integer GetCode() = 0;
};

constexpr Integer QxValueChanged = 1; // the only code the system sends

class IQxWeakRef : public IInterface {
public:
    QX_INTERFACE_ID("{9560373F-8FF5-48DE-95C9-86D581292D69}")
    virtual IPtr<IInterface> GetObj() = 0;
    virtual void SetObj(IInterface* AObj) = 0;
};

class IQxValueList : public IInterface {
public:
    QX_INTERFACE_ID("{A60A4DAF-17BA-433E-8343-7068233F3D57}")
    virtual Integer GetCount() = 0;
    virtual IPtr<IQxValue> GetItem(Integer AIndex) = 0;
    virtual bool GetSorted() = 0;
    virtual TDuplicates GetDuplicates() = 0;
    virtual void SetItem(Integer AIndex, const IPtr<IQxValue>& AValue) = 0;
    virtual void SetSorted(bool AValue) = 0;
    virtual void SetDuplicates(TDuplicates AValue) = 0;
    virtual IPtr<IQxValue> Add(TQxValueType ADataType) = 0;
    virtual void Add(const IPtr<IQxValue>& AItem) = 0;
    virtual void Add(Integer AValue) = 0;
    virtual void Add(Double AValue) = 0;
    virtual void Add(bool AValue) = 0;
    virtual void Add(const String& AValue) = 0;
    virtual void Add(const TGUID& AValue) = 0;
    virtual void Add(const IPtr<IQxValueList>& AValue) = 0;
    virtual IPtr<IQxValue> Insert(TQxValueType ADataType, Integer AIndex) = 0;
    virtual void Insert(const IPtr<IQxValue>& AItem, Integer AIndex) = 0;
    virtual void Insert(Integer AValue, Integer AIndex) = 0;
    virtual void Insert(Double AValue, Integer AIndex) = 0;
    virtual void Insert(bool AValue, Integer AIndex) = 0;
    virtual void Insert(const String& AValue, Integer AIndex) = 0;
    virtual void Insert(const TGUID& AValue, Integer AIndex) = 0;
    virtual void Insert(const IPtr<IQxValueList>& AValue, Integer AIndex) = 0;
    virtual IPtr<IQxValue> Remove(Integer AIndex) = 0;
    virtual void Clear() = 0;
    virtual void Sort() = 0;
    virtual Integer IndexOf(const IPtr<IQxValue>& AValue) = 0;
    virtual Integer BinarySearch(const IPtr<IQxValue>& AValue, bool& AFound) = 0;
    virtual void Exchange(Integer AIndex1, Integer AIndex2) = 0;
    virtual void LoadFromStrings(TStrings* AStrings) = 0;
    virtual void SaveToStrings(TStrings* AStrings) = 0;
    virtual void LoadFromXML(TQxXMLTree* ATree) = 0;
    virtual void SaveToXML(TQxXMLTree* ATree) = 0;
    virtual void LoadFromTree(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual void SaveToTree(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual IPtr<IQxValueList> Clone() = 0;
    virtual void Assign(const IPtr<IQxValueList>& AList) = 0;
    virtual String AsString(const String& ADelimiter) = 0;

    // A literal is text, not a Boolean.
    void Add(const char16_t* AValue) { Add(String(AValue)); }
    void Insert(const char16_t* AValue, Integer AIndex) { Insert(String(AValue), AIndex); }
};

const std::array<String, 8>& ValueTypeNames();
IPtr<IQxValue> NewValue(TQxValueType ADataType);
IPtr<IQxValue> NewIntegerValue(Integer AValue);
IPtr<IQxValue> NewFloatValue(Double AValue);
IPtr<IQxValue> NewBooleanValue(bool AValue);
IPtr<IQxValue> NewStringValue(const String& AValue);
IPtr<IQxValue> NewGUIDValue(const TGUID& AValue);
IPtr<IQxValue> NewListValue(const IPtr<IQxValueList>& AValue);
String ValueTypeToStr(TQxValueType AType);
// The type whose name equals AText ignoring case; an assertion failure for any other text.
TQxValueType StrToValueType(const String& AText);
IPtr<IQxWeakRef> NewWeakRef(IInterface* AObj);
// An empty list: not sorted, duplicates ignored.
IPtr<IQxValueList> NewValueList();
// Raises when AList is, or holds at any depth through list values, the list AHolderList or the value
// AHolderValue (either may be nil): put there, AList would make a list that holds itself, which its text, its
// copy and its forms would follow without end. Every member that puts a list into a list or a value asks it.
void CheckNoValueRing(const IPtr<IQxValueList>& AList, const IQxValueList* AHolderList, const IQxValue* AHolderValue);
