/*
 * Keeps a tree of named, typed values in memory, reads and writes it as a tagged stream, and hands
 * it out through reference-counted handles. The data sits in linked node and attribute records
 * under one shared root; callers hold handle objects that point at a record and at that root. A
 * call on a handle first checks that its record still exists, then works on the links or passes
 * the record's value to the conversion helpers. Two counts steer lifetime: handles per record
 * decide when a deleted record is freed, and node handles per tree decide when the whole tree
 * goes. An attribute handle counts towards the tree through a root node handle it holds.
 */
#include "persist/uDataTree.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rtl/NumText.h"
#include "runtime/iQRLBools.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLSystem.h"

namespace {

// ---- records

struct TQxBinaryValue {
    // Tells which one of the fields below carries the value. The setters clear the others, so a
    // reader must pick the field by this tag or go through the As...Of conversions.
    TQxBinaryDataType DataType = bdtInteger;
    Integer IntegerValue = 0;
    Int64 Int64Value = 0;
    Double FloatValue = 0;
    bool BooleanValue = false;
    String StringValue; // the whole text, U+0000 included
    TGUID GUIDValue;
    TBytes DataValue;

    // Leaves DataType alone, so a setter has to assign the tag itself afterwards. Swapping with an
    // empty temporary gives the text and byte buffers back at once, where a plain clear() could
    // keep their capacity.
    void Clear() {
        IntegerValue = 0;
        Int64Value = 0;
        FloatValue = 0;
        BooleanValue = false;
        String().swap(StringValue);
        GUIDValue = TGUID();
        TBytes().swap(DataValue);
    }
};

struct TAttrRec;

// One node of the tree. Children and attributes form two separate doubly linked lists, each with
// head and tail pointers, so appending and unlinking need no walk. Parent is null for the root,
// and also for a record that has been cut out of the tree.
struct TNodeRec {
    TNodeRec* Parent = nullptr;
    TNodeRec* Prev = nullptr;
    TNodeRec* Next = nullptr;
    TNodeRec* FirstChild = nullptr;
    TNodeRec* LastChild = nullptr;
    TAttrRec* FirstAttr = nullptr;
    TAttrRec* LastAttr = nullptr;
    String Name;
    TQxBinaryValue Value;
    // handles onto this record; a deleted record that handles still name lives on, marked, until they go
    Integer Handles = 0;
    // Set by FreeNode when the record leaves the tree while handles still point at it. From then
    // on Rec() throws for those handles, and the last of them to let go frees the record.
    bool Deleted = false;
};

// An attribute has a name and a value like a node but no children. While it is linked, Parent is
// the owning node and is not null; UnlinkAttr and FreeNode reset it.
struct TAttrRec {
    TNodeRec* Parent = nullptr;
    TAttrRec* Prev = nullptr;
    TAttrRec* Next = nullptr;
    String Name;
    TQxBinaryValue Value;
    Integer Handles = 0;
    bool Deleted = false;
};

// What all handles of one tree share. RefCount counts node handles on any record of the tree,
// including those held inside attribute handles, and not the records themselves. The counts are
// plain integers without a lock, so one tree and its handles must not be used from several threads
// at once.
struct TTreeRoot {
    String ID;
    TNodeRec* Rec = nullptr;
    Integer RefCount = 0;
    std::vector<IPtr<IInterface>> Extensions;
};

// Only a to z are folded, by the fixed distance of 32: u'a' (97) becomes u'A' (65). Accented and
// non-Latin letters pass unchanged, which keeps name matching independent of the locale.
Char FoldAscii(Char c) { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; }

// Decides name lookup for nodes and attributes alike. "Width" and "WIDTH" match, while two names
// that differ in the case of a non-ASCII letter are different names.
bool SameNameInDataTree(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

[[noreturn]] void DeletedError() { throw EQxDataTree(u"The data tree node has been deleted"); }

// ---- values

void SetInteger(TQxBinaryValue& v, Integer x) {
    v.Clear();
    v.DataType = bdtInteger;
    v.IntegerValue = x;
}
void SetInt64(TQxBinaryValue& v, Int64 x) {
    v.Clear();
    v.DataType = bdtInt64;
    v.Int64Value = x;
}
void SetFloat(TQxBinaryValue& v, Double x) {
    v.Clear();
    v.DataType = bdtFloat;
    v.FloatValue = x;
}
void SetBoolean(TQxBinaryValue& v, bool x) {
    v.Clear();
    v.DataType = bdtBoolean;
    v.BooleanValue = x;
}
void SetString(TQxBinaryValue& v, const String& x) {
    // Copied before Clear() because x may be a reference to this very value's text, which Clear()
    // would empty before it could be stored.
    String copy = x;
    v.Clear();
    v.DataType = bdtString;
    v.StringValue = std::move(copy);
}
void SetGUID(TQxBinaryValue& v, const TGUID& x) {
    v.Clear();
    v.DataType = bdtGUID;
    v.GUIDValue = x;
}
void SetData(TQxBinaryValue& v, const TBytes& x) {
    // Same order as in SetString: the bytes are copied first in case x refers to v.DataValue.
    TBytes copy = x;
    v.Clear();
    v.DataType = bdtData;
    v.DataValue = std::move(copy);
}

// Joins byte pairs, low byte first, into 16-bit characters: 41 00 42 00 gives "AB". An odd last
// byte has no partner and is dropped, so three bytes give one character.
String BytesToText(const TBytes& b) {
    String s(b.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<Char>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

// The inverse of BytesToText for text. It writes two bytes per character, low byte first, with no
// terminator and no byte order mark.
TBytes TextToBytes(const String& s) {
    TBytes b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = static_cast<uint8_t>(s[i]);
        b[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
    }
    return b;
}

// Builds the bytes by shifting, so the result does not depend on the byte order of the machine.
// For example 258 with n = 4 gives 02 01 00 00. n must not exceed 8, as a shift by 64 or more is
// undefined.
TBytes LittleEndian(uint64_t x, int n) {
    TBytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
    return b;
}

// The stored text of a string or byte value (the other types never ask).
String TextOf(const TQxBinaryValue& v) {
    return v.DataType == bdtString ? v.StringValue : BytesToText(v.DataValue);
}

// Drops the fraction towards zero, so -2.7 gives -2. The range test comes first because casting a
// double that does not fit is undefined in C++. It is written as a negated range since comparisons
// with NaN are false, which sends NaN to the throw as well.
Int64 TruncFloat(Double x) {
    // beyond the 64-bit range (and NaN) the platform's truncation fails with its invalid-operation error
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) throw EInvalidOp(u"Invalid floating point operation");
    return static_cast<Int64>(x);
}

// The base for numeric reads. Text that is not a number gives 0 and a GUID gives 0, without an
// error; a float outside the 64-bit range throws from TruncFloat.
Int64 AsInt64Of(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtInteger: return v.IntegerValue;
    case bdtInt64: return v.Int64Value;
    case bdtFloat: return TruncFloat(v.FloatValue);
    case bdtBoolean: return v.BooleanValue ? 1 : 0;
    case bdtString:
    case bdtData: return StrToInt64Def(TextOf(v), 0);
    case bdtGUID: return 0;
    }
    QX_ASSERT(false);
    return 0;
}

// Text is parsed directly as a 32-bit number here, while the other types go through 64 bits and
// are then cut. An Int64 of 4294967301 (2^32 + 5) therefore reads as 5.
Integer AsIntegerOf(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtString:
    case bdtData: return StrToIntDef(TextOf(v), 0);
    default: return static_cast<Integer>(AsInt64Of(v)); // the low 32 bits
    }
}

Double AsFloatOf(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtInteger: return v.IntegerValue;
    // A double holds whole numbers exactly only up to 2^53; beyond that the result is rounded, so
    // 9007199254740993 reads as 9007199254740992.
    case bdtInt64: return static_cast<Double>(v.Int64Value);
    case bdtFloat: return v.FloatValue;
    case bdtBoolean: return v.BooleanValue ? 1 : 0;
    case bdtString:
    case bdtData: return StrToFloatAny(TextOf(v));
    case bdtGUID: return 0;
    }
    QX_ASSERT(false);
    return 0;
}

bool AsBooleanOf(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtInteger: return v.IntegerValue != 0;
    case bdtInt64: return v.Int64Value != 0;
    case bdtFloat: return v.FloatValue != 0;
    case bdtBoolean: return v.BooleanValue;
    case bdtString:
    case bdtData: return QRLBool::ToBool(TextOf(v));
    case bdtGUID: return !v.GUIDValue.IsEmpty();
    }
    QX_ASSERT(false);
    return false;
}

String AsStringOf(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtInteger: return IntToStr(v.IntegerValue);
    case bdtInt64: return IntToStr(v.Int64Value);
    case bdtFloat: return FloatToStrDot(v.FloatValue);
    case bdtBoolean: return QRLBool::ToStr(v.BooleanValue);
    case bdtString:
    case bdtData: return TextOf(v);
    case bdtGUID: return QRLGuid::Pack(v.GUIDValue);
    }
    QX_ASSERT(false);
    return String();
}

// Only text, bytes holding text, and GUID values can yield a GUID. Numbers and booleans give a
// default-constructed one.
TGUID AsGUIDOf(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtString:
    case bdtData: return QRLGuid::Unpack(TextOf(v));
    case bdtGUID: return v.GUIDValue;
    default: return TGUID();
    }
}

// Gives the raw bytes of a value in a fixed little-endian layout. This is not the inverse of the
// numeric reads: integer 5 gives 05 00 00 00, but those bytes stored as data are read back as
// UTF-16 text, not as the number 5.
TBytes AsDataOf(const TQxBinaryValue& v) {
    switch (v.DataType) {
    case bdtInteger: return LittleEndian(static_cast<uint32_t>(v.IntegerValue), 4);
    case bdtInt64: return LittleEndian(static_cast<uint64_t>(v.Int64Value), 8);
    // The bit pattern of the double is taken, not its numeric value, so the bytes reproduce the
    // float exactly.
    case bdtFloat: return LittleEndian(std::bit_cast<uint64_t>(v.FloatValue), 8);
    case bdtBoolean: return TBytes{static_cast<uint8_t>(v.BooleanValue ? 1 : 0)};
    case bdtString: return TextToBytes(v.StringValue);
    case bdtGUID: {
        // A GUID becomes 16 bytes: 4 for D1, 2 each for D2 and D3, low byte first, then the 8
        // bytes of D4 in their own order.
        TBytes b = LittleEndian(v.GUIDValue.D1, 4);
        const TBytes d2 = LittleEndian(v.GUIDValue.D2, 2), d3 = LittleEndian(v.GUIDValue.D3, 2);
        b.insert(b.end(), d2.begin(), d2.end());
        b.insert(b.end(), d3.begin(), d3.end());
        b.insert(b.end(), v.GUIDValue.D4, v.GUIDValue.D4 + 8);
        return b;
    }
    case bdtData: return v.DataValue;
    }
    QX_ASSERT(false);
    return TBytes();
}

// ---- stream format

void WriteValue(TWriter& w, const TQxBinaryValue& v) {
    // The numeric value of the enumerator goes into the stream ahead of the value, so renumbering
    // TQxBinaryDataType would make existing saved trees unreadable or misread.
    w.WriteInteger(static_cast<Integer>(v.DataType));
    switch (v.DataType) {
    case bdtInteger: w.WriteInteger(v.IntegerValue); break;
    case bdtInt64: w.WriteInteger(v.Int64Value); break;
    case bdtFloat: w.WriteFloat(v.FloatValue); break;
    case bdtBoolean: w.WriteBoolean(v.BooleanValue); break;
    case bdtString: w.WriteString(v.StringValue); break;
    case bdtGUID: w.WriteString(QRLGuid::Pack(v.GUIDValue)); break;
    case bdtData:
        // The length is stored as a 32-bit integer, so a larger block cannot be described in this
        // format and is refused instead of being written with a cut-off count.
        if (v.DataValue.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError(u"Stream write error");
        w.WriteInteger(static_cast<Integer>(v.DataValue.size()));
        w.Write(v.DataValue.data(), static_cast<Int64>(v.DataValue.size()));
        break;
    default: QX_ASSERT(false);
    }
}

// Mirrors WriteValue case by case; a new type needs a branch in both, with the same sequence of
// reads and writes. The setters replace whatever v held before.
void ReadValue(TReader& r, TQxBinaryValue& v) {
    const Integer type = r.ReadInteger();
    switch (type) {
    case bdtInteger: SetInteger(v, r.ReadInteger()); break;
    case bdtInt64: SetInt64(v, r.ReadInt64()); break;
    case bdtFloat: SetFloat(v, r.ReadFloat()); break;
    case bdtBoolean: SetBoolean(v, r.ReadBoolean()); break;
    case bdtString: SetString(v, r.ReadString()); break;
    case bdtGUID: SetGUID(v, QRLGuid::Unpack(r.ReadString())); break;
    case bdtData: {
        Integer count = r.ReadInteger();
        TBytes bytes;
        // taken as they arrive: a damaged count cannot make us reserve more than the stream holds
        constexpr Integer kChunk = 64 * 1024;
        // A count of 150000 is read as 65536, 65536 and 18928 bytes, the buffer growing before
        // each read. A zero or negative count skips the loop and yields empty data.
        while (count > 0) {
            const Integer n = std::min(count, kChunk);
            const size_t at = bytes.size();
            bytes.resize(at + static_cast<size_t>(n));
            r.Read(bytes.data() + at, n);
            count -= n;
        }
        SetData(v, bytes);
        break;
    }
    default: TReader::PropValueError(); // not a value type of ours: malformed input
    }
}

} // namespace

// ---- handles

class TQxBinaryDataTreeAttribute;

// A counted handle onto one node record, not the node itself. Several handles may name the same
// record and see each other's changes. Navigation and lookup return a fresh handle, or an empty
// pointer when there is no such record, so callers must test the result before using it.
class TQxBinaryDataTreeNode : public TInterfacedObject, public IQxBinaryDataTreeNode {
    QX_CLASS(TQxBinaryDataTreeNode, TInterfacedObject)
public:
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }
    // A new tree.
    TQxBinaryDataTreeNode() {
        // Both counts start at 1 for the handle being built; the destructor takes them back, so
        // the tree lasts until its last handle goes.
        fRoot = new TTreeRoot;
        fRoot->Rec = new TNodeRec;
        fRec = fRoot->Rec;
        fRoot->RefCount = 1;
        fRec->Handles = 1;
    }
    // Takes a record that must exist. The private constructor does the counting, so handles onto
    // existing records must be made here or through Open.
    static IPtr<IQxBinaryDataTreeNode> OpenRec(TTreeRoot* ARoot, TNodeRec* ARec) {
        QX_ASSERT(ARoot != nullptr);
        QX_ASSERT(ARec != nullptr);
        return IPtr<IQxBinaryDataTreeNode>(new TQxBinaryDataTreeNode(ARoot, ARec));
    }
    // Turns a null record into an empty pointer, which lets the navigation methods pass on a
    // missing parent, sibling or lookup result without a test of their own.
    static IPtr<IQxDataTreeNode> Open(TTreeRoot* ARoot, TNodeRec* ARec) {
        if (!ARec) return {};
        return IPtr<IQxDataTreeNode>(OpenRec(ARoot, ARec));
    }
    ~TQxBinaryDataTreeNode() override {
        // The record is released before the tree count drops, since FreeTree may delete that
        // record and ReleaseRec would then touch freed memory.
        ReleaseRec();
        if (--fRoot->RefCount == 0) FreeTree(fRoot);
    }

    // Own interfaces first, then the tree's extensions in their order.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        const HRESULT own = TInterfacedObject::QueryInterface(iid, obj);
        if (own == S_OK) return own;
        // Does not pass through Rec(), so a handle whose node was deleted still answers here. If
        // nothing matches, the result is that of the last extension asked, or the handle's own
        // result when the tree has no extensions.
        HRESULT last = own;
        // copies: an extension may change the list while it answers
        const std::vector<IPtr<IInterface>> extensions = fRoot->Extensions;
        for (const IPtr<IInterface>& e : extensions) {
            last = e->QueryInterface(iid, obj);
            if (last == S_OK) return last;
        }
        return last;
    }

    String GetTreeID() override {
        // Called only for its check: a handle onto a deleted node throws here too, although the ID
        // belongs to the tree and not to the node.
        Rec();
        return fRoot->ID;
    }
    String GetName() override { return Rec()->Name; }
    Integer GetAsInteger() override { return AsIntegerOf(Rec()->Value); }
    Int64 GetAsInt64() override { return AsInt64Of(Rec()->Value); }
    Double GetAsFloat() override { return AsFloatOf(Rec()->Value); }
    bool GetAsBoolean() override { return AsBooleanOf(Rec()->Value); }
    String GetAsString() override { return AsStringOf(Rec()->Value); }
    TBytes GetAsData() override { return AsDataOf(Rec()->Value); }
    TGUID GetAsGUID() override { return AsGUIDOf(Rec()->Value); }
    // Keeps the low 8 bits of the integer reading, so a stored 300 comes back as 44.
    Byte GetAsEnum() override { return static_cast<Byte>(GetAsInteger()); }
    IPtr<IQxDataTreeNode> GetRoot() override {
        Rec();
        return Open(fRoot, fRoot->Rec);
    }
    IPtr<IQxDataTreeNode> GetParent() override { return Open(fRoot, Rec()->Parent); }
    IPtr<IQxDataTreeNode> GetNext() override { return Open(fRoot, Rec()->Next); }
    IPtr<IQxDataTreeNode> GetPrev() override { return Open(fRoot, Rec()->Prev); }
    // the root is its own only sibling
    IPtr<IQxDataTreeNode> GetFirst() override {
        TNodeRec* r = Rec();
        return Open(fRoot, r->Parent ? r->Parent->FirstChild : r);
    }
    IPtr<IQxDataTreeNode> GetLast() override {
        TNodeRec* r = Rec();
        return Open(fRoot, r->Parent ? r->Parent->LastChild : r);
    }
    IPtr<IQxDataTreeNode> GetFirstChild() override { return Open(fRoot, Rec()->FirstChild); }
    IPtr<IQxDataTreeNode> GetLastChild() override { return Open(fRoot, Rec()->LastChild); }
    IPtr<IQxDataTreeNode> GetChildren(const String& AName) override { return Open(fRoot, FindChild(Rec(), AName)); }
    IPtr<IQxDataTreeAttribute> GetFirstAttribute() override;
    IPtr<IQxDataTreeAttribute> GetLastAttribute() override;
    IPtr<IQxDataTreeAttribute> GetAttributes(const String& AName) override;

    // The ID is shared by the whole tree, whichever node's handle sets it. SaveToWriter does not
    // write it, so it is not restored by loading.
    void SetTreeID(const String& AValue) override {
        Rec();
        fRoot->ID = AValue;
    }
    void SetName(const String& AValue) override { Rec()->Name = AValue; }
    void SetAsInteger(Integer AValue) override { SetInteger(Rec()->Value, AValue); }
    void SetAsInt64(Int64 AValue) override { SetInt64(Rec()->Value, AValue); }
    void SetAsFloat(Double AValue) override { SetFloat(Rec()->Value, AValue); }
    void SetAsBoolean(bool AValue) override { SetBoolean(Rec()->Value, AValue); }
    void SetAsString(const String& AValue) override { SetString(Rec()->Value, AValue); }
    void SetAsData(const TBytes& AValue) override { SetData(Rec()->Value, AValue); }
    void SetAsGUID(const TGUID& AValue) override { SetGUID(Rec()->Value, AValue); }
    void SetAsEnum(Byte AValue) override { SetInteger(Rec()->Value, AValue); }

    // Extensions belong to the tree, so one added through any node is reachable from
    // QueryInterface on all its node handles. The same object added twice is kept twice.
    void AddExtension(const IPtr<IInterface>& AExtension) override {
        Rec();
        fRoot->Extensions.push_back(AExtension);
    }
    // Removes the first matching entry only and returns at once, as erase invalidates the
    // iterator. An extension that is not in the list is ignored.
    void RemoveExtension(const IPtr<IInterface>& AExtension) override {
        Rec();
        auto& list = fRoot->Extensions;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == AExtension) {
                list.erase(it);
                return;
            }
    }

    // Adds a sibling at the end of the parent's list, not right after this node. Names are not
    // checked for duplicates.
    IPtr<IQxDataTreeNode> AddNode(const String& AName) override {
        TNodeRec* r = Rec();
        if (!r->Parent) throw EQxDataTree(u"The root node has no siblings");
        return Open(fRoot, AppendChild(r->Parent, AName));
    }
    void Delete() override {
        TNodeRec* r = Rec();
        if (!r->Parent) throw EQxDataTree(u"The root node cannot be deleted");
        // The order matters: Unlink needs the parent and sibling links that FreeNode wipes.
        // FreeNode cannot free r yet, because this handle is still counted, so it marks the
        // record; ReleaseRec then frees it if no other handle names it.
        Unlink(r);
        FreeNode(r);
        ReleaseRec(); // this handle keeps no record
    }
    // Creates a new child even if one of that name exists. Lookups by name return the first match,
    // so a later duplicate is reached only by walking the siblings.
    IPtr<IQxDataTreeNode> AddChild(const String& AName) override { return Open(fRoot, AppendChild(Rec(), AName)); }
    // Removes the first child with that name together with its whole subtree, and does nothing if
    // there is none. If a second child has the same name, later lookups find that one.
    void DeleteChild(const String& AName) override {
        if (TNodeRec* c = FindChild(Rec(), AName)) {
            Unlink(c);
            FreeNode(c);
        }
    }
    void DeleteChildren() override {
        TNodeRec* r = Rec();
        // LastChild is read anew on each pass because Unlink moves it; the loop ends when the list
        // is empty.
        while (TNodeRec* c = r->LastChild) {
            Unlink(c);
            FreeNode(c);
        }
    }
    IPtr<IQxDataTreeAttribute> AddAttribute(const String& AName) override;
    // Attribute counterpart of DeleteChild: first match only, and a missing name is no error.
    void DeleteAttribute(const String& AName) override {
        if (TAttrRec* a = FindAttr(Rec(), AName)) {
            UnlinkAttr(a);
            FreeAttr(a);
        }
    }
    void DeleteAttributes() override {
        TNodeRec* r = Rec();
        while (TAttrRec* a = r->LastAttr) {
            UnlinkAttr(a);
            FreeAttr(a);
        }
    }

    void LoadFromStream(TStream* AStream) override {
        TReader reader(AStream, 1024);
        LoadFromReader(&reader);
    }
    void SaveToStream(TStream* AStream) override {
        TWriter writer(AStream, 1024);
        SaveToWriter(&writer);
        // The writer collects output in its 1024-byte buffer, so what is left there has to be
        // pushed to the stream before the caller uses it.
        writer.FlushBuffer();
    }
    void LoadFromFile(const String& AFileName) override {
        TFileStream f(AFileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(&f);
    }
    void SaveToFile(const String& AFileName) override {
        // fmCreate empties an existing file as soon as it is opened, so a failure while saving
        // does not leave the earlier content in place.
        TFileStream f(AFileName, fmCreate);
        SaveToStream(&f);
    }
    String GetPreviewString() override { QRLSystem::NotImplemented(); }
    void Assign(const IPtr<IQxDataTreeNode>&) override { QX_ASSERT_MSG(false, u"not implemented"); }

    // Stores only values that differ from the default. Writing 5 with default 5 deletes the child,
    // along with anything below it, and ReadInteger with default 5 still yields 5. Writer and
    // reader must therefore agree on the default, or a value that was left out reads as something
    // else. The other Write methods with a default follow the same scheme.
    void WriteInteger(const String& AName, Integer AValue, Integer ADefault) override {
        if (AValue == ADefault) DeleteChild(AName);
        else SetInteger(Named(AName), AValue);
    }
    void WriteInt64(const String& AName, Int64 AValue, Int64 ADefault) override {
        if (AValue == ADefault) DeleteChild(AName);
        else SetInt64(Named(AName), AValue);
    }
    void WriteFloat(const String& AName, Double AValue, Double ADefault) override {
        // Compared exactly, without a tolerance. NaN is unequal even to itself, so a NaN is stored
        // even when the default is NaN.
        if (AValue == ADefault) DeleteChild(AName);
        else SetFloat(Named(AName), AValue);
    }
    void WriteBoolean(const String& AName, bool AValue, bool ADefault) override {
        if (AValue == ADefault) DeleteChild(AName);
        else SetBoolean(Named(AName), AValue);
    }
    void WriteString(const String& AName, const String& AValue, const String& ADefault) override {
        if (AValue == ADefault) DeleteChild(AName);
        else SetString(Named(AName), AValue);
    }
    // Empty data takes the place of a default: it is not stored, and ReadData returns empty data
    // for a missing child.
    void WriteData(const String& AName, const TBytes& AValue) override {
        if (AValue.empty()) DeleteChild(AName);
        else SetData(Named(AName), AValue);
    }
    void WriteGUID(const String& AName, const TGUID& AValue) override {
        if (AValue.IsEmpty()) DeleteChild(AName);
        else SetGUID(Named(AName), AValue);
    }
    // The value is kept as an integer child with 0 as the default, so 0 removes the child; the
    // text argument is not used.
    void WriteEnum(const String& AName, Byte AValue, const String&) override { WriteInteger(AName, AValue, 0); }
    void WriteSet(const String& AName, Byte AValue) override { WriteInteger(AName, AValue, 0); }

    // ADefault covers only a missing child. If the child exists but its text is not a number, the
    // conversion gives 0: with "abc" stored and a default of 7 the result is 0, not 7.
    Integer ReadInteger(const String& AName, Integer ADefault) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsIntegerOf(c->Value) : ADefault;
    }
    Int64 ReadInt64(const String& AName, Int64 ADefault) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsInt64Of(c->Value) : ADefault;
    }
    Double ReadFloat(const String& AName, Double ADefault) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsFloatOf(c->Value) : ADefault;
    }
    bool ReadBoolean(const String& AName, bool ADefault) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsBooleanOf(c->Value) : ADefault;
    }
    String ReadString(const String& AName, const String& ADefault) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsStringOf(c->Value) : ADefault;
    }
    TBytes ReadData(const String& AName) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsDataOf(c->Value) : TBytes();
    }
    TGUID ReadGUID(const String& AName) override {
        const TNodeRec* c = FindChild(Rec(), AName);
        return c ? AsGUIDOf(c->Value) : TGUID();
    }
    Byte ReadEnum(const String& AName, const String&) override { return static_cast<Byte>(ReadInteger(AName, 0)); }
    Byte ReadSet(const String& AName) override { return static_cast<Byte>(ReadInteger(AName, 0)); }

    // The attribute methods follow the child versions: a value equal to the default deletes the
    // attribute, any other value updates the first match or appends a new one.
    void WriteIntegerAttribute(const String& AName, Integer AValue, Integer ADefault) override {
        if (AValue == ADefault) DeleteAttribute(AName);
        else SetInteger(NamedAttr(AName), AValue);
    }
    void WriteInt64Attribute(const String& AName, Int64 AValue, Int64 ADefault) override {
        if (AValue == ADefault) DeleteAttribute(AName);
        else SetInt64(NamedAttr(AName), AValue);
    }
    void WriteFloatAttribute(const String& AName, Double AValue, Double ADefault) override {
        if (AValue == ADefault) DeleteAttribute(AName);
        else SetFloat(NamedAttr(AName), AValue);
    }
    void WriteBooleanAttribute(const String& AName, bool AValue, bool ADefault) override {
        if (AValue == ADefault) DeleteAttribute(AName);
        else SetBoolean(NamedAttr(AName), AValue);
    }
    void WriteStringAttribute(const String& AName, const String& AValue, const String& ADefault) override {
        if (AValue == ADefault) DeleteAttribute(AName);
        else SetString(NamedAttr(AName), AValue);
    }
    void WriteGUIDAttribute(const String& AName, const TGUID& AValue) override {
        if (AValue.IsEmpty()) DeleteAttribute(AName);
        else SetGUID(NamedAttr(AName), AValue);
    }
    void WriteEnumAttribute(const String& AName, Byte AValue, const String&) override {
        WriteIntegerAttribute(AName, AValue, 0);
    }
    Integer ReadIntegerAttribute(const String& AName, Integer ADefault) override {
        const TAttrRec* a = FindAttr(Rec(), AName);
        return a ? AsIntegerOf(a->Value) : ADefault;
    }
    Int64 ReadInt64Attribute(const String& AName, Int64 ADefault) override {
        const TAttrRec* a = FindAttr(Rec(), AName);
        return a ? AsInt64Of(a->Value) : ADefault;
    }
    Double ReadFloatAttribute(const String& AName, Double ADefault) override {
        const TAttrRec* a = FindAttr(Rec(), AName);
        return a ? AsFloatOf(a->Value) : ADefault;
    }
    bool ReadBooleanAttribute(const String& AName, bool ADefault) override {
        const TAttrRec* a = FindAttr(Rec(), AName);
        return a ? AsBooleanOf(a->Value) : ADefault;
    }
    String ReadStringAttribute(const String& AName, const String& ADefault) override {
        const TAttrRec* a = FindAttr(Rec(), AName);
        return a ? AsStringOf(a->Value) : ADefault;
    }
    TGUID ReadGUIDAttribute(const String& AName) override {
        const TAttrRec* a = FindAttr(Rec(), AName);
        return a ? AsGUIDOf(a->Value) : TGUID();
    }
    Byte ReadEnumAttribute(const String& AName, const String&) override {
        return static_cast<Byte>(ReadIntegerAttribute(AName, 0));
    }

    // Reads a saved node into this one: the name, the value, then attributes and children appended to
    // those it has. Nesting is followed without recursion, so no input can exhaust the stack.
    void LoadFromReader(TReader* R) override {
        QX_ASSERT(R != nullptr);
        // Nodes whose child list is still being read, innermost last. A node A with child B, which
        // has child C, reads as header A, header B, header C, then three end markers that pop C, B
        // and A.
        std::vector<TNodeRec*> open;
        ReadHeader(*R, Rec());
        open.push_back(fRec);
        while (!open.empty()) {
            // The end marker of a list is read as vaNull. It closes the innermost open node;
            // anything else starts another child of that node.
            if (R->NextValue() == vaNull) {
                R->ReadValue();
                open.pop_back();
                continue;
            }
            // The child is linked in before its header is read, so if the input fails halfway the
            // record already belongs to the tree and is not leaked. The part loaded so far stays
            // in the tree.
            TNodeRec* child = AppendChild(open.back(), String());
            ReadHeader(*R, child);
            open.push_back(child);
        }
    }

    // Writes this node and its subtree in depth-first order, parents before children, in the form
    // LoadFromReader expects. An explicit stack replaces recursion, so deep trees do not use up
    // the call stack.
    void SaveToWriter(TWriter* W) override {
        QX_ASSERT(W != nullptr);
        // NextChild remembers where to go on in a node's child list once the subtree of the
        // current child has been written.
        struct Level {
            TNodeRec* Node;
            TNodeRec* NextChild;
        };
        TNodeRec* start = Rec();
        std::vector<Level> open;
        WriteHeader(*W, start);
        open.push_back({start, start->FirstChild});
        while (!open.empty()) {
            Level& top = open.back();
            if (!top.NextChild) {
                // Closes the child list that WriteHeader opened for this node. Each header needs
                // exactly one such end, or the reader would attach later nodes to the wrong
                // parent.
                W->WriteListEnd();
                open.pop_back();
                continue;
            }
            TNodeRec* c = top.NextChild;
            // Advanced before push_back below, because that call may move the vector's storage and
            // leave the reference top dangling.
            top.NextChild = c->Next;
            WriteHeader(*W, c);
            open.push_back({c, c->FirstChild});
        }
    }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IQxBinaryDataTreeNode, IQxDataTreeNode>(this, iid, obj) ||
               TInterfacedObject::GetInterface(iid, obj);
    }

private:
    // Takes one count on the tree and one on the record, the pair that the destructor gives back.
    TQxBinaryDataTreeNode(TTreeRoot* ARoot, TNodeRec* ARec) : fRoot(ARoot), fRec(ARec) {
        ++fRoot->RefCount;
        ++fRec->Handles;
    }

    // The gate for access to the record. fRec is null after Delete through this handle; the
    // Deleted flag catches removal through another handle or along with an ancestor. Call it
    // before using fRec directly.
    TNodeRec* Rec() const {
        if (!fRec || fRec->Deleted) DeletedError();
        return fRec;
    }

    void ReleaseRec() {
        if (!fRec) return;
        TNodeRec* r = fRec;
        // Cleared first so that a second call, as from the destructor after Delete, does nothing
        // and the count is not lowered twice.
        fRec = nullptr;
        // A record that is still in the tree stays when its handle count reaches 0, since the tree
        // owns it. Only one already cut out is freed here.
        if (--r->Handles == 0 && r->Deleted) delete r;
    }

    // Searches direct children only, from first to last, so the cost grows with the number of
    // children.
    static TNodeRec* FindChild(TNodeRec* r, const String& name) {
        for (TNodeRec* c = r->FirstChild; c; c = c->Next)
            if (SameNameInDataTree(c->Name, name)) return c;
        return nullptr;
    }
    static TAttrRec* FindAttr(TNodeRec* r, const String& name) {
        for (TAttrRec* a = r->FirstAttr; a; a = a->Next)
            if (SameNameInDataTree(a->Name, name)) return a;
        return nullptr;
    }

    // Adds at the tail, so children keep the order in which they were added. In an empty list the
    // new record becomes both first and last child.
    static TNodeRec* AppendChild(TNodeRec* parent, const String& name) {
        auto* c = new TNodeRec;
        c->Name = name;
        c->Parent = parent;
        c->Prev = parent->LastChild;
        if (parent->LastChild) parent->LastChild->Next = c;
        else parent->FirstChild = c;
        parent->LastChild = c;
        return c;
    }

    // Finds the child or creates it. The reference points into a separately allocated record, so
    // it survives changes to sibling links but not the deletion of that child.
    TQxBinaryValue& Named(const String& name) {
        TNodeRec* r = Rec();
        TNodeRec* c = FindChild(r, name);
        return (c ? c : AppendChild(r, name))->Value;
    }
    TQxBinaryValue& NamedAttr(const String& name) {
        TNodeRec* r = Rec();
        TAttrRec* a = FindAttr(r, name);
        return (a ? a : AppendAttr(r, name))->Value;
    }

    // Closes the gap by joining both neighbours, or moves the parent's head or tail pointer where
    // there is no neighbour. The record must have a parent; Delete rejects the root beforehand for
    // that reason.
    static void Unlink(TNodeRec* c) {
        TNodeRec* p = c->Parent;
        if (c->Prev) c->Prev->Next = c->Next;
        else p->FirstChild = c->Next;
        if (c->Next) c->Next->Prev = c->Prev;
        else p->LastChild = c->Prev;
        c->Parent = c->Prev = c->Next = nullptr;
    }

    // Frees an unlinked subtree; records that handles still name stay, marked deleted, for their handles.
    static void FreeNode(TNodeRec* top) {
        std::vector<TNodeRec*> pending{top};
        while (!pending.empty()) {
            TNodeRec* n = pending.back();
            pending.pop_back();
            for (TAttrRec* a = n->FirstAttr; a;) {
                // Saved before FreeAttr, which may delete the attribute.
                TAttrRec* next = a->Next;
                a->Parent = nullptr;
                a->Prev = a->Next = nullptr;
                FreeAttr(a);
                a = next;
            }
            // The children are queued before the links are wiped below. Each is then handled as a
            // record of its own, so a descendant with a live handle survives alone, without
            // parent, children or attributes.
            for (TNodeRec* c = n->FirstChild; c; c = c->Next) pending.push_back(c);
            n->FirstChild = n->LastChild = nullptr;
            n->FirstAttr = n->LastAttr = nullptr;
            n->Parent = n->Prev = n->Next = nullptr;
            if (n->Handles > 0) {
                n->Deleted = true;
                // Frees the content now instead of holding it until the last handle goes; Rec()
                // bars those handles from reading it.
                n->Value.Clear();
            } else {
                delete n;
            }
        }
    }

    // Runs when the last node handle is gone. Attribute handles each hold a node handle, so none
    // of them can be left either, and FreeNode deletes the records still in the tree.
    static void FreeTree(TTreeRoot* root) {
        if (root->Rec) {
            root->Rec->Handles = 0;
            FreeNode(root->Rec);
        }
        delete root;
    }

    // Reads name, value and the full attribute list, then opens the child list and leaves it open.
    // LoadFromReader consumes the matching end marker.
    void ReadHeader(TReader& r, TNodeRec* n) {
        n->Name = r.ReadString();
        ReadValue(r, n->Value);
        r.ReadListBegin();
        while (!r.EndOfList()) {
            // Linked in before its name and value are read, so an attribute cut short by a read
            // error is still owned by the node.
            TAttrRec* a = AppendAttr(n, String());
            a->Name = r.ReadString();
            ReadValue(r, a->Value);
        }
        r.ReadListEnd();
        r.ReadListBegin();
    }

    // Counterpart of ReadHeader and bound to the same order. The last call opens the child list,
    // which SaveToWriter closes after the children.
    static void WriteHeader(TWriter& w, TNodeRec* n) {
        w.WriteString(n->Name);
        WriteValue(w, n->Value);
        w.WriteListBegin();
        for (TAttrRec* a = n->FirstAttr; a; a = a->Next) {
            w.WriteString(a->Name);
            WriteValue(w, a->Value);
        }
        w.WriteListEnd();
        w.WriteListBegin();
    }

public:
    // Public, like the two methods below, because attribute handles use it too. It appends without
    // looking for an existing attribute of that name.
    static TAttrRec* AppendAttr(TNodeRec* n, const String& name) {
        auto* a = new TAttrRec;
        a->Name = name;
        a->Parent = n;
        a->Prev = n->LastAttr;
        if (n->LastAttr) n->LastAttr->Next = a;
        else n->FirstAttr = a;
        n->LastAttr = a;
        return a;
    }
    // Works like Unlink for the attribute list and needs a non-null Parent, so it has to run
    // before FreeAttr and only once per attribute.
    static void UnlinkAttr(TAttrRec* a) {
        TNodeRec* p = a->Parent;
        if (a->Prev) a->Prev->Next = a->Next;
        else p->FirstAttr = a->Next;
        if (a->Next) a->Next->Prev = a->Prev;
        else p->LastAttr = a->Prev;
        a->Parent = nullptr;
        a->Prev = a->Next = nullptr;
    }
    // Expects an attribute already out of its list. One that handles still name is marked and
    // emptied, and the last handle's ReleaseRec deletes it.
    static void FreeAttr(TAttrRec* a) {
        if (a->Handles > 0) {
            a->Deleted = true;
            a->Value.Clear();
        } else {
            delete a;
        }
    }

private:
    TTreeRoot* fRoot;
    TNodeRec* fRec;
};

// A counted handle onto one attribute record, following the same rules as the node handle: calls
// on a deleted attribute throw, and navigation past either end returns an empty pointer.
class TQxBinaryDataTreeAttribute : public TInterfacedObject, public IQxDataTreeAttribute {
    QX_CLASS(TQxBinaryDataTreeAttribute, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDataTreeAttribute)
public:
    // The node handle that opens an attribute keeps the tree alive meanwhile; the attribute holds it too.
    static IPtr<IQxDataTreeAttribute> OpenAttribute(TTreeRoot* ARoot, TAttrRec* Attr) {
        QX_ASSERT(ARoot != nullptr);
        QX_ASSERT(Attr != nullptr);
        return IPtr<IQxDataTreeAttribute>(new TQxBinaryDataTreeAttribute(ARoot, Attr));
    }
    static IPtr<IQxDataTreeAttribute> Open(TTreeRoot* ARoot, TAttrRec* Attr) {
        return Attr ? OpenAttribute(ARoot, Attr) : IPtr<IQxDataTreeAttribute>();
    }
    ~TQxBinaryDataTreeAttribute() override {
        // Has to come before the tree is let go: if this was the last handle, resetting fTree
        // frees all linked records, this attribute among them.
        ReleaseRec();
        // the tree goes with its last handle, whichever kind it is
        fTree.reset();
    }

    String GetName() override { return Rec()->Name; }
    Integer GetAsInteger() override { return AsIntegerOf(Rec()->Value); }
    Int64 GetAsInt64() override { return AsInt64Of(Rec()->Value); }
    Double GetAsFloat() override { return AsFloatOf(Rec()->Value); }
    bool GetAsBoolean() override { return AsBooleanOf(Rec()->Value); }
    String GetAsString() override { return AsStringOf(Rec()->Value); }
    TGUID GetAsGUID() override { return AsGUIDOf(Rec()->Value); }
    IPtr<IQxDataTreeAttribute> GetNext() override { return Open(fRoot, Rec()->Next); }
    IPtr<IQxDataTreeAttribute> GetPrev() override { return Open(fRoot, Rec()->Prev); }
    // Parent can be used without a test, because an attribute loses its parent only on removal,
    // and Rec() has already thrown for a removed one.
    IPtr<IQxDataTreeAttribute> GetFirst() override { return Open(fRoot, Rec()->Parent->FirstAttr); }
    IPtr<IQxDataTreeAttribute> GetLast() override { return Open(fRoot, Rec()->Parent->LastAttr); }
    void SetName(const String& AValue) override { Rec()->Name = AValue; }
    void SetAsInteger(Integer AValue) override { SetInteger(Rec()->Value, AValue); }
    void SetAsInt64(Int64 AValue) override { SetInt64(Rec()->Value, AValue); }
    void SetAsFloat(Double AValue) override { SetFloat(Rec()->Value, AValue); }
    void SetAsBoolean(bool AValue) override { SetBoolean(Rec()->Value, AValue); }
    void SetAsString(const String& AValue) override { SetString(Rec()->Value, AValue); }
    void SetAsGUID(const TGUID& AValue) override { SetGUID(Rec()->Value, AValue); }
    // Appends a new attribute to the same node, at the end of the list and not next to this one.
    IPtr<IQxDataTreeAttribute> Add(const String& AName) override {
        return Open(fRoot, TQxBinaryDataTreeNode::AppendAttr(Rec()->Parent, AName));
    }
    void Delete() override {
        TAttrRec* a = Rec();
        // Same sequence as for nodes: unlink while the links are intact, let FreeAttr mark the
        // record that this handle still counts, then drop the handle's claim, which may delete it.
        TQxBinaryDataTreeNode::UnlinkAttr(a);
        TQxBinaryDataTreeNode::FreeAttr(a);
        ReleaseRec();
    }

private:
    TQxBinaryDataTreeAttribute(TTreeRoot* ARoot, TAttrRec* Attr)
        : fRoot(ARoot), fRec(Attr), fTree(TQxBinaryDataTreeNode::OpenRec(ARoot, ARoot->Rec)) {
        ++fRec->Handles;
    }
    TAttrRec* Rec() const {
        if (!fRec || fRec->Deleted) DeletedError();
        return fRec;
    }
    void ReleaseRec() {
        if (!fRec) return;
        TAttrRec* a = fRec;
        fRec = nullptr;
        if (--a->Handles == 0 && a->Deleted) delete a;
    }
    TTreeRoot* fRoot;
    TAttrRec* fRec;
    // A handle onto the root node, not onto the attribute's own node. Deleting that node therefore
    // removes the attribute, while the tree stays alive and fRoot valid.
    IPtr<IQxBinaryDataTreeNode> fTree; // keeps the tree (and its root count) alive
};

// This and the three methods after it are defined here because they need the complete attribute
// handle class, which itself uses the node class above.
IPtr<IQxDataTreeAttribute> TQxBinaryDataTreeNode::GetFirstAttribute() {
    return TQxBinaryDataTreeAttribute::Open(fRoot, Rec()->FirstAttr);
}

IPtr<IQxDataTreeAttribute> TQxBinaryDataTreeNode::GetLastAttribute() {
    return TQxBinaryDataTreeAttribute::Open(fRoot, Rec()->LastAttr);
}

IPtr<IQxDataTreeAttribute> TQxBinaryDataTreeNode::GetAttributes(const String& AName) {
    return TQxBinaryDataTreeAttribute::Open(fRoot, FindAttr(Rec(), AName));
}

// Adds a new attribute even if the name is taken; the Write...Attribute methods go through
// NamedAttr and reuse an existing one.
IPtr<IQxDataTreeAttribute> TQxBinaryDataTreeNode::AddAttribute(const String& AName) {
    return TQxBinaryDataTreeAttribute::Open(fRoot, AppendAttr(Rec(), AName));
}

// Starts an empty tree and returns its root handle. The tree is freed with its last handle, so a
// caller has to keep one for as long as the data is needed.
IPtr<IQxBinaryDataTreeNode> NewBinaryDataTreeNode() {
    return IPtr<IQxBinaryDataTreeNode>(new TQxBinaryDataTreeNode);
}
