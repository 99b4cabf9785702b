/*
 * Implements streams over file handles and memory, the ownership tree of components, and
 * collections with their items. The general stream operations rest on a stream's own Read, Write
 * and Seek, which may report short counts; ReadBuffer and WriteBuffer turn a short count into an
 * exception. A memory stream keeps its bytes in a heap block or, from cMappedCapacity up, in a
 * page mapping, and SetCapacity moves them between the two. Components are deleted by their owner
 * and hold two-way links that warn the other side of a destruction. Collection items enter and
 * leave their collection's list themselves, so deleting an item is enough to remove it.
 */
#include "platform/rtl/Classes.h"

#include <atomic>

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

String SysErrorText(int err) { return FromUtf8(std::strerror(err)); }

constexpr size_t cLargePage = size_t(2) << 20;

// A fresh zeroed mapping starting at a large-page boundary, with large pages asked for where the system
// offers them on request: a fault per 2 MB instead of one per page.
void* MapLarge(size_t size) {
    // One large page more than asked leaves room to slide the start up to a boundary. size must be
    // a multiple of the system page size, because the tail is unmapped from aligned + size.
    void* raw = mmap(nullptr, size + cLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return MAP_FAILED;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next 2 MB: a start of 0x7F0000100000 becomes 0x7F0000200000, so 1 MB is cut
    // in front and the remaining 1 MB of the surplus behind.
    const uintptr_t aligned = (start + cLargePage - 1) & ~uintptr_t(cLargePage - 1);
    const size_t head = aligned - start;
    if (head > 0) munmap(raw, head);
    if (cLargePage - head > 0) munmap(reinterpret_cast<void*>(aligned + size), cLargePage - head);
    // The result is ignored because this is only advice; if it is refused the mapping still works
    // with ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

// ---- TStream

Int64 TStream::Read(TBytes& buffer, Int64 offset, Int64 count) {
    if (offset < 0 || count < 0 || offset + count > static_cast<Int64>(buffer.size()))
        throw EArgumentOutOfRangeException(u"Argument out of range");
    // An empty range passes the check even at offset buffer.size() and returns 0 without a call to
    // the stream's own Read.
    return count == 0 ? 0 : Read(buffer.data() + offset, count);
}

Int64 TStream::Write(const TBytes& buffer, Int64 offset, Int64 count) {
    if (offset < 0 || count < 0 || offset + count > static_cast<Int64>(buffer.size()))
        throw EArgumentOutOfRangeException(u"Argument out of range");
    return count == 0 ? 0 : Write(buffer.data() + offset, count);
}

void TStream::ReadBuffer(void* buffer, Int64 count) {
    // Bytes that did arrive before the shortfall may already be in the buffer and the position
    // moved on, so a caller that catches this must not assume the stream stands where it was.
    if (count != 0 && Read(buffer, count) != count) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, Int64 count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(u"Stream write error");
}

void TStream::ReadBuffer(TBytes& buffer, Int64 count) {
    // A count larger than the buffer is reported as the same EReadError as a short read, before
    // anything is read.
    if (count < 0 || count > static_cast<Int64>(buffer.size())) throw EReadError(u"Stream read error");
    ReadBuffer(buffer.data(), count);
}

void TStream::WriteBuffer(const TBytes& buffer, Int64 count) {
    if (count < 0 || count > static_cast<Int64>(buffer.size())) throw EWriteError(u"Stream write error");
    WriteBuffer(buffer.data(), count);
}

Int64 TStream::Size() {
    // The size is found by moving the stream's own position to the end and back, so nothing else
    // may use the stream between these seeks.
    const Int64 pos = Seek(0, soCurrent);
    const Int64 size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// Without an implementation of its own a stream ignores a resize silently; THandleStream and
// TMemoryStream supply one.
void TStream::SetSize(Int64) {}

Int64 TStream::CopyFrom(TStream* source, Int64 count) {
    QX_ASSERT(source != nullptr);
    // A count of 0 means the whole source from its beginning; a positive count copies from the
    // source's current position. If the source runs short, ReadBuffer throws after the earlier
    // chunks have been written.
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    const Int64 total = count;
    // The extra byte keeps the buffer non-empty for an empty source. Copying 100000 bytes uses a
    // buffer of 61441 and takes two rounds, 61441 and 38559 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<Int64>(count, 0xF000)) + 1);
    while (count > 0) {
        const Int64 n = std::min<Int64>(count, static_cast<Int64>(buf.size()));
        source->ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        count -= n;
    }
    return total;
}

// ---- THandleStream / TFileStream

Int64 THandleStream::Read(void* buffer, Int64 count) {
    if (count <= 0) return 0;
    Int64 done = 0;
    while (done < count) {
        const ssize_t n = ::read(fHandle, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, so the caller sees only a count smaller
        // than it asked for. A read that merely delivers part of the data goes round again.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

Int64 THandleStream::Write(const void* buffer, Int64 count) {
    if (count <= 0) return 0;
    Int64 done = 0;
    while (done < count) {
        const ssize_t n =
            ::write(fHandle, static_cast<const uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

Int64 THandleStream::Seek(Int64 offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // A failed lseek comes back as -1, not as an exception.
    return static_cast<Int64>(::lseek(fHandle, static_cast<off_t>(offset), whence));
}

void THandleStream::SetSize(Int64 newSize) {
    if (::ftruncate(fHandle, static_cast<off_t>(newSize)) != 0) throw EStreamError(SysErrorText(errno));
    // ftruncate leaves the file offset alone; without this step a write after shrinking would
    // start beyond the new end and leave a gap of zeros.
    if (Position() > newSize) Seek(newSize, soBeginning);
}

static int OpenFile(const String& fileName, Word mode, Cardinal rights) {
    int flags = O_CLOEXEC;
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        // An existing file is emptied. rights matter only when the file is newly made, and the
        // process umask still applies to them.
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // The low two bits choose the access; a value that is neither write nor read-write opens
        // for reading.
        switch (mode & 3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    const int fd = ::open(ToUtf8(fileName).c_str(), flags, static_cast<mode_t>(rights));
    // Linux opens a folder for reading; it has no bytes to read (its size reads as the largest offset), and
    // on the other platform opening one fails: refuse it like a file that cannot be opened.
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself; the TFileStream constructor builds its
        // message from this value.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

TFileStream::TFileStream(const String& fileName, Word mode, Cardinal rights)
    : THandleStream(OpenFile(fileName, mode, rights)), fFileName(fileName) {
    // Throwing here skips the destructor, which is harmless because no descriptor is open.
    if (fHandle < 0) {
        const String reason = SysErrorText(errno);
        if ((mode & 0xFF00) == fmCreate)
            throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + reason);
        throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + reason);
    }
}

TFileStream::~TFileStream() {
    if (fHandle >= 0) ::close(fHandle);
}

// ---- memory streams

Int64 TCustomMemoryStream::Read(void* buffer, Int64 count) {
    if (fPosition < 0 || count <= 0) return 0;
    // Reads stop at the end of the data: with size 10 and position 8, a request for 5 bytes gives
    // 2. A position beyond the end makes the difference negative and yields 0.
    const Int64 n = std::min(fSize - fPosition, count);
    if (n <= 0) return 0;
    std::memcpy(buffer, fMemory + fPosition, static_cast<size_t>(n));
    fPosition += n;
    return n;
}

Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
    // Positions are not clamped. Before the start, Read and Write transfer nothing; beyond the
    // end, Read gives 0 and TMemoryStream::Write fills the gap with zeros.
    switch (origin) {
    case soBeginning: fPosition = offset; break;
    case soCurrent: fPosition += offset; break;
    case soEnd: fPosition = fSize + offset; break;
    }
    return fPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* stream) {
    QX_ASSERT(stream != nullptr);
    // Writes the whole contents whatever the position, which stays put. An empty stream's null
    // fMemory does no harm, as WriteBuffer does nothing for a count of 0.
    stream->WriteBuffer(fMemory, fSize);
}

void TCustomMemoryStream::SaveToFile(const String& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

TMemoryStream::~TMemoryStream() { FreeMemory(); }

void TMemoryStream::FreeMemory() {
    // fMapped tells which allocator owns the block. munmap needs the mapping's full length, which
    // fCapacity holds because SetCapacity rounds mapped sizes before storing them. fSize is not
    // touched; that is left to the caller.
    if (fMapped)
        munmap(fMemory, static_cast<size_t>(fCapacity));
    else
        std::free(fMemory);
    fMemory = nullptr;
    fCapacity = 0;
    fMapped = false;
}

// Changes only the storage, not fSize or fPosition, so a caller that goes below the current size
// must correct both, as Clear does. The block may move, which makes earlier pointers into fMemory
// invalid.
void TMemoryStream::SetCapacity(Int64 newCapacity) {
    if (newCapacity == fCapacity) return;
    if (newCapacity <= 0) {
        FreeMemory();
        return;
    }
    if (newCapacity < cMappedCapacity) {
        if (!fMapped) {
            void* p = std::realloc(fMemory, static_cast<size_t>(newCapacity));
            // A failed realloc leaves the old block allocated and fMemory still points to it, so
            // the stream keeps its contents.
            if (!p) throw EStreamError(u"Out of memory while expanding memory stream");
            fMemory = static_cast<uint8_t*>(p);
            fCapacity = newCapacity;
            return;
        }
        // shrinking below the mapped sizes: back to the heap
        void* p = std::malloc(static_cast<size_t>(newCapacity));
        if (!p) throw EStreamError(u"Out of memory while expanding memory stream");
        std::memcpy(p, fMemory, static_cast<size_t>(std::min(fSize, newCapacity)));
        FreeMemory();
        fMemory = static_cast<uint8_t*>(p);
        fCapacity = newCapacity;
        return;
    }
    // whole large pages: growing in place then never splits one, and the mapping's own size is what is
    // remapped and unmapped later
    const auto large = static_cast<Int64>(cLargePage);
    // Rounds up to whole 2 MB units: 5000000 bytes become 3 units, 6291456. Many small growth
    // requests therefore end at the next line with nothing to do.
    newCapacity = (newCapacity + large - 1) / large * large;
    if (newCapacity == fCapacity) return;
    const auto oldSize = static_cast<size_t>(fCapacity), newSize = static_cast<size_t>(newCapacity);
    void* p = MAP_FAILED;
    if (fMapped) p = mremap(fMemory, oldSize, newSize, 0); // in place: shrinking always succeeds
    if (p == MAP_FAILED) {
        // Reached when heap data moves to its first mapping, or when the address space behind the
        // old mapping is taken and it cannot grow in place. In the second case oldSize is smaller
        // than newSize, so the moved pages fit into the new range and the rest stays zeroed.
        p = MapLarge(newSize);
        if (p == MAP_FAILED) throw EStreamError(u"Out of memory while expanding memory stream");
        if (fMapped) {
            // the pages in use move to the new place's start: their page tables move, the bytes are not copied
            if (mremap(fMemory, oldSize, oldSize, MREMAP_MAYMOVE | MREMAP_FIXED, p) == MAP_FAILED) {
                munmap(p, newSize);
                throw EStreamError(u"Out of memory while expanding memory stream");
            }
        } else {
            // only the bytes in use are worth copying
            if (fMemory) std::memcpy(p, fMemory, static_cast<size_t>(std::min(fSize, newCapacity)));
            std::free(fMemory);
        }
    }
    // The fields change only after the last step that can fail, so an exception above leaves them
    // describing the old block.
    fMemory = static_cast<uint8_t*>(p);
    fCapacity = newCapacity;
    fMapped = true;
}

void TMemoryStream::SetSize(Int64 newSize) {
    if (newSize < 0) newSize = 0;
    const Int64 old = fPosition;
    // Rounds to multiples of 8 KB: a size of 10000 reserves 16384. Shrinking keeps the capacity,
    // so growing again within it needs no allocation.
    if (newSize > fCapacity) SetCapacity((newSize + 0x1FFF) & ~Int64(0x1FFF));
    // The added range may hold stale bytes from before a shrink or unset heap memory, so it is
    // cleared.
    if (newSize > fSize) std::memset(fMemory + fSize, 0, static_cast<size_t>(newSize - fSize));
    fSize = newSize;
    if (old > newSize) fPosition = newSize;
}

Int64 TMemoryStream::Write(const void* buffer, Int64 count) {
    if (fPosition < 0 || count <= 0) return 0;
    const Int64 end = fPosition + count;
    if (end > fSize) {
        // Growing by a quarter plus 64 keeps many small writes from reallocating each time: with
        // capacity 1000 and an end of 1010, the new capacity is 1314.
        if (end > fCapacity) SetCapacity(std::max(end, fCapacity + fCapacity / 4 + 64));
        if (fPosition > fSize) std::memset(fMemory + fSize, 0, static_cast<size_t>(fPosition - fSize));
        fSize = end;
    }
    // buffer must not point into this stream's own memory, since SetCapacity above may have moved
    // or freed that block.
    std::memcpy(fMemory + fPosition, buffer, static_cast<size_t>(count));
    fPosition = end;
    return count;
}

void TMemoryStream::Clear() {
    SetCapacity(0);
    fSize = 0;
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
    QX_ASSERT(stream != nullptr);
    stream->SetPosition(0);
    const Int64 n = stream->Size();
    // Must come before fMemory is passed on, because making room can replace the block. The
    // previous contents are overwritten, not appended to.
    SetSize(n);
    if (n != 0) stream->ReadBuffer(fMemory, n);
    fPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

TBytesStream::TBytesStream(const TBytes& bytes) {
    if (!bytes.empty()) {
        WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        // Writing left the position at the end; back at 0, the first Read delivers the bytes just
        // stored.
        fPosition = 0;
    }
}

TBytes TBytesStream::Bytes() const { return TBytes(fMemory, fMemory + fSize); }

// ---- TPersistent

void TPersistent::Assign(TPersistent* source) {
    // The fallback for a target that does not know the source's type: the source is asked to copy
    // itself into the target. If it cannot either, AssignTo makes the target raise the error, so
    // the message names both classes in the right order.
    if (source) source->AssignTo(this);
    else AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
    const String name = source ? source->ClassName() : String(u"nil");
    throw EConvertError(u"Cannot assign a " + name + u" to a " + ClassName());
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) {
    // The derived part of this object is not built yet when the owner's Notification runs from
    // here, so a handler may rely only on the TComponent part.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // The order matters: mark as destroying, warn linked components, delete the owned ones, and
    // leave the owner last. Derived parts are already gone at this point, so handlers may compare
    // or clear their pointer to this object but not use it as its former class.
    BeginDestroy();
    // tell everybody who asked, each may drop its reference to us
    while (!fFreeNotifies.empty()) {
        TComponent* c = fFreeNotifies.back();
        // The entry is taken out before the call because Notification may change this list.
        // RemoveFreeNotify then drops the link back, or c would later notify an object that no
        // longer exists.
        fFreeNotifies.pop_back();
        c->RemoveFreeNotify(this);
        c->Notification(this, opRemove);
    }
    DestroyComponents();
    if (fOwner) fOwner->RemoveComponent(this);
}

void TComponent::BeginDestroy() {
    fDestroying = true;
    fComponentState.Include(csDestroying);
}

const TPublishedInfo* TComponent::QxPublishedInfo() {
    return QxPublish<TComponent>([](TPublisher<TComponent>& p) {
        p.Property(u"Name", &TComponent::Name, &TComponent::SetName).Stored(false);
        p.Property(u"Tag", &TComponent::Tag, &TComponent::Tag).Default(0);
    });
}

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}

void TComponent::SetChildOrder(TComponent*, Integer) {}

void TComponent::SetParentComponent(TComponent*) {}

// An override has to call this one, or csLoading stays set.
void TComponent::Loaded() { fComponentState.Exclude(csLoading); }

namespace {
std::atomic<TActionTargetProc> gActionTargetProc{nullptr};
} // namespace

void SetActionTargetProc(TActionTargetProc proc) { gActionTargetProc.store(proc); }

bool ActionOnTarget(TBasicAction* action, TObject* target, bool execute) {
    // Loaded once, so the pointer that is tested is the one that is called even if
    // SetActionTargetProc replaces it in between. With no procedure set the answer is false.
    TActionTargetProc proc = gActionTargetProc.load();
    return action && target && proc && proc(action, target, execute);
}

bool TComponent::ExecuteAction(TBasicAction* action) { return ActionOnTarget(action, this, true); }
bool TComponent::UpdateAction(TBasicAction* action) { return ActionOnTarget(action, this, false); }

void TComponent::SetName(const String& name) {
    // a name is an identifier (form files and scripts read it as one): anything else is refused
    if (!name.empty()) {
        // letters of every script count (names such as "tsÚčty" are written), blanks and controls do not
        auto letter = [](Char c) {
            if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
            return c > 0x9F && c != 0xA0 && c != 0x1680 && !(c >= 0x2000 && c <= 0x200B) && c != 0x2028 &&
                   c != 0x2029 && c != 0x202F && c != 0x205F && c != 0x3000 && c != 0xFEFF;
        };
        bool valid = letter(name[0]);
        // Digits count only from the second character: "Edit1" passes, "1Edit" does not.
        for (size_t i = 1; valid && i < name.size(); ++i) valid = letter(name[i]) || (name[i] >= u'0' && name[i] <= u'9');
        if (!valid) throw EComponentError(u"Component name \"" + name + u"\" is not a valid identifier");
    }
    // components are found by name in their owner (form files, scripts): a sibling's name is refused
    if (!name.empty() && fOwner) {
        TComponent* other = fOwner->FindComponent(name);
        // Finding itself is allowed, so a component can change just the letter case of its name,
        // such as "edit1" to "Edit1".
        if (other && other != this) throw EComponentError(u"A component named " + name + u" already exists");
    }
    fName = name;
}

TComponent* TComponent::Components(Integer index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fComponents[static_cast<size_t>(index)];
}

// Searches only directly owned components and returns the first match in list order. Case is
// ignored for a to z alone: "edit1" finds "Edit1", but "é" does not match "É".
TComponent* TComponent::FindComponent(const String& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : fComponents) {
        const String& n = c->Name();
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](Char a, Char b) {
                auto up = [](Char x) { return x >= u'a' && x <= u'z' ? Char(x - 32) : x; };
                return up(a) == up(b);
            }))
            return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    QX_ASSERT(component != nullptr);
    // a component owning itself or one of its owners closes a ring that no destruction ends
    for (const TComponent* o = this; o; o = o->fOwner)
        if (o == component) throw EComponentError(u"A component cannot own itself or its own owner");
    // Leaving the old owner first keeps a component in one owner's list at a time. Inserting it
    // again into the same owner moves it to the end.
    if (component->fOwner) component->fOwner->RemoveComponent(component);
    fComponents.push_back(component);
    component->fOwner = this;
    // Both notices go out after the link is complete, so handlers already see the new owner; the
    // component hears first, then the owner.
    component->Notification(this, opInsert);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(fComponents.begin(), fComponents.end(), component);
    if (it == fComponents.end()) return;
    // Sent while the component is still listed and still has its owner, so a handler can look at
    // both.
    Notification(component, opRemove);
    // Searched again because the handler may have changed the list, which would leave the earlier
    // iterator invalid.
    it = std::find(fComponents.begin(), fComponents.end(), component);
    if (it != fComponents.end()) fComponents.erase(it);
    component->fOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!fComponents.empty()) {
        TComponent* c = fComponents.back();
        fComponents.pop_back();
        // With the owner cleared, the child's destructor skips RemoveComponent, so this object
        // gets no opRemove for it and the list is not edited twice. Deletion runs from the last
        // component to the first.
        c->fOwner = nullptr;
        delete c;
    }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) {
        // forget a component that goes away
        auto it = std::find(fFreeNotifies.begin(), fFreeNotifies.end(), component);
        if (it != fFreeNotifies.end()) fFreeNotifies.erase(it);
    }
}

void TComponent::AddFreeNotify(TComponent* c) {
    // Duplicates are kept out, so one destruction sends one notice to a component however often it
    // asked.
    if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), c) == fFreeNotifies.end()) fFreeNotifies.push_back(c);
}

void TComponent::RemoveFreeNotify(TComponent* c) {
    auto it = std::find(fFreeNotifies.begin(), fFreeNotifies.end(), c);
    if (it != fFreeNotifies.end()) fFreeNotifies.erase(it);
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    // The link is made on both sides: whichever component is destroyed first notifies the other
    // and removes itself from the other's list.
    AddFreeNotify(component);
    component->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    // Requests are not counted, so a single call ends the link even after several FreeNotification
    // calls.
    RemoveFreeNotify(component);
    component->RemoveFreeNotify(this);
}

// ---- TCollection ---------------------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Takes the item out of its collection's list. ItemRemoved then receives an item whose derived
// part is already destroyed.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* value) {
    // Setting the same collection again keeps the item's place and sends no notices.
    if (value == fCollection) return;
    TCollection* old = fCollection;
    if (old) {
        auto& items = old->fItems;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
    fCollection = value;
    // the new owner first: what the old one runs when told may free what the item points at
    if (fCollection) {
        fCollection->fItems.push_back(this);
        fCollection->ItemAdded(this);
    }
    // While Clear runs, the notice for a single item is held back; Clear sends one for the whole
    // list at its end.
    if (old && !old->fClearing) old->ItemRemoved(this);
}

Integer TCollectionItem::Index() const {
    // An item without a collection has index -1; otherwise the list is searched from the front, so
    // the cost grows with the position.
    if (!fCollection) return -1;
    const auto& items = fCollection->fItems;
    return static_cast<Integer>(std::find(items.begin(), items.end(), this) - items.begin());
}

TCollectionItem* TCollection::Items(Integer index) const {
    if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fItems[static_cast<size_t>(index)];
}

// Items checks the index and throws if it is out of range; the item's destructor removes it from
// fItems.
void TCollection::Delete(Integer index) { delete Items(index); }

void TCollection::MoveItemTo(Integer FromIndex, Integer ToIndex) {
    TCollectionItem* item = Items(FromIndex);
    // Checks the target before anything is erased, so a bad index leaves the list unchanged.
    // ToIndex is the final position: moving 0 to 2 in A B C D gives B C A D.
    static_cast<void>(Items(ToIndex));
    fItems.erase(fItems.begin() + FromIndex);
    fItems.insert(fItems.begin() + ToIndex, item);
}

void TCollection::Clear() {
    if (fItems.empty()) return;
    // The loop ends because deleting an item erases it from fItems. The flag must be reset on both
    // ways out, or later removals would go unreported.
    fClearing = true;
    try {
        while (!fItems.empty()) delete fItems.back();
    } catch (...) {
        fClearing = false;
        throw;
    }
    fClearing = false;
    // The null item stands for the whole list having gone; a collection that was already empty
    // sends nothing.
    ItemRemoved(nullptr);
}
