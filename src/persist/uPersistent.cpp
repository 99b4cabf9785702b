#include "persist/uPersistent.h"

#include <algorithm>
#include <vector>

#include "runtime/iGenericsCollectionsFactory.h"
#include "system/uError.h"

namespace {

struct TQxPersistentClassEntry {
    Integer ClassID;
    TQxPersistentClass Class;
};

// Written during start-up only, read afterwards without a lock.
std::vector<TQxPersistentClassEntry>& Registry() {
    static std::vector<TQxPersistentClassEntry> entries;
    return entries;
}

[[noreturn]] void RaiseNotRegistered() {
    throw QxError(1750, u"Perzistentná trieda nie je registrovaná", esFatal);
}

// The innermost reader at work on this thread; each names the one it works within. An object may be freed
// while it is read (a member whose own data is refused), and the reader listing it must not touch it afterwards.
thread_local TQxReader* tInnermostReader = nullptr;

constexpr Integer kBufSize = 4096;
constexpr Int64 kCopyBufSize = 1024 * 1024;

// The platform's stream copy with a 1 MB buffer: Count 0 copies the whole source from its start.
void CopyStream(TStream* Dest, TStream* Source) {
    Source->SetPosition(0);
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<Int64>(kCopyBufSize, std::max<Int64>(Source->Size(), 1))));
    for (;;) {
        const Int64 n = Source->Read(buf.data(), static_cast<Int64>(buf.size()));
        if (n <= 0) break;
        Dest->WriteBuffer(buf.data(), n);
    }
}

} // namespace

// ---- registry

void RegisterPersistentClass(Integer AClassID, TQxPersistentClass AClass) {
    QX_ASSERT(AClass != nullptr);
    // the same pair again adds nothing: start-up may run again after a finalisation emptied the registry
    for (const auto& e : Registry())
        if (e.ClassID == AClassID && e.Class == AClass) return;
    Registry().push_back({AClassID, AClass});
}

TQxPersistentClass FindPersistentClass(Integer AClassID) {
    for (const auto& e : Registry())
        if (e.ClassID == AClassID) return e.Class;
    RaiseNotRegistered();
}

Integer PersistentClassID(const TClassInfo& AClass) {
    for (const auto& e : Registry())
        if (e.Class->Info == &AClass) return e.ClassID;
    RaiseNotRegistered();
}

Integer PersistentClassID(TQxPersistentClass AClass) {
    if (!AClass) RaiseNotRegistered();
    return PersistentClassID(*AClass->Info);
}

void FinalizeuPersistent() {
    Registry().clear();
    Registry().shrink_to_fit();
}

// ---- TQxPersistent

TQxPersistentClass TQxPersistent::StaticPersistentClass() {
    static const TQxPersistentClassRec rec{&StaticClassInfo(), []() -> TQxPersistent* { return new TQxPersistent(); }};
    return &rec;
}

void TQxPersistent::Assign(TQxPersistent*) {
    throw QxError(1752, u"Priradenie perzistentného objektu nie je implementované", esFatal);
}

TQxPersistent::~TQxPersistent() {
    if (fLoadedIndex >= 0) TQxReader::Forget(this);
}

void TQxPersistent::ReadData(TQxReader*) {}
void TQxPersistent::WriteData(TQxWriter*) {}

void TQxPersistent::Loaded() { fState &= static_cast<TQxPersistentState>(~QxStateBit(TQxPersistentStateItem::Loading)); }

void TQxPersistent::LoadFromStream(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    if (AStream->Position() >= AStream->Size() - 1) return;
    TQxReader reader(AStream, kBufSize);
    reader.ReadRootObject(this);
}

void TQxPersistent::SaveToStream(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    TQxWriter writer(AStream, kBufSize);
    writer.WriteObject(this);
    writer.FlushBuffer(); // a failing flush is reported here, not swallowed by the destructor
}

void TQxPersistent::LoadFromBytes(const TBytes& ABytes) {
    TQRLMemoryStream s(ABytes);
    LoadFromStream(&s);
}

TBytes TQxPersistent::SaveToBytes() {
    TQRLMemoryStream s;
    SaveToStream(&s);
    return s.ToBytes();
}

void TQxPersistent::LoadFromVariant(const Variant& AValue) {
    TQxVariantStream s;
    if (s.ReadFromVariant(AValue) > 0) s.ReadObject(this);
}

Variant TQxPersistent::SaveToVariant() {
    TQxVariantStream s;
    s.WriteObject(this);
    Variant v;
    s.WriteToVariant(v);
    return v;
}

// ---- TQxWriter

void TQxWriter::WriteObject(TQxPersistent* Obj) {
    QX_ASSERT(Obj != nullptr);
    WriteInteger(PersistentClassID(Obj->ClassInfo()));
    Obj->WriteData(this);
}

// ---- TQxReader

TQxReader::TQxReader(TStream* Stream, Integer BufSize)
    : TQxReaderDcc(Stream, BufSize), fStream(Stream), fOuterReader(tInnermostReader) {
    tInnermostReader = this;
}

TQxReader::~TQxReader() {
    ReleaseLoaded(false);
    for (TQxReader** r = &tInnermostReader; *r; r = &(*r)->fOuterReader)
        if (*r == this) {
            *r = fOuterReader;
            break;
        }
}

void TQxReader::Forget(TQxPersistent* Obj) {
    const auto i = static_cast<size_t>(Obj->fLoadedIndex);
    Obj->fLoadedIndex = -1;
    for (TQxReader* r = tInnermostReader; r; r = r->fOuterReader)
        if (i < r->fLoaded.size() && r->fLoaded[i] == Obj) {
            r->fLoaded[i] = nullptr;
            return;
        }
}

void TQxReader::ReleaseLoaded(bool AClearLoading) {
    for (TQxPersistent* o : fLoaded) {
        if (!o) continue;
        o->fLoadedIndex = -1;
        if (AClearLoading) o->fState &= static_cast<TQxPersistentState>(~QxStateBit(TQxPersistentStateItem::Loading));
    }
    fLoaded.clear();
}

TQxPersistent* TQxReader::ReadObject(TQxPersistent* Obj) {
    if (fDepth >= MaxObjectDepth) PropValueError();
    struct TDepth {
        Integer& d;
        explicit TDepth(Integer& v) : d(v) { ++d; }
        ~TDepth() { --d; }
    } depth(fDepth);

    const TQxPersistentClass cls = FindPersistentClass(ReadInteger());
    TQxPersistent* created = nullptr;
    if (!Obj) {
        created = cls->Create();
        Obj = created;
    } else if (&Obj->ClassInfo() != cls->Info) {
        throw QxError(1751, u"Nesprávny dátový stream. Očakávaná trieda: %s, načítaná trieda: %s", esFatal,
                      {Obj->ClassName(), cls->ClassName()});
    }
    try {
        // an object read twice in one root read is listed once
        const auto listed = static_cast<size_t>(Obj->fLoadedIndex);
        if (Obj->fLoadedIndex < 0 || listed >= fLoaded.size() || fLoaded[listed] != Obj) {
            fLoaded.push_back(Obj);
            Obj->fLoadedIndex = static_cast<Integer>(fLoaded.size() - 1);
        }
        Obj->fState |= QxStateBit(TQxPersistentStateItem::Loading);
        Obj->ReadData(this);
    } catch (...) {
        // nobody else holds an object made here, so it must not outlive the failure; freeing it takes it, and
        // whatever it held, out of the list. The root read ends the loading of the objects that stay.
        delete created;
        if (fDepth == 1) ReleaseLoaded(true); // a read of its own, outside a root read, ends here too
        throw;
    }
    return Obj;
}

TQxPersistent* TQxReader::ReadRootObject(TQxPersistent* Obj) {
    ReleaseLoaded(false);
    TQxPersistent* result;
    try {
        result = ReadObject(Obj);
        // a Loaded may free another object read: its place is empty by then
        for (size_t i = 0; i < fLoaded.size(); ++i)
            if (TQxPersistent* o = fLoaded[i]) o->Loaded();
    } catch (...) {
        ReleaseLoaded(true);
        throw;
    }
    ReleaseLoaded(false);
    return result;
}

// ---- TQxVariantStream

void TQxVariantStream::SaveToStream(TStream* Stream) {
    QX_ASSERT(Stream != nullptr);
    CopyStream(Stream, this);
}

TQxPersistent* TQxVariantStream::ReadObject(TQxPersistent* Obj) {
    TQxReader reader(this, kBufSize);
    return reader.ReadRootObject(Obj);
}

void TQxVariantStream::WriteObject(TQxPersistent* Obj) {
    TQxWriter writer(this, kBufSize);
    writer.WriteObject(Obj);
    writer.FlushBuffer();
}

void TQxVariantStream::Clear() { SetSize(Int64(0)); }

void TQxVariantStream::LoadFromFile(const String& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    CopyStream(this, &f);
}

void TQxVariantStream::LoadFromStream(TStream* Stream) {
    QX_ASSERT(Stream != nullptr);
    CopyStream(this, Stream);
}

void TQxVariantStream::SaveToFile(const String& FileName) {
    TFileStream f(FileName, fmCreate);
    CopyStream(&f, this);
}

Integer TQxVariantStream::ReadFromVariant(const Variant& Value) {
    Integer size = 0;
    Variant arr;
    if (VarIsArray(Value)) {
        // only the bytes of a one-dimensional byte array are stream content; copying the records of other
        // arrays as bytes would read past them
        if (VarType(Value) != (varArray | varByte) || VarArrayDimCount(Value) != 1)
            throw EVariantTypeCastError(u"Invalid variant type conversion");
        arr = Value;
        size = VarArrayHighBound(arr, 1) - VarArrayLowBound(arr, 1) + 1;
    }
    SetSize(static_cast<Int64>(size));
    SetPosition(0);
    if (size != 0) {
        const void* p = VarArrayLock(arr);
        try {
            WriteBuffer(p, size);
        } catch (...) {
            VarArrayUnlock(arr);
            throw;
        }
        VarArrayUnlock(arr);
        SetPosition(0);
    }
    return size;
}

void TQxVariantStream::WriteToVariant(Variant& Value) {
    const Int64 size = Seek(0, soEnd);
    SetPosition(0);
    if (size <= 0) {
        Value = Unassigned();
        return;
    }
    QX_ASSERT(size <= INT32_MAX);
    const bool reusable = VarType(Value) == (varArray | varByte) && VarArrayDimCount(Value) == 1 &&
                          VarArrayLowBound(Value, 1) == 0;
    if (reusable)
        VarArrayRedim(Value, static_cast<Integer>(size - 1));
    else
        Value = VarArrayCreate({0, static_cast<Integer>(size - 1)}, varByte);
    void* p = VarArrayLock(Value);
    try {
        ReadBuffer(p, size);
    } catch (...) {
        VarArrayUnlock(Value);
        throw;
    }
    VarArrayUnlock(Value);
    SetPosition(0);
}
