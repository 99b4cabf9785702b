// Descriptors: persistent definitions kept in one key of the repository each. TQxCustomDescriptor knows
// its key (a root and a path), its open mode, owns its repository and writes its parameter list as named
// values; TQxVersionStreamedDescriptor keeps the whole object, streamed with its version, in the binary
// value "Data" of the key DescriptorKey\ID.
#pragma once

#include <memory>

#include "backend/uRepos.h"
#include "persist/uPersistent.h"

class TQxParameters;
class TQxCustomDescriptor;

// The context of a descriptor that a stream makes: the top application context; a stream read where there is
// none raises (the stream names a class that cannot be made here).
IPtr<IQxApplicationContext> DescriptorStreamContext();

// The class reference of descriptors: the virtual constructor with the application context.
struct TQxDescriptorClassRec {
    const TClassInfo* Info;
    TQxCustomDescriptor* (*Create)(const IPtr<IQxApplicationContext>& AAppContext);
};
using TQxDescriptorClass = const TQxDescriptorClassRec*;

// Declares the class records of a concrete descriptor class (constructible from an application context).
// The persistent-stream registry makes its objects with the top application context.
#define QX_DESCRIPTOR_CLASS(Name, ParentName)                                                              \
    QX_CLASS(Name, ParentName)                                                                             \
public:                                                                                                    \
    static TQxPersistentClass StaticPersistentClass() {                                                    \
        static const TQxPersistentClassRec rec{&StaticClassInfo(),                                         \
                                               []() -> TQxPersistent* { return new Name(DescriptorStreamContext()); }}; \
        return &rec;                                                                                       \
    }                                                                                                      \
    TQxPersistentClass PersistentClass() const override { return StaticPersistentClass(); }                \
    static TQxDescriptorClass StaticDescriptorClass() {                                                    \
        static const TQxDescriptorClassRec rec{                                                            \
            &StaticClassInfo(),                                                                            \
            [](const IPtr<IQxApplicationContext>& c) -> TQxCustomDescriptor* { return new Name(c); }};      \
        return &rec;                                                                                       \
    }                                                                                                      \
    TQxDescriptorClass DescriptorClass() const override { return StaticDescriptorClass(); }               \
                                                                                                           \
private:

QX_EXCEPTION(EDescriptor, Exception)
QX_EXCEPTION(EDescriptorParamIsNil, EDescriptor)
QX_EXCEPTION(EDescriptorUnsuportedDataType, EDescriptor)
QX_EXCEPTION(EDescriptorUnsupportedObjectDataType, EDescriptor)
QX_EXCEPTION(EDescriptorObjectDataTypeIsNil, EDescriptor)

class TQxCustomDescriptor : public TQxPersistent {
    QX_CLASS(TQxCustomDescriptor, TQxPersistent)
public:
    // Create: AAppContext must be given.
    explicit TQxCustomDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxCustomDescriptor() override;

    // The class reference; nil for classes that cannot be made (abstract ones).
    virtual TQxDescriptorClass DescriptorClass() const { return nullptr; }

    bool IsOpen() const { return fIsOpen; }
    // Made on first use (counted as one use of BeginRepository); its root is set to the default root on
    // every call, which makes "\" its current key.
    virtual TQxRepository* Repository();
    virtual bool BeginRepository();
    virtual void EndRepository();
    virtual void BeginUpdate();
    // The outermost one flushes.
    virtual void EndUpdate();
    // Writes the parameter list as named values of the key; a write the storage refuses raises QxError 1806.
    virtual void Flush();
    // Stores the root and the key and opens (DoOpen); failures become QxError 1805 (1711 passes).
    virtual bool OpenParams(TQxTypeOpen ATypeOpen, TQxRootKey ADefaultRoot, const String& ADefaultKey);
    virtual bool SupportsNonNativeClient() { return false; }
    virtual void Close();

    // The language redirect of foreign-language clients, then DoRefresh.
    void Refresh();
    // Adds one parameter per published property to ACrate.
    void ExportProperties(TQxParameters* ACrate);

    TQxParameters* Params() const { return fParams.get(); }
    TQxTypeOpen TypeOpen() const { return fTypeOpen; }
    TQxRootKey DefaultRoot() const { return fDefaultRoot; }
    const String& DefaultKey() const { return fDefaultKey; }
    const IPtr<IQxApplicationContext>& AppContext() const { return fAppContext; }
    Integer UpdateCount() const { return fUpdateCount; }
    Integer RepositoryCount() const { return fRepositoryCount; }

protected:
    virtual bool DoOpen(TQxTypeOpen ATypeOpen);
    virtual bool UseLocalStorage() { return true; }
    virtual void DoRefresh() {}

private:
    std::unique_ptr<TQxRepository> fRepository;
    Integer fUpdateCount = 0;
    Integer fRepositoryCount = 0;
    TQxRootKey fDefaultRoot = ROOT;
    String fDefaultKey;
    std::unique_ptr<TQxParameters> fParams;
    TQxTypeOpen fTypeOpen = toReadOnly;
    bool fIsOpen = false;
    IPtr<IQxApplicationContext> fAppContext;
};

class TQxVersionStreamedDescriptor : public TQxCustomDescriptor {
    QX_CLASS(TQxVersionStreamedDescriptor, TQxCustomDescriptor)
    QX_PUBLISHED
public:
    explicit TQxVersionStreamedDescriptor(const IPtr<IQxApplicationContext>& AAppContext);

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    // Streams the descriptor into "Data"; a write the storage refuses closes it and raises QxError 1806.
    void Flush() override;

    const String& ID() const { return fID; }
    void SetID(const String& AValue) { fID = AValue; }
    // The version this class writes.
    virtual Integer Version() { return 1; }
    Integer ReadVersion() const { return fReadVersion; }
    virtual TQxRootKey GetDescriptorRootKey() { return ROOT; }
    // The parent key of the class's descriptors.
    virtual String DescriptorKey() = 0;

    // Opens DescriptorKey\AID (an empty AID: DescriptorKey\); the ID is forgotten when that fails.
    bool Open(const String& AID, TQxTypeOpen ATypeOpen);
    // Deletes the key DescriptorKey\AID; the instance itself is left as it is.
    bool Delete(const String& AID);

protected:
    void DoRefresh() override;
    // Resets the class's own fields (each class after the inherited one).
    virtual void ClearData() {}
    // The key of AID below DescriptorKey.
    String KeyOf(const String& AID);

private:
    // Loads AData; when that raises, the values held before are put back.
    void LoadAllOrNothing(const Variant& AData);

    Integer fReadVersion = 0;
    String fID;
};
