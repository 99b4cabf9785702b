// Persistent objects: a numeric class identifier followed by the object's own data, in the filer's tagged
// value encoding. A process-wide registry turns identifiers back into classes.
#pragma once

#include <vector>

#include "platform/rtl/Filer.h"
#include "platform/rtl/Variants.h"
#include "runtime/iGenericsCollections.h"
#include "system/uQRLMemoryStream.h"

class TQxPersistent;
class TQxReader;
class TQxWriter;

// The class reference of persistent objects: the class record and the virtual constructor Create.
struct TQxPersistentClassRec {
    const TClassInfo* Info;
    TQxPersistent* (*Create)();
    String ClassName() const { return Info->Name; }
    bool InheritsFrom(const TClassInfo& c) const { return Info->InheritsFrom(c); }
};
using TQxPersistentClass = const TQxPersistentClassRec*;

// Declares the class record and the class reference of a persistent class (default-constructible).
// Every persistent class uses it, so that readers and Clone create objects of the exact class.
#define QX_PERSISTENT_CLASS(Name, ParentName)                                                               \
    QX_CLASS(Name, ParentName)                                                                              \
public:                                                                                                     \
    static TQxPersistentClass StaticPersistentClass() {                                                     \
        static const TQxPersistentClassRec rec{&StaticClassInfo(), []() -> TQxPersistent* { return new Name(); }}; \
        return &rec;                                                                                        \
    }                                                                                                       \
    TQxPersistentClass PersistentClass() const override { return StaticPersistentClass(); }                 \
                                                                                                            \
private:

// A set over TQxPersistentStateItem, one bit per element.
enum class TQxPersistentStateItem : uint8_t { Loading };
using TQxPersistentState = uint8_t;
constexpr TQxPersistentState QxStateBit(TQxPersistentStateItem AItem) {
    return static_cast<TQxPersistentState>(1u << static_cast<unsigned>(AItem));
}

class TQxPersistent : public TObject {
    QX_CLASS(TQxPersistent, TObject)
public:
    static TQxPersistentClass StaticPersistentClass();
    virtual TQxPersistentClass PersistentClass() const { return StaticPersistentClass(); }

    TQxPersistent() = default; // Create
    // One freed while a reader lists it leaves the reader's list.
    ~TQxPersistent() override;
    TQxPersistent(const TQxPersistent&) = delete;
    TQxPersistent& operator=(const TQxPersistent&) = delete;

    virtual void Clear() {}
    // The base raises QxError 1752.
    virtual void Assign(TQxPersistent* Source);
    virtual void ReadData(TQxReader* Reader);
    virtual void WriteData(TQxWriter* Writer);
    // After the whole root object has been read; the base clears Loading.
    virtual void Loaded();

    TQxPersistentState State() const { return fState; }
    bool IsLoading() const { return (fState & QxStateBit(TQxPersistentStateItem::Loading)) != 0; }

    // Reads only when at least two bytes remain; otherwise the object stays as it is.
    void LoadFromStream(TStream* AStream);
    void SaveToStream(TStream* AStream);
    void LoadFromBytes(const TBytes& ABytes);
    TBytes SaveToBytes();
    // A byte array variant; an unassigned or non-array variant reads nothing.
    void LoadFromVariant(const Variant& AValue);
    Variant SaveToVariant();

private:
    friend class TQxReader;
    TQxPersistentState fState = 0;
    Integer fLoadedIndex = -1; // its place in the list of the reader that read it, -1 when none lists it
};

// Registry of persistent classes, filled by unit initialisation only.
void RegisterPersistentClass(Integer AClassID, TQxPersistentClass AClass);
// The first class registered under AClassID; QxError 1750 when there is none.
TQxPersistentClass FindPersistentClass(Integer AClassID);
// The identifier of the first entry of exactly AClass; QxError 1750 when there is none.
Integer PersistentClassID(TQxPersistentClass AClass);
Integer PersistentClassID(const TClassInfo& AClass);
// Releases the registry (module unload).
void FinalizeuPersistent();

class TQxWriterDcc : public TWriter {
    QX_CLASS(TQxWriterDcc, TWriter)
public:
    using TWriter::TWriter;
};

class TQxWriter : public TQxWriterDcc {
    QX_CLASS(TQxWriter, TQxWriterDcc)
public:
    using TQxWriterDcc::TQxWriterDcc;
    // The class identifier (looked up before anything is written), then the object's WriteData.
    virtual void WriteObject(TQxPersistent* Obj);
};

class TQxReaderDcc : public TReader {
    QX_CLASS(TQxReaderDcc, TReader)
public:
    using TReader::TReader;
};

class TQxReader : public TQxReaderDcc {
    QX_CLASS(TQxReader, TQxReaderDcc)
public:
    // Nesting deeper than this is refused as a damaged stream rather than exhausting the stack.
    static constexpr Integer MaxObjectDepth = 1000;

    TQxReader(TStream* Stream, Integer BufSize);
    ~TQxReader() override;

    // One object together with everything inside it; Loaded then runs on every object read, in order. When the
    // read is refused, no object that outlives it stays marked as loading, and none is told it was loaded.
    virtual TQxPersistent* ReadRootObject(TQxPersistent* Obj);
    // One object: a new one of the class read when Obj is nil, else Obj, which must be of exactly that class
    // (QxError 1751). An object created here is freed again when its data cannot be read.
    virtual TQxPersistent* ReadObject(TQxPersistent* Obj);

    TStream* GetStream() const { return fStream; }

private:
    friend class TQxPersistent;
    // An object freed while listed here: its place in the list is emptied.
    static void Forget(TQxPersistent* Obj);
    // Ends the list: no object is listed any more; AClearLoading also ends their loading.
    void ReleaseLoaded(bool AClearLoading);

    // Every object read in the current root read, in order; an object freed meanwhile leaves nil in its place.
    std::vector<TQxPersistent*> fLoaded;
    TStream* fStream;
    TQxReader* fOuterReader; // the reader at work on this thread when this one was made
    Integer fDepth = 0;
};

// A memory stream that carries a persistent object in a variant byte array or a file.
class TQxVariantStream : public TQRLMemoryStream {
    QX_CLASS(TQxVariantStream, TQRLMemoryStream)
public:
    TQxVariantStream() = default;

    // The whole stream from position 0 into Stream at its current position.
    void SaveToStream(TStream* Stream) override;
    virtual TQxPersistent* ReadObject(TQxPersistent* Obj);
    virtual void WriteObject(TQxPersistent* Obj);

    void Clear();
    // Appends the whole file (others may read it meanwhile, not write) at the current position.
    void LoadFromFile(const String& FileName);
    // Appends the whole Stream, from its position 0, at the current position.
    void LoadFromStream(TStream* Stream);
    void SaveToFile(const String& FileName);
    // The stream becomes the bytes of a one-dimensional byte array (nothing for other variants), positioned
    // at 0; answers the size. An array of other elements raises EVariantTypeCastError.
    Integer ReadFromVariant(const Variant& Value);
    // The whole stream into Value as a byte array indexed from 0, reusing Value when it is one; an empty
    // stream gives an unassigned Value.
    void WriteToVariant(Variant& Value);
};
