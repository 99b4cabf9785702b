/*
 * Implements values of several types behind one interface, through which each can be read or
 * written as a number, boolean, text, GUID, bytes or list. A setter converts the input to the
 * value's own type, stores it and then notifies the listeners through the common base; in the
 * scalar classes, resetting and loading from a stream assign the field directly and send no
 * notice. Conversions that have no meaning give zero or empty results. A list value answers scalar
 * reads from its first item. The factory functions at the end pick the class from the type tag.
 */
#include "business/uValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "persist/uDataTree.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "xmldoc/uXMLTree.h"

namespace {

// A string read as the platform reads integers (decimal or "$" hexadecimal); 0 when it is no 32-bit integer.
Integer TextToInteger(const String& S) {
    Integer v = 0;
    return TryStrToInt(S, v) ? v : 0;
}

// Casting a NaN or an out-of-range double to Integer is undefined in C++, so NaN gives 0 and large
// numbers are clamped. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
Integer TruncToInteger(Double f) {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(f);
    if (t >= 2147483647.0) return std::numeric_limits<Integer>::max();
    if (t <= -2147483648.0) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(t);
}

// Needs only operator<. For -2147483648 and 1 it gives -1, although their difference does not fit
// in 32 bits.
template <class T> Integer Three(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

// Refers to an object without keeping it alive. Queries other than for the two interfaces answered
// here go to the target, so asking this reference for an interface yields a counted one of the
// target itself. Since nothing here notices the target's end, SetObj(nullptr) must be called, or
// the reference dropped, before the target is destroyed.
class TQxWeakRef : public TInterfacedObject, public IQxWeakRef {
    QX_CLASS(TQxWeakRef, TInterfacedObject)
public:
    explicit TQxWeakRef(IInterface* AObj) : fObj(AObj) {}
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        // IInterface is answered by the wrapper, so its identity stays its own and does not become
        // the target's.
        if (iid == IInterface::IID || iid == IQxWeakRef::IID) return TInterfacedObject::QueryInterface(iid, obj);
        *obj = nullptr;
        // The count goes up on the target, not on this object. After SetObj(nullptr) the answer is
        // E_NOINTERFACE.
        return fObj ? fObj->QueryInterface(iid, obj) : E_NOINTERFACE;
    }
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }
    IPtr<IInterface> GetObj() override { return IPtr<IInterface>(fObj); }
    void SetObj(IInterface* AObj) override { fObj = AObj; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        return QxFindInterface<IQxWeakRef>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }

private:
    IInterface* fObj; // not counted
};

// Holds the value by a counted reference, so a listener that keeps the event also keeps the value
// alive.
class TQxValueEvent : public TInterfacedObject, public IQxValueEvent {
    QX_CLASS(TQxValueEvent, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxValueEvent)
public:
    TQxValueEvent(const IPtr<IQxValue>& AValue, Integer ACode) : fValue(AValue), fCode(ACode) { QX_ASSERT(fValue); }
    IPtr<IQxValue> GetValue() override { return fValue; }
    Integer GetCode() override { return fCode; }

private:
    IPtr<IQxValue> fValue;
    Integer fCode;
};

// Gives the value classes their listeners and a default way to load and save through the text
// form. Loading this way goes through SetAsString and so notifies the listeners. A class whose
// text form does not carry its whole content has to override these methods, as the list class
// does.
class TQxAbstractValue : public TInterfacedObject, public IQxValue {
    QX_CLASS(TQxAbstractValue, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxValue)
public:
    void LoadFromXML(TQxXMLTree* ATree) override {
        QX_ASSERT(ATree != nullptr);
        // Blanks around the element text are dropped, for string values too; loading from a tree
        // keeps them.
        SetAsString(Trim(ATree->GetElementText()));
    }
    void SaveToXML(TQxXMLTree* ATree) override {
        QX_ASSERT(ATree != nullptr);
        ATree->SetElementText(GetAsString());
    }
    void LoadFromTree(const IPtr<IQxDataTreeNode>& AData) override {
        QX_ASSERT(AData);
        SetAsString(AData->GetAsString());
    }
    void SaveToTree(const IPtr<IQxDataTreeNode>& AData) override {
        QX_ASSERT(AData);
        AData->SetAsString(GetAsString());
    }
    void AddListener(IQxValueEventListener* AListener) override {
        QX_ASSERT(AListener != nullptr);
        std::lock_guard lock(fLock);
        // Duplicates are not checked: a listener added twice gets each notice twice, and one
        // RemoveListener call drops both entries. The weak reference avoids a cycle in which value
        // and listener keep each other alive.
        fListeners.push_back({NewWeakRef(AListener), AListener});
    }
    // Goes from the last entry to the first, so that an erase does not shift entries still to be
    // compared. An unknown listener changes nothing.
    void RemoveListener(IQxValueEventListener* AListener) override {
        std::lock_guard lock(fLock);
        // Compared with the listener it was registered for, without calling the listener: a list removes
        // itself while it is being destroyed.
        for (size_t i = fListeners.size(); i-- > 0;)
            if (fListeners[i].Listener == AListener) fListeners.erase(fListeners.begin() + static_cast<std::ptrdiff_t>(i));
    }

protected:
    // The listeners registered now, each at its turn only while it is still registered: one that leaves
    // during the notice (or is freed by another listener) is not called, and the others keep their turn.
    void Changed() {
        // The references are copied under the lock and the listeners are called without it, so
        // they may add or remove listeners freely. One that is added during the notice is not in
        // the copy and waits for the next change.
        std::vector<IPtr<IQxWeakRef>> entries;
        {
            std::lock_guard lock(fLock);
            entries.reserve(fListeners.size());
            for (const auto& e : fListeners) entries.push_back(e.Ref);
        }
        for (const auto& entry : entries) {
            // Must come before the query below, which would call into the listener even if it had
            // unregistered and been freed.
            if (!StillRegistered(entry)) continue;
            // The weak reference forwards the query, and the counted result keeps the listener
            // alive during Receive.
            IPtr<IQxValueEventListener> listener = Supports<IQxValueEventListener>(entry);
            if (listener)
                listener->Receive(MakeIntf<IQxValueEvent, TQxValueEvent>(IPtr<IQxValue>(this), QxValueChanged));
        }
    }
    // The list form of a scalar: a new list with one item of AType that ASet fills. It is a copy,
    // so later changes to the list do not reach the value.
    static IPtr<IQxValueList> OneItemList(TQxValueType AType, const std::function<void(const IPtr<IQxValue>&)>& ASet) {
        IPtr<IQxValueList> l = NewValueList();
        ASet(l->Add(AType));
        return l;
    }
    // Nil for a nil or empty list; the scalar setters then store their default.
    static IPtr<IQxValue> FirstItem(const IPtr<IQxValueList>& AList) {
        return AList && AList->GetCount() > 0 ? AList->GetItem(0) : IPtr<IQxValue>();
    }

private:
    bool StillRegistered(const IPtr<IQxWeakRef>& AEntry) {
        // Compares the weak references, not the listeners. A listener that left and registered
        // again during the notice has a new reference and is not called for this change.
        std::lock_guard lock(fLock);
        for (const auto& e : fListeners)
            if (e.Ref == AEntry) return true;
        return false;
    }
    // Guards the listener list only, not the value stored by the derived class.
    std::recursive_mutex fLock;
    struct TListenerEntry {
        IPtr<IQxWeakRef> Ref;
        IQxValueEventListener* Listener; // the registered reference, for removal
    };
    std::vector<TListenerEntry> fListeners;
};

// Text that is no 32-bit integer, a GUID and bytes are all stored as 0, and floats are truncated
// towards zero. Such an assignment is still notified, as is one that leaves the number unchanged.
class TQxIntegerValue : public TQxAbstractValue {
    QX_CLASS(TQxIntegerValue, TQxAbstractValue)
public:
    TQxValueType GetDataType() override { return valInteger; }
    Integer GetAsInteger() override { return fValue; }
    Double GetAsFloat() override { return fValue; }
    bool GetAsBoolean() override { return fValue != 0; }
    String GetAsString() override { return IntToStr(fValue); }
    TGUID GetAsGUID() override { return TGUID(); }
    IPtr<IQxValueList> GetAsList() override {
        return OneItemList(valInteger, [&](const IPtr<IQxValue>& v) { v->SetAsInteger(fValue); });
    }
    TBytes GetAsBytes() override { return {}; }
    void SetAsInteger(Integer AValue) override { Store(AValue); }
    void SetAsFloat(Double AValue) override { Store(TruncToInteger(AValue)); }
    void SetAsBoolean(bool AValue) override { Store(AValue ? 1 : 0); }
    void SetAsString(const String& AValue) override { Store(TextToInteger(AValue)); }
    void SetAsGUID(const TGUID&) override { Store(0); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        auto f = FirstItem(AValue);
        Store(f ? f->GetAsInteger() : 0);
    }
    void SetAsBytes(const TBytes&) override { Store(0); }
    // Three-way, so that values far apart do not overflow a difference.
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        // The other value is converted to an integer first, so a float item of 5.9 compares equal
        // to 5.
        return Three(fValue, AItem->GetAsInteger());
    }
    void ResetToDefaultValue() override { fValue = 0; }
    bool HasDefaultValue() override { return fValue == 0; }
    // The copy takes the number but none of the listeners.
    IPtr<IQxValue> Clone() override { return NewIntegerValue(fValue); }
    void LoadFromStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        uint8_t b[4];
        AStream->ReadBuffer(b, 4);
        // Low byte first, whatever the machine's own order. Each byte is widened to uint32_t
        // before the shift, because a byte of 128 or more shifted by 24 as a signed int would not
        // fit.
        fValue = static_cast<Integer>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    void SaveToStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        const uint32_t u = static_cast<uint32_t>(fValue);
        // The counterpart of the loading above: 258 is written as 02 01 00 00.
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        AStream->WriteBuffer(b, 4);
    }

private:
    void Store(Integer AValue) {
        fValue = AValue;
        Changed();
    }
    Integer fValue = 0;
};

// Reading as an integer truncates and clamps in the same way as assigning a float to an integer
// value: 3e9 reads as 2147483647.
class TQxFloatValue : public TQxAbstractValue {
    QX_CLASS(TQxFloatValue, TQxAbstractValue)
public:
    TQxValueType GetDataType() override { return valFloat; }
    Integer GetAsInteger() override { return TruncToInteger(fValue); }
    Double GetAsFloat() override { return fValue; }
    // TQxBooleanValue uses the same zero test when it is given a float, so both classes agree on
    // which numbers are true.
    bool GetAsBoolean() override { return !CFxFloat::IsZero6(fValue); }
    String GetAsString() override { return FloatToStrDot(fValue); }
    TGUID GetAsGUID() override { return TGUID(); }
    IPtr<IQxValueList> GetAsList() override {
        return OneItemList(valFloat, [&](const IPtr<IQxValue>& v) { v->SetAsFloat(fValue); });
    }
    TBytes GetAsBytes() override { return {}; }
    void SetAsInteger(Integer AValue) override { Store(AValue); }
    void SetAsFloat(Double AValue) override { Store(AValue); }
    void SetAsBoolean(bool AValue) override { Store(AValue ? 1.0 : 0.0); }
    void SetAsString(const String& AValue) override { Store(StrToFloatAny(AValue)); }
    void SetAsGUID(const TGUID&) override { Store(0); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        auto f = FirstItem(AValue);
        Store(f ? f->GetAsFloat() : 0.0);
    }
    void SetAsBytes(const TBytes&) override { Store(0); }
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        return CFxFloat::Compare6(fValue, AItem->GetAsFloat());
    }
    void ResetToDefaultValue() override { fValue = 0; }
    // Tests for exactly zero (negative zero included) and does not use the IsZero6 test of
    // GetAsBoolean.
    bool HasDefaultValue() override { return fValue == 0.0; }
    IPtr<IQxValue> Clone() override { return NewFloatValue(fValue); }
    void LoadFromStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        uint8_t b[8];
        AStream->ReadBuffer(b, 8);
        uint64_t u = 0;
        // Built from the last byte down, so b[0] ends up lowest. The memcpy then moves the bit
        // pattern without a numeric conversion, which preserves fractions and special values.
        for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
        std::memcpy(&fValue, &u, 8);
    }
    void SaveToStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        uint64_t u;
        std::memcpy(&u, &fValue, 8);
        uint8_t b[8];
        // Low byte first: 1.0 is written as six zero bytes followed by F0 3F.
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
        AStream->WriteBuffer(b, 8);
    }

private:
    void Store(Double AValue) {
        fValue = AValue;
        Changed();
    }
    Double fValue = 0;
};

class TQxBooleanValue : public TQxAbstractValue {
    QX_CLASS(TQxBooleanValue, TQxAbstractValue)
public:
    TQxValueType GetDataType() override { return valBoolean; }
    Integer GetAsInteger() override { return fValue ? 1 : 0; }
    Double GetAsFloat() override { return fValue ? 1.0 : 0.0; }
    bool GetAsBoolean() override { return fValue; }
    String GetAsString() override { return BoolToTrueFalse(fValue); }
    TGUID GetAsGUID() override { return TGUID(); }
    IPtr<IQxValueList> GetAsList() override {
        return OneItemList(valBoolean, [&](const IPtr<IQxValue>& v) { v->SetAsBoolean(fValue); });
    }
    TBytes GetAsBytes() override { return {}; }
    void SetAsInteger(Integer AValue) override { Store(AValue != 0); }
    void SetAsFloat(Double AValue) override { Store(!CFxFloat::IsZero6(AValue)); }
    void SetAsBoolean(bool AValue) override { Store(AValue); }
    void SetAsString(const String& AValue) override { Store(TrueFalseToBool(AValue)); }
    void SetAsGUID(const TGUID&) override { Store(false); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        auto f = FirstItem(AValue);
        Store(f ? f->GetAsBoolean() : false);
    }
    void SetAsBytes(const TBytes&) override { Store(false); }
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        // False sorts before true. The other value is read as a boolean, so an integer item of 7
        // equals true.
        return (fValue ? 1 : 0) - (AItem->GetAsBoolean() ? 1 : 0);
    }
    void ResetToDefaultValue() override { fValue = false; }
    bool HasDefaultValue() override { return !fValue; }
    IPtr<IQxValue> Clone() override { return NewBooleanValue(fValue); }
    void LoadFromStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        uint8_t b = 0;
        AStream->ReadBuffer(&b, 1);
        // Any nonzero byte loads as true, while saving writes only 0 or 1.
        fValue = b != 0;
    }
    void SaveToStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        const uint8_t b = fValue ? 1 : 0;
        AStream->WriteBuffer(&b, 1);
    }

private:
    void Store(bool AValue) {
        fValue = AValue;
        Changed();
    }
    bool fValue = false;
};

// Serves both valString and valTextData, which behave alike here and differ only in the tag. Other
// types are stored as text and parsed again at each read, so text that is no number stays intact
// and merely reads as 0 when asked for an integer.
class TQxStringValue : public TQxAbstractValue {
    QX_CLASS(TQxStringValue, TQxAbstractValue)
public:
    explicit TQxStringValue(TQxValueType ADataType) : fDataType(ADataType) {}
    TQxValueType GetDataType() override { return fDataType; }
    Integer GetAsInteger() override { return TextToInteger(fValue); }
    Double GetAsFloat() override { return StrToFloatAny(fValue); }
    bool GetAsBoolean() override { return TrueFalseToBool(fValue); }
    String GetAsString() override { return fValue; }
    TGUID GetAsGUID() override { return QRLGuid::UnpackEx(fValue); }
    IPtr<IQxValueList> GetAsList() override {
        // The item gets this value's own tag, so text data stays text data in its list form.
        return OneItemList(fDataType, [&](const IPtr<IQxValue>& v) { v->SetAsString(fValue); });
    }
    TBytes GetAsBytes() override { return {}; }
    void SetAsInteger(Integer AValue) override { Store(IntToStr(AValue)); }
    void SetAsFloat(Double AValue) override { Store(FloatToStrDot(AValue)); }
    void SetAsBoolean(bool AValue) override { Store(BoolToTrueFalse(AValue)); }
    void SetAsString(const String& AValue) override { Store(AValue); }
    void SetAsGUID(const TGUID& AValue) override { Store(QRLGuid::Pack(AValue)); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        auto f = FirstItem(AValue);
        Store(f ? f->GetAsString() : String());
    }
    // Bytes are not turned into text; assigning them empties the string.
    void SetAsBytes(const TBytes&) override { Store(String()); }
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        // Numbers are compared as text as well: "10" comes before "9".
        return AnsiCompareStr(fValue, AItem->GetAsString());
    }
    void ResetToDefaultValue() override { fValue.clear(); }
    bool HasDefaultValue() override { return fValue.empty(); }
    IPtr<IQxValue> Clone() override {
        // Created from the tag, because NewStringValue would turn a valTextData value into a
        // valString one.
        IPtr<IQxValue> v = NewValue(fDataType);
        v->SetAsString(fValue);
        return v;
    }
    void LoadFromStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        // No length is stored with the text, so the whole stream is taken as one string. It must
        // stand at its start and hold nothing but this value.
        const Int64 size = AStream->Size();
        std::vector<uint8_t> b(static_cast<size_t>(size));
        if (size > 0) AStream->ReadBuffer(b.data(), size);
        // Two bytes make one character, so an odd last byte is left out: 5 bytes give 2
        // characters.
        String s(static_cast<size_t>(size / 2), u'\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<Char>(b[2 * i] | (b[2 * i + 1] << 8));
        fValue = s;
    }
    void SaveToStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        // Each UTF-16 unit takes two bytes, low byte first, so "A" becomes 41 00. Nothing marks
        // the end, and an empty string writes no bytes at all.
        std::vector<uint8_t> b(fValue.size() * 2);
        for (size_t i = 0; i < fValue.size(); ++i) {
            b[2 * i] = uint8_t(fValue[i]);
            b[2 * i + 1] = uint8_t(fValue[i] >> 8);
        }
        if (!b.empty()) AStream->WriteBuffer(b.data(), static_cast<Int64>(b.size()));
    }

private:
    void Store(const String& AValue) {
        fValue = AValue;
        Changed();
    }
    String fValue;
    TQxValueType fDataType;
};

// Exchanges data only with other bytes, directly or as the first item of a list. Read as a number,
// boolean, text or GUID it gives zero or empty, and assigning one of those clears the bytes.
class TQxBinaryValue : public TQxAbstractValue {
    QX_CLASS(TQxBinaryValue, TQxAbstractValue)
public:
    TQxValueType GetDataType() override { return valBinaryData; }
    Integer GetAsInteger() override { return 0; }
    Double GetAsFloat() override { return 0; }
    bool GetAsBoolean() override { return false; }
    String GetAsString() override { return String(); }
    TGUID GetAsGUID() override { return TGUID(); }
    IPtr<IQxValueList> GetAsList() override {
        return OneItemList(valBinaryData, [&](const IPtr<IQxValue>& v) { v->SetAsBytes(fValue); });
    }
    TBytes GetAsBytes() override { return fValue; }
    void SetAsInteger(Integer) override { Store({}); }
    void SetAsFloat(Double) override { Store({}); }
    void SetAsBoolean(bool) override { Store({}); }
    void SetAsString(const String&) override { Store({}); }
    void SetAsGUID(const TGUID&) override { Store({}); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        auto f = FirstItem(AValue);
        Store(f ? f->GetAsBytes() : TBytes());
    }
    void SetAsBytes(const TBytes& AValue) override { Store(AValue); }
    // Byte by byte, then by length: the same order seen from either side.
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        // Scalar values of other types give no bytes, so they sort before a value that has some
        // and equal an empty one.
        const TBytes other = AItem->GetAsBytes();
        if (fValue < other) return -1;
        return other < fValue ? 1 : 0;
    }
    void ResetToDefaultValue() override { fValue.clear(); }
    bool HasDefaultValue() override { return fValue.empty(); }
    IPtr<IQxValue> Clone() override {
        IPtr<IQxValue> v = NewValue(valBinaryData);
        v->SetAsBytes(fValue);
        return v;
    }
    void LoadFromStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        // As with strings, the whole stream is the value, without a length in front. The bytes are
        // read into a buffer first, so a read that throws leaves the old value in place.
        const Int64 size = AStream->Size();
        TBytes b(static_cast<size_t>(size));
        if (size > 0) AStream->ReadBuffer(b.data(), size);
        fValue = std::move(b);
    }
    void SaveToStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        if (!fValue.empty()) AStream->WriteBuffer(fValue.data(), static_cast<Int64>(fValue.size()));
    }
    void LoadFromTree(const IPtr<IQxDataTreeNode>& AData) override {
        QX_ASSERT(AData);
        // Goes through the setter and therefore notifies the listeners, unlike loading from a
        // stream.
        SetAsBytes(AData->GetAsData());
    }
    // The bytes themselves, which loading reads back; the text form of bytes is empty and would lose them.
    void SaveToTree(const IPtr<IQxDataTreeNode>& AData) override {
        QX_ASSERT(AData);
        AData->SetAsData(fValue);
    }

private:
    void Store(const TBytes& AValue) {
        fValue = AValue;
        Changed();
    }
    TBytes fValue;
};

// Takes its value from text, a GUID or the first item of a list; numbers, booleans and bytes store
// an empty GUID.
class TQxGUIDValue : public TQxAbstractValue {
    QX_CLASS(TQxGUIDValue, TQxAbstractValue)
public:
    TQxValueType GetDataType() override { return valGUID; }
    Integer GetAsInteger() override { return 0; }
    Double GetAsFloat() override { return 0; }
    bool GetAsBoolean() override { return !fValue.IsEmpty(); }
    String GetAsString() override { return QRLGuid::Pack(fValue); }
    TGUID GetAsGUID() override { return fValue; }
    IPtr<IQxValueList> GetAsList() override {
        return OneItemList(valGUID, [&](const IPtr<IQxValue>& v) { v->SetAsGUID(fValue); });
    }
    TBytes GetAsBytes() override { return {}; }
    void SetAsInteger(Integer) override { Store(TGUID()); }
    void SetAsFloat(Double) override { Store(TGUID()); }
    void SetAsBoolean(bool) override { Store(TGUID()); }
    void SetAsString(const String& AValue) override { Store(QRLGuid::UnpackEx(AValue)); }
    void SetAsGUID(const TGUID& AValue) override { Store(AValue); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        auto f = FirstItem(AValue);
        Store(f ? f->GetAsGUID() : TGUID());
    }
    void SetAsBytes(const TBytes&) override { Store(TGUID()); }
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        // Both sides are compared in packed text form, so a string item with the same packed GUID
        // is equal. The order is that of the text, not of the numeric fields.
        return AnsiCompareStr(QRLGuid::Pack(fValue), AItem->GetAsString());
    }
    void ResetToDefaultValue() override { fValue = TGUID(); }
    bool HasDefaultValue() override { return fValue.IsEmpty(); }
    IPtr<IQxValue> Clone() override { return NewGUIDValue(fValue); }
    void LoadFromStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        uint8_t b[16];
        AStream->ReadBuffer(b, 16);
        TGUID g;
        // The first three fields are stored low byte first and the last eight bytes in their own
        // order, which is how a GUID lies in memory on Windows.
        g.D1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
        g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
        std::memcpy(g.D4, b + 8, 8);
        fValue = g;
    }
    void SaveToStream(TStream* AStream) override {
        QX_ASSERT(AStream != nullptr);
        // A D1 of 0x00112233 is written as 33 22 11 00.
        uint8_t b[16] = {uint8_t(fValue.D1),       uint8_t(fValue.D1 >> 8), uint8_t(fValue.D1 >> 16),
                         uint8_t(fValue.D1 >> 24), uint8_t(fValue.D2),      uint8_t(fValue.D2 >> 8),
                         uint8_t(fValue.D3),       uint8_t(fValue.D3 >> 8)};
        std::memcpy(b + 8, fValue.D4, 8);
        AStream->WriteBuffer(b, 16);
    }

private:
    void Store(const TGUID& AValue) {
        fValue = AValue;
        Changed();
    }
    TGUID fValue;
};

// Wraps a value list. Scalar reads come from the first item, or give the default when there is
// none; a scalar write replaces the whole content with one item of the written type.
class TQxListValue : public TQxAbstractValue {
    QX_CLASS(TQxListValue, TQxAbstractValue)
public:
    // The list is created here, and SetAsList does not store nil, so the other methods use fValue
    // without a check.
    TQxListValue() : fValue(NewValueList()) {}
    TQxValueType GetDataType() override { return valList; }
    Integer GetAsInteger() override {
        auto f = FirstItem(fValue);
        return f ? f->GetAsInteger() : 0;
    }
    Double GetAsFloat() override {
        auto f = FirstItem(fValue);
        return f ? f->GetAsFloat() : 0.0;
    }
    bool GetAsBoolean() override {
        auto f = FirstItem(fValue);
        return f ? f->GetAsBoolean() : false;
    }
    String GetAsString() override {
        auto f = FirstItem(fValue);
        return f ? f->GetAsString() : String();
    }
    TGUID GetAsGUID() override {
        auto f = FirstItem(fValue);
        return f ? f->GetAsGUID() : TGUID();
    }
    // Hands out the list itself, where the scalar classes build a copy. A caller that changes it
    // changes this value without passing through the setters.
    IPtr<IQxValueList> GetAsList() override { return fValue; }
    TBytes GetAsBytes() override {
        auto f = FirstItem(fValue);
        return f ? f->GetAsBytes() : TBytes();
    }
    void SetAsInteger(Integer AValue) override { StoreOne(valInteger, [&](const IPtr<IQxValue>& v) { v->SetAsInteger(AValue); }); }
    void SetAsFloat(Double AValue) override { StoreOne(valFloat, [&](const IPtr<IQxValue>& v) { v->SetAsFloat(AValue); }); }
    void SetAsBoolean(bool AValue) override { StoreOne(valBoolean, [&](const IPtr<IQxValue>& v) { v->SetAsBoolean(AValue); }); }
    void SetAsString(const String& AValue) override { StoreOne(valString, [&](const IPtr<IQxValue>& v) { v->SetAsString(AValue); }); }
    void SetAsGUID(const TGUID& AValue) override { StoreOne(valGUID, [&](const IPtr<IQxValue>& v) { v->SetAsGUID(AValue); }); }
    void SetAsBytes(const TBytes& AValue) override { StoreOne(valBinaryData, [&](const IPtr<IQxValue>& v) { v->SetAsBytes(AValue); }); }
    void SetAsList(const IPtr<IQxValueList>& AValue) override {
        // a list that holds this value, at any depth, would come to hold itself
        CheckNoValueRing(AValue, nullptr, this);
        // The caller's list is adopted, not copied, so both sides then work on the same items. Nil
        // empties the present list instead of replacing it.
        if (AValue)
            fValue = AValue;
        else
            fValue->Clear();
        Changed();
    }
    Integer CompareWith(const IPtr<IQxValue>& AItem) override {
        QX_ASSERT(AItem);
        IPtr<IQxValueList> other = AItem->GetAsList();
        // Only the number of items counts: two lists of three different items are equal. A scalar
        // on the other side has a list form of one item and so counts as 1.
        return fValue->GetCount() - (other ? other->GetCount() : 0);
    }
    void ResetToDefaultValue() override { fValue->Clear(); }
    bool HasDefaultValue() override { return fValue->GetCount() == 0; }
    // The list is cloned first because NewListValue adopts what it is given; otherwise both values
    // would share one list.
    IPtr<IQxValue> Clone() override { return NewListValue(fValue->Clone()); }
    void LoadFromStream(TStream*) override {}
    void SaveToStream(TStream*) override {}
    // Left to the list, since the text form used by the base would carry only the first item.
    void LoadFromXML(TQxXMLTree* ATree) override { fValue->LoadFromXML(ATree); }
    void SaveToXML(TQxXMLTree* ATree) override { fValue->SaveToXML(ATree); }
    void LoadFromTree(const IPtr<IQxDataTreeNode>& AData) override { fValue->LoadFromTree(AData); }
    void SaveToTree(const IPtr<IQxDataTreeNode>& AData) override { fValue->SaveToTree(AData); }

private:
    void StoreOne(TQxValueType AType, const std::function<void(const IPtr<IQxValue>&)>& ASet) {
        // The item gets its value before it joins the list, so a sorted list files it where it belongs.
        IPtr<IQxValue> item = NewValue(AType);
        ASet(item);
        // The list is emptied and refilled, not exchanged, so whoever obtained it from GetAsList
        // sees the new content.
        fValue->Clear();
        fValue->Add(item);
        Changed();
    }
    IPtr<IQxValueList> fValue;
};

// ValueTypeToStr uses a type as the index into these names and StrToValueType turns an index back
// into a type, so their order must match the numbering of TQxValueType. The array is built once,
// at the first call.
const std::array<String, 8>& ValueTypeNames() {
    static const std::array<String, 8> names = {u"Integer", u"Float",    u"Boolean",    u"String",
                                                u"GUID",    u"TextData", u"BinaryData", u"List"};
    return names;
}

IPtr<IQxValue> NewValue(TQxValueType ADataType) {
    switch (ADataType) {
    case valInteger: return MakeIntf<IQxValue, TQxIntegerValue>();
    case valFloat: return MakeIntf<IQxValue, TQxFloatValue>();
    case valBoolean: return MakeIntf<IQxValue, TQxBooleanValue>();
    // Both text types share one class, which has to be told which of them it is.
    case valString:
    case valTextData: return MakeIntf<IQxValue, TQxStringValue>(ADataType);
    case valGUID: return MakeIntf<IQxValue, TQxGUIDValue>();
    case valBinaryData: return MakeIntf<IQxValue, TQxBinaryValue>();
    case valList: return MakeIntf<IQxValue, TQxListValue>();
    }
    // Reached only for a type that has no case above.
    QX_ASSERT(false);
    return {};
}

// The setter's notice reaches nobody here, because a new value has no listeners yet. The same goes
// for the other functions of this group.
IPtr<IQxValue> NewIntegerValue(Integer AValue) {
    auto v = NewValue(valInteger);
    v->SetAsInteger(AValue);
    return v;
}
IPtr<IQxValue> NewFloatValue(Double AValue) {
    auto v = NewValue(valFloat);
    v->SetAsFloat(AValue);
    return v;
}
IPtr<IQxValue> NewBooleanValue(bool AValue) {
    auto v = NewValue(valBoolean);
    v->SetAsBoolean(AValue);
    return v;
}
IPtr<IQxValue> NewStringValue(const String& AValue) {
    auto v = NewValue(valString);
    v->SetAsString(AValue);
    return v;
}
IPtr<IQxValue> NewGUIDValue(const TGUID& AValue) {
    auto v = NewValue(valGUID);
    v->SetAsGUID(AValue);
    return v;
}
// The new value shares AValue with the caller; pass a clone where the two must stay independent. A
// nil list gives an empty list value.
IPtr<IQxValue> NewListValue(const IPtr<IQxValueList>& AValue) {
    auto v = NewValue(valList);
    v->SetAsList(AValue);
    return v;
}

String ValueTypeToStr(TQxValueType AType) {
    // Keeps the index within the names. A type added behind valList would need this bound raised
    // and a name of its own.
    QX_ASSERT(AType <= valList);
    return ValueTypeNames()[AType];
}

TQxValueType StrToValueType(const String& AText) {
    // SameText ignores case, so "integer" and "INTEGER" both give valInteger. Blanks are not
    // trimmed, and " Integer" matches no name.
    const auto& names = ValueTypeNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], AText)) return static_cast<TQxValueType>(i);
    QX_ASSERT(false);
    return valInteger;
}

// AObj is not counted, so the caller has to make sure that it outlives the use of the reference.
IPtr<IQxWeakRef> NewWeakRef(IInterface* AObj) { return MakeIntf<IQxWeakRef, TQxWeakRef>(AObj); }
