// Streams, persistent objects and components of the run-time library.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Sets.h"
#include "platform/rtl/SysUtils.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using soOrigin = TSeekOrigin;
constexpr TSeekOrigin soBeginning = TSeekOrigin::soBeginning;
constexpr TSeekOrigin soCurrent = TSeekOrigin::soCurrent;
constexpr TSeekOrigin soEnd = TSeekOrigin::soEnd;

// File open modes of TFileStream.
constexpr Word fmCreate = 0xFF00;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

class TStream : public TObject {
    QX_CLASS(TStream, TObject)
public:
    // Reads up to Count bytes; answers how many were read.
    virtual Int64 Read(void* buffer, Int64 count) = 0;
    // Writes up to Count bytes; answers how many were written.
    virtual Int64 Write(const void* buffer, Int64 count) = 0;
    virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

    Int64 Read(TBytes& buffer, Int64 offset, Int64 count);
    Int64 Write(const TBytes& buffer, Int64 offset, Int64 count);
    // Raise EReadError "Stream read error" / EWriteError "Stream write error" when short.
    void ReadBuffer(void* buffer, Int64 count);
    void WriteBuffer(const void* buffer, Int64 count);
    void ReadBuffer(TBytes& buffer, Int64 count);
    void WriteBuffer(const TBytes& buffer, Int64 count);
    void WriteBuffer(const TBytes& buffer) { WriteBuffer(buffer, static_cast<Int64>(buffer.size())); }

    Int64 Position() { return Seek(0, soCurrent); }
    void SetPosition(Int64 pos) { Seek(pos, soBeginning); }
    virtual Int64 Size();
    virtual void SetSize(Int64 newSize);

    // Copies Count bytes from Source's position; Count 0 copies the whole Source from its start.
    Int64 CopyFrom(TStream* source, Int64 count);
};

// Stream over an operating-system file descriptor.
class THandleStream : public TStream {
    QX_CLASS(THandleStream, TStream)
public:
    explicit THandleStream(int handle) : fHandle(handle) {}
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Read;
    using TStream::Write;
    void SetSize(Int64 newSize) override;
    int Handle() const { return fHandle; }

protected:
    int fHandle;
};

// Raises EFCreateError 'Cannot create file "%s". %s' or EFOpenError 'Cannot open file "%s". %s'.
class TFileStream : public THandleStream {
    QX_CLASS(TFileStream, THandleStream)
public:
    TFileStream(const String& fileName, Word mode, Cardinal rights = 0644);
    ~TFileStream() override;
    const String& FileName() const { return fFileName; }

private:
    String fFileName;
};

class TCustomMemoryStream : public TStream {
    QX_CLASS(TCustomMemoryStream, TStream)
public:
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Read;
    using TStream::Write;
    void* Memory() const { return fMemory; }
    void SaveToStream(TStream* stream);
    void SaveToFile(const String& fileName);

protected:
    void SetPointer(void* ptr, Int64 size) {
        fMemory = static_cast<uint8_t*>(ptr);
        fSize = size;
    }
    uint8_t* fMemory = nullptr;
    Int64 fSize = 0;
    Int64 fPosition = 0;

public:
    Int64 Size() override { return fSize; }
};

// Reads memory that stays its owner's (nothing is copied); writing is refused.
class TPointerStream : public TCustomMemoryStream {
    QX_CLASS(TPointerStream, TCustomMemoryStream)
public:
    TPointerStream(const void* ptr, Int64 size) { SetPointer(const_cast<void*>(ptr), size); }
    Int64 Write(const void*, Int64) override { return 0; }
    using TStream::Write;
};

class TMemoryStream : public TCustomMemoryStream {
    QX_CLASS(TMemoryStream, TCustomMemoryStream)
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;
    ~TMemoryStream() override;
    Int64 Write(const void* buffer, Int64 count) override;
    using TStream::Write;
    void SetSize(Int64 newSize) override;
    void Clear();
    void LoadFromStream(TStream* stream);
    void LoadFromFile(const String& fileName);
    Int64 Capacity() const { return fCapacity; }

protected:
    // From cMappedCapacity on the memory is a mapping of its own: it grows by remapping, without copying
    // and without zero-filling the new room; below it comes from the heap.
    static constexpr Int64 cMappedCapacity = Int64(1) << 20;
    virtual void SetCapacity(Int64 newCapacity);
    Int64 fCapacity = 0;

private:
    void FreeMemory();
    bool fMapped = false;
};

// Memory stream whose content is a byte array.
class TBytesStream : public TMemoryStream {
    QX_CLASS(TBytesStream, TMemoryStream)
public:
    explicit TBytesStream(const TBytes& bytes = TBytes());
    // The content (the array may hold spare capacity past Size, as the platform's does not; we trim it).
    TBytes Bytes() const;
};

// Objects that can copy themselves from another object (Assign).
class TFiler;

class TPersistent : public TObject {
    QX_CLASS(TPersistent, TObject)
public:
    virtual void Assign(TPersistent* source);
    // Properties that a component stream carries besides the published ones (TFiler::DefineProperty).
    virtual void DefineProperties(TFiler* /*filer*/) {}

protected:
    virtual void AssignTo(TPersistent* dest);
    // Raises EConvertError "Cannot assign a %s to a %s".
    [[noreturn]] void AssignError(TPersistent* source);
};

enum class TOperation { opInsert, opRemove };
constexpr TOperation opInsert = TOperation::opInsert;
constexpr TOperation opRemove = TOperation::opRemove;

// Alignment of text, shared by fields, controls and business field descriptions.
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning };

using TComponentState = TSet<TComponentStateItem>;
QX_EXCEPTION(EComponentError, Exception)
class TComponent;
class TBasicAction;
using TGetChildProc = std::function<void(TComponent*)>;

// How an action runs on a target (its HandlesTarget, ExecuteTarget and UpdateTarget): the visual library
// installs it with its first action, so that components and data links take part in action execution.
using TActionTargetProc = bool (*)(TBasicAction* action, TObject* target, bool execute);
void SetActionTargetProc(TActionTargetProc proc);
// True when the action handles the target, and then it ran (execute) or refreshed itself on it.
bool ActionOnTarget(TBasicAction* action, TObject* target, bool execute);

// A component owns its child components (freed with it) and tells registered components when it goes.
// It publishes Name (written in a component stream's header, not as a property) and Tag.
class TComponent : public TPersistent {
    QX_CLASS(TComponent, TPersistent)
    QX_PUBLISHED
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return fOwner; }
    const String& Name() const { return fName; }
    virtual void SetName(const String& name);
    Integer ComponentCount() const { return static_cast<Integer>(fComponents.size()); }
    TComponent* Components(Integer index) const;
    TComponent* FindComponent(const String& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();
    // Asks to be told (Notification with opRemove) when Component is destroyed; both ways.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    bool Destroying() const { return fDestroying; }
    NativeInt Tag = 0;

    // Component streams: the children written after this component's properties (none here), the order
    // and the parent of a child read back, and the end of loading.
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    virtual void SetChildOrder(TComponent* child, Integer order);
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual bool HasParent() const { return false; }
    virtual void SetParentComponent(TComponent* value);
    // Called once the stream that holds the component has been read whole; clears csLoading.
    virtual void Loaded();
    // The component's turn at an action: true when the action handled it as its target.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);
    TComponentState ComponentState() const { return fComponentState; }
    void SetComponentState(TComponentStateItem item, bool on) {
        if (on) fComponentState.Include(item);
        else fComponentState.Exclude(item);
    }

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    // Called first by the destructor; derived destructors may call it earlier to stop work.
    void BeginDestroy();

private:
    void AddFreeNotify(TComponent* c);
    void RemoveFreeNotify(TComponent* c);
    TComponent* fOwner = nullptr;
    String fName;
    std::vector<TComponent*> fComponents;
    std::vector<TComponent*> fFreeNotifies;
    bool fDestroying = false;
    TComponentState fComponentState;
};

class TCollection;

// An item of a collection, which owns it: freeing the collection frees its items, and an item that goes
// leaves its collection.
class TCollectionItem : public TPersistent {
    QX_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection = nullptr);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    TCollection* Collection() const { return fCollection; }
    void SetCollection(TCollection* value);
    // The position in the collection; -1 without one.
    Integer Index() const;

private:
    TCollection* fCollection = nullptr;
};

class TCollection : public TPersistent {
    QX_CLASS(TCollection, TPersistent)
public:
    TCollection() = default;
    ~TCollection() override { Clear(); }
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    TCollectionItem* Items(Integer index) const;
    void Delete(Integer index);
    void Clear();

protected:
    // Told after an item left the collection (deleted, or moved to another one); once, with nullptr, after
    // Clear.
    virtual void ItemRemoved(TCollectionItem* item) { (void)item; }
    // Told after an item came in (made in it, or moved from another one), before the one it left is told: an
    // owner that hears for its items' references takes them over here.
    virtual void ItemAdded(TCollectionItem* item) { (void)item; }
    // Puts the item at FromIndex at ToIndex; the items stay in the collection and nobody is told.
    void MoveItemTo(Integer FromIndex, Integer ToIndex);

private:
    friend class TCollectionItem;
    std::vector<TCollectionItem*> fItems;
    bool fClearing = false;
};
