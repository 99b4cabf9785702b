#include "platform/rtl/NodePool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

namespace NodePool {
namespace {

constexpr std::size_t ClassCount = MaxBlockSize / Granularity;

// A chunk serves one size class. Its header stands at its start; blocks follow. Blocks are handed out
// from the free list first, then from the untouched rest (so pages are touched only when needed).
struct TChunk {
    TChunk* Prev;
    TChunk* Next;
    void* FreeList;
    char* Bump;
    char* End;
    std::size_t Live;
    std::size_t BlockSize;
    bool Listed; // in its class's list of chunks with room
};

constexpr std::size_t HeaderSize = (sizeof(TChunk) + 63) / 64 * 64;

// The pool is held for a few instructions at a time, and as a rule by one thread only: a flag costs less
// than a mutex there, and a waiting thread gives way instead of spinning on.
class TSpinLock {
public:
    void lock() {
        if (fHeld.exchange(true, std::memory_order_acquire)) Wait();
    }
    void unlock() { fHeld.store(false, std::memory_order_release); }

private:
    // apart, so that the way in without a wait stays a leaf
    [[gnu::noinline]] void Wait() {
        do
            while (fHeld.load(std::memory_order_relaxed)) std::this_thread::yield();
        while (fHeld.exchange(true, std::memory_order_acquire));
    }
    std::atomic<bool> fHeld{false};
};

struct TPool {
    constexpr TPool() = default;
    TSpinLock Lock;
    TChunk* WithRoom[ClassCount] = {}; // per class: chunks that can still give a block
    TChunk* Reserve = nullptr;         // empty chunks kept for reuse (linked by Next)
    std::size_t ReserveCount = 0;
    // Lazily freed chunks, listed here: their own pages may be gone (read back as zeros) when reused.
    TChunk* Lazy[MaxLazyChunks] = {};
    std::size_t LazyCount = 0;
    std::size_t Chunks = 0;
    std::size_t BlocksInUse = 0;
};

// Made before any code runs and never destroyed (nothing in it needs destroying): nodes may be freed by
// other objects' static destructors, and a lookup on every block costs no guard.
constinit TPool gPool;

inline TPool& Pool() { return gPool; }

// The first chunks stay in small pages: a small document then costs only the pages it touches.
constexpr std::size_t SmallPageChunks = 4;

TChunk* MapChunk(bool hugePages) {
    // Twice the size, then the unaligned ends are given back.
    const std::size_t span = 2 * ChunkSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + ChunkSize - 1) & ~(std::uintptr_t(ChunkSize) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + ChunkSize;
    if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
    // One fault per chunk instead of one per page, where the system does huge pages on request.
    if (hugePages) madvise(reinterpret_cast<void*>(aligned), ChunkSize, MADV_HUGEPAGE);
    return reinterpret_cast<TChunk*>(aligned);
}

void Unlist(TChunk*& head, TChunk* c) {
    if (c->Prev) c->Prev->Next = c->Next;
    else head = c->Next;
    if (c->Next) c->Next->Prev = c->Prev;
    c->Prev = c->Next = nullptr;
    c->Listed = false;
}

void List(TChunk*& head, TChunk* c) {
    c->Prev = nullptr;
    c->Next = head;
    if (head) head->Prev = c;
    head = c;
    c->Listed = true;
}

TChunk* NewChunk(TPool& pool, std::size_t blockSize) {
    TChunk* c = pool.Reserve;
    if (c) {
        pool.Reserve = c->Next;
        --pool.ReserveCount;
    } else if (pool.LazyCount > 0) {
        c = pool.Lazy[--pool.LazyCount];
        ++pool.Chunks;
    } else {
        c = MapChunk(pool.Chunks >= SmallPageChunks);
        ++pool.Chunks;
    }
    char* base = reinterpret_cast<char*>(c);
    c->Prev = c->Next = nullptr;
    c->FreeList = nullptr;
    c->Bump = base + HeaderSize;
    c->End = base + ChunkSize;
    c->Live = 0;
    c->BlockSize = blockSize;
    c->Listed = false;
    return c;
}

void DropChunk(TPool& pool, TChunk* c) {
    if (pool.ReserveCount < MaxReserveChunks) {
        c->Next = pool.Reserve;
        pool.Reserve = c;
        ++pool.ReserveCount;
        return;
    }
    --pool.Chunks;
    if (pool.LazyCount < MaxLazyChunks && madvise(c, ChunkSize, MADV_FREE) == 0) {
        pool.Lazy[pool.LazyCount++] = c;
        return;
    }
    munmap(c, ChunkSize);
}

bool Full(const TChunk* c) { return !c->FreeList && c->Bump + c->BlockSize > c->End; }

// The rare steps apart, so that a block's way in and out stays short.
[[gnu::noinline]] TChunk* AddChunk(TPool& pool, std::size_t index) {
    TChunk* c = NewChunk(pool, (index + 1) * Granularity);
    List(pool.WithRoom[index], c);
    return c;
}

[[gnu::noinline]] void ChunkEmptied(TPool& pool, std::size_t index, TChunk* c) {
    if (c->Listed) Unlist(pool.WithRoom[index], c);
    DropChunk(pool, c);
}

[[gnu::noinline]] void* LargeAllocate(std::size_t size) { return ::operator new(size); }

[[gnu::noinline]] void LargeRelease(void* p, std::size_t size) noexcept { ::operator delete(p, size); }

// A full chunk got a block back: it can give blocks again.
[[gnu::noinline]] void ChunkHasRoom(TPool& pool, std::size_t index, TChunk* c) { List(pool.WithRoom[index], c); }

} // namespace

void* Allocate(std::size_t size) {
    if (size == 0) size = 1;
    if (size > MaxBlockSize) return LargeAllocate(size);
    const std::size_t index = (size - 1) / Granularity;
    TPool& pool = Pool();
    std::lock_guard<TSpinLock> guard(pool.Lock);
    TChunk* c = pool.WithRoom[index];
    if (!c) c = AddChunk(pool, index);
    void* p;
    if (c->FreeList) {
        p = c->FreeList;
        c->FreeList = *static_cast<void**>(p);
    } else {
        p = c->Bump;
        c->Bump += c->BlockSize;
    }
    ++c->Live;
    ++pool.BlocksInUse;
    if (Full(c)) Unlist(pool.WithRoom[index], c);
    return p;
}

void Release(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > MaxBlockSize) {
        LargeRelease(p, size);
        return;
    }
    const std::size_t index = size ? (size - 1) / Granularity : 0;
    TChunk* c = reinterpret_cast<TChunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t(ChunkSize) - 1));
    TPool& pool = Pool();
    std::lock_guard<TSpinLock> guard(pool.Lock);
    *static_cast<void**>(p) = c->FreeList;
    c->FreeList = p;
    --c->Live;
    --pool.BlocksInUse;
    if (c->Live == 0) {
        ChunkEmptied(pool, index, c);
    } else if (!c->Listed) {
        ChunkHasRoom(pool, index, c);
    }
}

TStats Stats() {
    TPool& pool = Pool();
    std::lock_guard<TSpinLock> guard(pool.Lock);
    TStats s;
    s.Chunks = pool.Chunks;
    s.ReserveChunks = pool.ReserveCount;
    s.LazyChunks = pool.LazyCount;
    s.BlocksInUse = pool.BlocksInUse;
    return s;
}

} // namespace NodePool
