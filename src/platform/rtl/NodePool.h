// Memory for the many small objects of document trees: blocks of a few size classes carved from large
// aligned chunks, so that building a tree of millions of nodes costs few page faults and no general
// heap traffic, and freeing it gives the memory back to the system.
#pragma once

#include <cstddef>

namespace NodePool {

// Chunks are this size and aligned to it: a block finds its chunk from its address.
constexpr std::size_t ChunkSize = std::size_t(2) << 20;
// Block sizes are multiples of this (and blocks aligned to it).
constexpr std::size_t Granularity = 16;
// Larger objects go to the general heap.
constexpr std::size_t MaxBlockSize = 512;
// Empty chunks kept for reuse as they are.
constexpr std::size_t MaxReserveChunks = 2;
// Further empty chunks are given back to the system lazily (it takes the pages when it needs memory, and
// until then a chunk can be reused without new page faults); past this many they are unmapped at once.
constexpr std::size_t MaxLazyChunks = 512;

// A block of at least Size bytes, aligned to Granularity; raises std::bad_alloc when out of memory.
void* Allocate(std::size_t size);
// Gives back a block got from Allocate with the same size (nil is ignored).
void Release(void* p, std::size_t size) noexcept;

struct TStats {
    std::size_t Chunks = 0;        // chunks taken from the system, reserve included
    std::size_t ReserveChunks = 0; // empty chunks kept for reuse
    std::size_t LazyChunks = 0;    // empty chunks given back lazily, not counted in Chunks
    std::size_t BlocksInUse = 0;   // pooled blocks allocated and not yet released
};
TStats Stats();

} // namespace NodePool

// The node classes use the pool through these, except under the address sanitizer: there every object
// gets its own heap block, so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define QX_NODE_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_NODE_POOL_PLAIN 1
#endif
#endif

inline void* NodePoolNew(std::size_t size) {
#ifdef QX_NODE_POOL_PLAIN
    return ::operator new(size);
#else
    return NodePool::Allocate(size);
#endif
}

inline void NodePoolDelete(void* p, std::size_t size) noexcept {
#ifdef QX_NODE_POOL_PLAIN
    ::operator delete(p, size);
#else
    NodePool::Release(p, size);
#endif
}

// Class-level allocation from the pool, for a class (and all its descendants) with a virtual destructor:
// the sized delete then gets the size of the object's own class.
#define QX_NODE_POOL_ALLOCATION                                                                               \
    static void* operator new(std::size_t size) { return NodePoolNew(size); }                                \
    static void operator delete(void* p, std::size_t size) noexcept { NodePoolDelete(p, size); }

// For records made per node by the standard library (e.g. std::allocate_shared).
template <class T> struct TNodePoolAllocator {
    using value_type = T;
    TNodePoolAllocator() = default;
    template <class U> TNodePoolAllocator(const TNodePoolAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(NodePoolNew(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { NodePoolDelete(p, n * sizeof(T)); }
    template <class U> bool operator==(const TNodePoolAllocator<U>&) const { return true; }
};
