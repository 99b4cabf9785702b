// The binary data tree: named nodes with one typed value each, ordered attributes and ordered children,
// reached through reference-counted handles, and written to streams in the filer's tagged value format.
// The tree lives while any handle onto it lives. A handle onto a record that has been deleted raises
// EQxDataTree on use instead of touching freed memory.
#pragma once

#include "platform/rtl/Filer.h"
#include "platform/rtl/Interfaces.h"

// The underlying type is one byte and the numbering runs from bdtInteger = 0 to bdtData = 6. Enum
// and set values have no enumerator of their own.
enum TQxBinaryDataType : uint8_t { bdtInteger, bdtInt64, bdtFloat, bdtBoolean, bdtString, bdtGUID, bdtData };

// Raised for use of a handle whose record was deleted, and for AddNode or Delete on the root.
QX_EXCEPTION(EQxDataTree, Exception)

class IQxDataTreeAttribute;

// Navigation and the adding methods hand out counted handles, so holding just one deep node keeps
// the whole tree alive. Every method is pure virtual: an implementer must supply them all.
class IQxDataTreeNode : public IInterface {
public:
    QX_INTERFACE_ID("{63E5D01C-A3E4-4B12-954C-E9F9FFA6AB25}")
    virtual String GetTreeID() = 0;
    virtual String GetName() = 0;
    virtual Integer GetAsInteger() = 0;
    virtual Int64 GetAsInt64() = 0;
    virtual Double GetAsFloat() = 0;
    virtual bool GetAsBoolean() = 0;
    virtual String GetAsString() = 0;
    virtual TBytes GetAsData() = 0;
    virtual TGUID GetAsGUID() = 0;
    virtual Byte GetAsEnum() = 0;
    virtual IPtr<IQxDataTreeNode> GetRoot() = 0;
    virtual IPtr<IQxDataTreeNode> GetParent() = 0;
    // In a loop that deletes nodes, fetch the next handle before calling Delete; afterwards the
    // deleted node's handle raises EQxDataTree instead of leading on.
    virtual IPtr<IQxDataTreeNode> GetNext() = 0;
    virtual IPtr<IQxDataTreeNode> GetPrev() = 0;
    virtual IPtr<IQxDataTreeNode> GetFirst() = 0;
    virtual IPtr<IQxDataTreeNode> GetLast() = 0;
    virtual IPtr<IQxDataTreeNode> GetFirstChild() = 0;
    virtual IPtr<IQxDataTreeNode> GetLastChild() = 0;
    // Despite the plural name this answers a single node handle, not a list; walk from
    // GetFirstChild with GetNext to see all children.
    virtual IPtr<IQxDataTreeNode> GetChildren(const String& AName) = 0;
    virtual IPtr<IQxDataTreeAttribute> GetFirstAttribute() = 0;
    virtual IPtr<IQxDataTreeAttribute> GetLastAttribute() = 0;
    virtual IPtr<IQxDataTreeAttribute> GetAttributes(const String& AName) = 0;
    virtual void SetTreeID(const String& AValue) = 0;
    virtual void SetName(const String& AValue) = 0;
    // A node has one value, so each SetAs call replaces what an earlier one stored, whatever its
    // type was.
    virtual void SetAsInteger(Integer AValue) = 0;
    virtual void SetAsInt64(Int64 AValue) = 0;
    virtual void SetAsFloat(Double AValue) = 0;
    virtual void SetAsBoolean(bool AValue) = 0;
    virtual void SetAsString(const String& AValue) = 0;
    virtual void SetAsData(const TBytes& AValue) = 0;
    virtual void SetAsGUID(const TGUID& AValue) = 0;
    // The value is a Byte, so ordinals run from 0 to 255.
    virtual void SetAsEnum(Byte AValue) = 0;
    // Extensions have no name or index here: keep the pointer that was added, because
    // RemoveExtension needs it.
    virtual void AddExtension(const IPtr<IInterface>& AExtension) = 0;
    virtual void RemoveExtension(const IPtr<IInterface>& AExtension) = 0;
    // A new last sibling (EQxDataTree on the root, which has no siblings).
    virtual IPtr<IQxDataTreeNode> AddNode(const String& AName) = 0;
    // Unlinks and frees this node with its subtree (EQxDataTree on the root).
    virtual void Delete() = 0;
    // Unlike AddNode this also works on the root, so a new tree gets its first node below the root
    // this way.
    virtual IPtr<IQxDataTreeNode> AddChild(const String& AName) = 0;
    virtual void DeleteChild(const String& AName) = 0;
    // Handles still held onto the children outlive the records and raise EQxDataTree when used.
    virtual void DeleteChildren() = 0;
    virtual IPtr<IQxDataTreeAttribute> AddAttribute(const String& AName) = 0;
    virtual void DeleteAttribute(const String& AName) = 0;
    virtual void DeleteAttributes() = 0;
    virtual void LoadFromStream(TStream* AStream) = 0;
    virtual void SaveToStream(TStream* AStream) = 0;
    virtual void LoadFromFile(const String& AFileName) = 0;
    virtual void SaveToFile(const String& AFileName) = 0;
    virtual String GetPreviewString() = 0;
    virtual void Assign(const IPtr<IQxDataTreeNode>& AFrom) = 0;
    // Named values: the value of the first child of that name; a value equal to its default is not stored.
    virtual void WriteInteger(const String& AName, Integer AValue, Integer ADefault) = 0;
    // Use the same default for writing and reading. On a node without a child "Size",
    // WriteInt64(u"Size", 10, 10) stores nothing, so a later ReadInt64(u"Size", 0) cannot bring
    // back the 10.
    virtual void WriteInt64(const String& AName, Int64 AValue, Int64 ADefault) = 0;
    virtual void WriteFloat(const String& AName, Double AValue, Double ADefault) = 0;
    virtual void WriteBoolean(const String& AName, bool AValue, bool ADefault) = 0;
    virtual void WriteString(const String& AName, const String& AValue, const String& ADefault) = 0;
    virtual void WriteData(const String& AName, const TBytes& AValue) = 0;
    virtual void WriteGUID(const String& AName, const TGUID& AValue) = 0;
    // ReadEnum takes a name list too; give both calls the same AValueNames so that they agree on
    // the value.
    virtual void WriteEnum(const String& AName, Byte AValue, const String& AValueNames) = 0;
    // A Byte has room for eight elements at one bit each: elements 0 and 2 together make 1 + 4 =
    // 5.
    virtual void WriteSet(const String& AName, Byte AValue) = 0;
    // A result equal to ADefault does not tell whether the child exists, since such a value is not
    // stored.
    virtual Integer ReadInteger(const String& AName, Integer ADefault) = 0;
    virtual Int64 ReadInt64(const String& AName, Int64 ADefault) = 0;
    virtual Double ReadFloat(const String& AName, Double ADefault) = 0;
    virtual bool ReadBoolean(const String& AName, bool ADefault) = 0;
    virtual String ReadString(const String& AName, const String& ADefault) = 0;
    virtual TBytes ReadData(const String& AName) = 0;
    virtual TGUID ReadGUID(const String& AName) = 0;
    virtual Byte ReadEnum(const String& AName, const String& AValueNames) = 0;
    virtual Byte ReadSet(const String& AName) = 0;
    // The attribute methods mirror the named child values, but have no Data or Set pair; such
    // values need a child node.
    virtual void WriteIntegerAttribute(const String& AName, Integer AValue, Integer ADefault) = 0;
    virtual void WriteInt64Attribute(const String& AName, Int64 AValue, Int64 ADefault) = 0;
    virtual void WriteFloatAttribute(const String& AName, Double AValue, Double ADefault) = 0;
    virtual void WriteBooleanAttribute(const String& AName, bool AValue, bool ADefault) = 0;
    virtual void WriteStringAttribute(const String& AName, const String& AValue, const String& ADefault) = 0;
    virtual void WriteGUIDAttribute(const String& AName, const TGUID& AValue) = 0;
    virtual void WriteEnumAttribute(const String& AName, Byte AValue, const String& AValueNames) = 0;
    virtual Integer ReadIntegerAttribute(const String& AName, Integer ADefault) = 0;
    virtual Int64 ReadInt64Attribute(const String& AName, Int64 ADefault) = 0;
    virtual Double ReadFloatAttribute(const String& AName, Double ADefault) = 0;
    virtual bool ReadBooleanAttribute(const String& AName, bool ADefault) = 0;
    virtual String ReadStringAttribute(const String& AName, const String& ADefault) = 0;
    virtual TGUID ReadGUIDAttribute(const String& AName) = 0;
    virtual Byte ReadEnumAttribute(const String& AName, const String& AValueNames) = 0;
};

// Adds loading and saving through a filer the caller already holds, so that a tree can sit among
// other values in one stream.
class IQxBinaryDataTreeNode : public IQxDataTreeNode {
public:
    QX_INTERFACE_ID("{848EAD6C-23F0-42F7-BBEF-32067C09DA01}")
    virtual void LoadFromReader(TReader* R) = 0;
    // Reading back must call LoadFromReader at the same place in the sequence of values, as the
    // filer is shared with the caller's own data.
    virtual void SaveToWriter(TWriter* W) = 0;
};

// A named value beside the node's own, linked only to its sibling attributes: it offers no way
// back to the node. Enum values go through the node's WriteEnumAttribute and ReadEnumAttribute.
class IQxDataTreeAttribute : public IInterface {
public:
    QX_INTERFACE_ID("{7993D443-3E9A-4B90-9E0A-0092A56FC444}")
    virtual String GetName() = 0;
    virtual Integer GetAsInteger() = 0;
    virtual Int64 GetAsInt64() = 0;
    virtual Double GetAsFloat() = 0;
    virtual bool GetAsBoolean() = 0;
    virtual String GetAsString() = 0;
    virtual TGUID GetAsGUID() = 0;
    // Fetch this before Delete when removing attributes in a loop.
    virtual IPtr<IQxDataTreeAttribute> GetNext() = 0;
    virtual IPtr<IQxDataTreeAttribute> GetPrev() = 0;
    virtual IPtr<IQxDataTreeAttribute> GetFirst() = 0;
    virtual IPtr<IQxDataTreeAttribute> GetLast() = 0;
    virtual void SetName(const String& AValue) = 0;
    virtual void SetAsInteger(Integer AValue) = 0;
    virtual void SetAsInt64(Int64 AValue) = 0;
    virtual void SetAsFloat(Double AValue) = 0;
    virtual void SetAsBoolean(bool AValue) = 0;
    virtual void SetAsString(const String& AValue) = 0;
    virtual void SetAsGUID(const TGUID& AValue) = 0;
    // Needs an existing attribute to call it on; the first one comes from the node's AddAttribute.
    virtual IPtr<IQxDataTreeAttribute> Add(const String& AName) = 0;
    virtual void Delete() = 0;
};

// A new tree: its root node, unnamed, with the value bdtInteger 0.
IPtr<IQxBinaryDataTreeNode> NewBinaryDataTreeNode();
