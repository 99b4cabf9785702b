/*
 * Implements parameters whose value is a block of bytes, and parameters that merely refer to a
 * live object or a counted interface. A byte value can be reached as hex, ANSI text, a variant
 * array, a stream, a file or raw memory, and every route ends in the same byte vector. Conversions
 * that can fail part-way, such as those from hex, a variant or a stream, build a local buffer and
 * replace the value as their last step. The reference classes compare and hash by reference and
 * raise an error when asked to move their value as bytes.
 */
#include "persist/uParamsBinary.h"

#include <cstring>

#include "runtime/iQRLEncodings.h"
#include "system/iQRLBuffers.h"
#include "system/iQRLScriptingVariants.h"
#include "system/uError.h"

namespace {

// Used by the reference classes for streaming and raw memory access: an address means nothing
// outside the running process.
[[noreturn]] void RaiseNotSupported() { throw QxError(9, u"Funkcia nie je podporovaná", esFatal); }
// It does not return, so after a failed cast in an Assign method the code below may rely on a
// non-null source.
[[noreturn]] void RaiseAssignError() { throw QxError(1301, u"Chyba v priradení parametra", esFatal); }

// Both text directions of the raw parameter take their encoding from here, so they cannot drift
// apart.
const TEncoding* Ansi() {
    const TEncoding* e = QRLEncoding::AnsiEncoding();
    QX_ASSERT(e != nullptr);
    return e;
}

} // namespace

// ---- raw ----------------------------------------------------------------------------------------------

String TQxRawParameter::GetAsHex() { return QRLBuffer::BinToHex(fValue); }

String TQxRawParameter::GetAsString() { return Ansi()->GetString(fValue); }

Variant TQxRawParameter::GetAsVariant() {
    const Integer n = GetDataSize();
    // With no bytes the bounds are 0 and -1, an array without elements, and the copy is skipped.
    Variant result = VarArrayCreate({0, n - 1}, varByte);
    if (n > 0) {
        std::memcpy(VarArrayLock(result), fValue.data(), fValue.size());
        VarArrayUnlock(result);
    }
    return result;
}

void TQxRawParameter::SetAsHex(const String& Value) {
    TBytes bytes;
    // Decoding goes into a local buffer; if it throws, the old value stays.
    QRLBuffer::HexToBin(Value, bytes);
    fValue = std::move(bytes);
}

void TQxRawParameter::SetAsString(const String& Value) { fValue = Ansi()->GetBytes(Value); }

void TQxRawParameter::SetAsVariant(const Variant& Value) {
    if (!VarIsArray(Value)) {
        fValue.clear();
        return;
    }
    // The array need not start at 0: bounds 1 to 4 give n = 4, and element i is read at low + i.
    const Integer low = VarArrayLowBound(Value, 1);
    const Integer high = VarArrayHighBound(Value, 1);
    const Integer n = high >= low ? high - low + 1 : 0;
    TBytes bytes(static_cast<size_t>(n));
    // The mask removes the array flag, leaving the element type; byte elements can be copied as
    // one block.
    if ((Value.VType() & varTypeMask) == varByte) {
        Variant copy(Value);
        if (n > 0) std::memcpy(bytes.data(), VarArrayLock(copy), bytes.size());
        VarArrayUnlock(copy);
    } else {
        // an array of other elements must hold byte values; a wider value is refused, not cut
        for (Integer i = 0; i < n; ++i) {
            const Integer b = VarArrayGet(Value, {low + i}).AsInteger();
            // For example 256 or -1 raises here, before fValue is touched.
            if (b < 0 || b > 255) throw ERangeError(u"Range check error");
            bytes[static_cast<size_t>(i)] = static_cast<Byte>(b);
        }
    }
    fValue = std::move(bytes);
}

// Shrinking keeps the leading bytes and growing appends zeros. The size must not be negative;
// SetData clamps it before calling.
void TQxRawParameter::SetDataSize(Integer ASize) {
    QX_ASSERT(ASize >= 0);
    fValue.resize(static_cast<size_t>(ASize), 0);
}

void TQxRawParameter::LoadDataFromStream(TStream* AStream) {
    AStream->SetPosition(0);
    const Int64 size = AStream->Size();
    // The limit is the largest Integer, because GetDataSize reports the length in that type.
    if (size > 0x7FFFFFFF) throw EStreamError(u"Stream too large for a parameter value");
    TBytes bytes(static_cast<size_t>(size));
    if (size > 0) AStream->ReadBuffer(bytes.data(), size);
    // Reached only after a complete read, so a failing stream leaves the former value.
    fValue = std::move(bytes);
}

void TQxRawParameter::LoadDataFromFile(const String& AFileName) {
    // Others may read the file meanwhile but not write it, so its size and content stay consistent
    // during the load.
    TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadDataFromStream(&stream);
}

void TQxRawParameter::SaveDataToStream(TStream* AStream) {
    AStream->SetPosition(0);
    if (!fValue.empty()) AStream->WriteBuffer(fValue.data(), static_cast<Int64>(fValue.size()));
    // The size is set after writing: a 4-byte value saved over a 10-byte stream leaves 4 bytes,
    // not 4 new and 6 old ones.
    AStream->SetSize(static_cast<Int64>(fValue.size()));
}

void TQxRawParameter::SaveDataToFile(const String& AFileName) {
    TFileStream stream(AFileName, fmCreate);
    SaveDataToStream(&stream);
}

void TQxRawParameter::ReadDataOnly(TQxReader* Reader) {
    const Integer n = Reader->ReadInteger();
    // Checked before the old value is cleared.
    if (n < 0) TReader::PropValueError();
    fValue.clear();
    // grow as the bytes arrive: a damaged count cannot reserve more than the stream holds
    constexpr Integer cChunk = 65536;
    for (Integer done = 0; done < n;) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes.
        const Integer part = std::min(cChunk, n - done);
        fValue.resize(static_cast<size_t>(done + part));
        Reader->Read(fValue.data() + done, part);
        done += part;
    }
}

void TQxRawParameter::WriteDataOnly(TQxWriter* Writer) {
    // The count must come first, since ReadDataOnly uses it to know how many bytes follow. An
    // empty value is just the count 0.
    Writer->WriteInteger(GetDataSize());
    if (!fValue.empty()) Writer->Write(fValue.data(), static_cast<Int64>(fValue.size()));
}

// Copies the smaller of both sizes; any rest of the caller's buffer is left as it was.
void TQxRawParameter::GetData(void* AData, Integer ASize) {
    const Integer n = std::min(GetDataSize(), ASize);
    if (n > 0) std::memcpy(AData, fValue.data(), static_cast<size_t>(n));
}

void TQxRawParameter::SetData(const void* AData, Integer ASize) {
    // Sizing comes first so that the copy has room. A negative size counts as 0 and empties the
    // value.
    SetDataSize(std::max(ASize, 0));
    if (ASize > 0) std::memcpy(fValue.data(), AData, static_cast<size_t>(ASize));
}

// Except for ckStructure, which the base class decides, AParam must not be null.
bool TQxRawParameter::IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) {
    if (ACompareKind == ckStructure) return TQxParameters::IsSameValue(AParam, ACompareKind);
    const Integer size = GetDataSize();
    if (size != AParam->GetDataSize()) return false;
    TBytes other(static_cast<size_t>(size));
    // The other bytes are fetched through GetData, so AParam may be of another class as long as
    // its size matches.
    AParam->GetData(other.data(), size);
    return other == fValue;
}

void TQxRawParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    if (!fValue.empty()) Hash.Update(fValue.data(), static_cast<Cardinal>(GetDataSize()));
}

// ---- object -------------------------------------------------------------------------------------------

void TQxObjectParameter::Assign(TQxPersistent* Source) {
    if (!Source) {
        ClearData();
        return;
    }
    auto* source = dynamic_cast<TQxObjectParameter*>(Source);
    // The cast also accepts descendants of this class.
    if (!source) RaiseAssignError();
    FValue = source->FValue;
    FKind = source->FKind;
    FName = source->FName;
}

TObject* TQxObjectParameter::GetAsObject() { return QRLScriptingVariants::ToObject(FValue); }

// The text is only the class name, so the object cannot be restored from it.
String TQxObjectParameter::GetAsString() {
    TObject* obj = GetAsObject();
    return obj ? obj->ClassName() : String();
}

void TQxObjectParameter::SetAsObject(TObject* Value) {
    FValue = QRLScriptingVariants::FromObject(Value);
    // Ownership stays with the caller, so the object must outlive its use through this parameter.
    QRLScriptingVariants::Expropriate(FValue);
}

// The compare kind is ignored. A null AParam fails the cast and gives false.
bool TQxObjectParameter::IsSameValue(TQxParameter* AParam, TQxCompareKind) {
    auto* other = dynamic_cast<TQxObjectParameter*>(AParam);
    if (!other) return false;
    try {
        // no object at all and a nil object are the same; otherwise the variant equality decides, which
        // compares two objects by reference and values stored through AsVariant by value
        if (FValue.IsEmpty() || other->FValue.IsEmpty()) return GetAsObject() == other->GetAsObject();
        return VarSameValue(FValue, other->FValue);
    } catch (const Exception&) {
        return false; // an object and a value, or values of kinds that do not compare
    }
}

// GetDataSize reports 8, yet none of these four methods hands out or accepts the reference as
// bytes.
void TQxObjectParameter::ReadDataOnly(TQxReader*) { RaiseNotSupported(); }
void TQxObjectParameter::WriteDataOnly(TQxWriter*) { RaiseNotSupported(); }
void TQxObjectParameter::GetData(void*, Integer) { RaiseNotSupported(); }
void TQxObjectParameter::SetData(const void*, Integer) { RaiseNotSupported(); }

void TQxObjectParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    // Always 64 bits wide, and 0 when there is no object or the conversion throws. The hash
    // depends on an address, so it is meaningful only within one run.
    uint64_t ref = 0;
    try {
        ref = reinterpret_cast<uintptr_t>(GetAsObject());
    } catch (const Exception&) {
        // a value stored through AsVariant that names no object: it adds nothing of its own
    }
    Hash.Update(&ref, 8);
}

// ---- interface ----------------------------------------------------------------------------------------

void TQxInterfaceParameter::Assign(TQxPersistent* Source) {
    if (!Source) {
        ClearData();
        return;
    }
    auto* source = dynamic_cast<TQxInterfaceParameter*>(Source);
    if (!source) RaiseAssignError();
    // The interface pointer is shared, not the object behind it copied; both parameters then hold
    // a counted reference.
    FValue = source->FValue;
    FKind = source->FKind;
    FName = source->FName;
}

bool TQxInterfaceParameter::IsSameValue(TQxParameter* AParam, TQxCompareKind) {
    auto* other = dynamic_cast<TQxInterfaceParameter*>(AParam);
    // Plain pointer identity: two null references are the same, two separate objects with equal
    // content are not.
    return other && FValue.get() == other->FValue.get();
}

void TQxInterfaceParameter::ReadDataOnly(TQxReader*) { RaiseNotSupported(); }
void TQxInterfaceParameter::WriteDataOnly(TQxWriter*) { RaiseNotSupported(); }
void TQxInterfaceParameter::GetData(void*, Integer) { RaiseNotSupported(); }
void TQxInterfaceParameter::SetData(const void*, Integer) { RaiseNotSupported(); }

void TQxInterfaceParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    // A null interface contributes eight zero bytes, so the amount hashed is constant.
    const uint64_t ref = reinterpret_cast<uintptr_t>(FValue.get());
    Hash.Update(&ref, 8);
}
