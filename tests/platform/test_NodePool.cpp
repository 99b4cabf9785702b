#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/rtl/NodePool.h"

namespace {

struct TBlock {
    unsigned char* P;
    std::size_t Size;
    unsigned char Mark;
};

void Fill(const TBlock& b) { std::memset(b.P, b.Mark, b.Size); }

// True when the block still holds its own mark in every byte: a block handed out twice, or overlapping
// another, loses it.
bool Intact(const TBlock& b) {
    for (std::size_t i = 0; i < b.Size; ++i)
        if (b.P[i] != b.Mark) return false;
    return true;
}

TBlock Take(std::size_t size, unsigned char mark) {
    TBlock b{static_cast<unsigned char*>(NodePool::Allocate(size)), size, mark};
    Fill(b);
    return b;
}

void Give(const TBlock& b) { NodePool::Release(b.P, b.Size); }

} // namespace

TEST(NodePool, BlocksOfEverySizeAreAlignedAndDisjoint) {
    const NodePool::TStats before = NodePool::Stats();
    // class edges, node-like sizes and sizes past the pooled range
    const std::size_t sizes[] = {1, 8, 15, 16, 17, 32, 48, 100, 176, 200, 208, 255, 256, 511, 512, 513, 4096};
    std::vector<TBlock> blocks;
    unsigned char mark = 1;
    for (std::size_t size : sizes)
        for (int i = 0; i < 300; ++i) {
            blocks.push_back(Take(size, mark));
            mark = static_cast<unsigned char>(mark % 251 + 1);
        }
    for (const TBlock& b : blocks) {
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b.P) % NodePool::Granularity, 0u) << "size " << b.Size;
        ASSERT_TRUE(Intact(b)) << "size " << b.Size;
    }
    std::size_t pooled = 0;
    for (std::size_t size : sizes)
        if (size <= NodePool::MaxBlockSize) pooled += 300;
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse + pooled);
    for (const TBlock& b : blocks) Give(b);
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse);
    NodePool::Release(nullptr, 64); // nothing to give back
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse);
}

TEST(NodePool, ReleasedBlockIsReusedForItsOwnSizeClassOnly) {
    // neighbours keep the chunk alive, so the reuse comes from the free list
    TBlock keep = Take(176, 1);
    TBlock a = Take(176, 2);
    TBlock b = Take(176, 3);
    Give(a);
    TBlock other = Take(48, 4); // another class: must not get the 176-byte block
    EXPECT_NE(other.P, a.P);
    TBlock c = Take(170, 5); // same class (rounded up alike)
    EXPECT_EQ(c.P, a.P);
    EXPECT_TRUE(Intact(keep));
    EXPECT_TRUE(Intact(b));
    EXPECT_TRUE(Intact(other));
    for (const TBlock& x : {keep, b, other, c}) Give(x);
}

TEST(NodePool, ChunksGoBackWhenTheirBlocksAreFreed) {
    const NodePool::TStats before = NodePool::Stats();
    // about 60 MB in node-sized blocks, freed in a shuffled order
    const std::size_t count = 300000;
    std::vector<void*> blocks(count);
    for (void*& p : blocks) p = NodePool::Allocate(200);
    const NodePool::TStats full = NodePool::Stats();
    EXPECT_GE(full.Chunks, count * 208 / NodePool::ChunkSize);
    EXPECT_EQ(full.BlocksInUse, before.BlocksInUse + count);

    std::mt19937 rng(7);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    // one block in a few chunks left: those chunks stay, all others go
    std::vector<void*> kept;
    std::vector<std::uintptr_t> keptChunks;
    for (void* p : blocks) {
        const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t(NodePool::ChunkSize) - 1);
        if (keptChunks.size() < 3 && std::find(keptChunks.begin(), keptChunks.end(), chunk) == keptChunks.end()) {
            keptChunks.push_back(chunk);
            kept.push_back(p);
        } else {
            NodePool::Release(p, 200);
        }
    }
    const NodePool::TStats partial = NodePool::Stats();
    EXPECT_GE(partial.Chunks, 3u);
    EXPECT_LE(partial.Chunks, before.Chunks + 3 + NodePool::MaxReserveChunks);
    for (void* p : kept) NodePool::Release(p, 200);

    const NodePool::TStats after = NodePool::Stats();
    EXPECT_EQ(after.BlocksInUse, before.BlocksInUse);
    EXPECT_LE(after.Chunks, before.Chunks + NodePool::MaxReserveChunks);
    EXPECT_LE(after.ReserveChunks, NodePool::MaxReserveChunks);
    // the rest went back to the system lazily, and a second tree of the same size takes them first
    EXPECT_GT(after.LazyChunks, before.LazyChunks);
    std::vector<TBlock> second;
    for (std::size_t i = 0; i < count; ++i) second.push_back(Take(200, static_cast<unsigned char>(i % 250 + 1)));
    EXPECT_LT(NodePool::Stats().LazyChunks, after.LazyChunks);
    for (const TBlock& b : second) ASSERT_TRUE(Intact(b));
    for (const TBlock& b : second) Give(b);
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse);

    // the pool still serves after giving chunks back
    TBlock again = Take(200, 9);
    EXPECT_TRUE(Intact(again));
    Give(again);
}

TEST(NodePool, ThreadsAllocateAndFreeEachOthersBlocks) {
    const NodePool::TStats before = NodePool::Stats();
    constexpr int threads = 4;
    constexpr int rounds = 30;
    std::mutex handoffLock;
    std::vector<TBlock> handoff; // blocks made by one thread, checked and freed by another
    std::vector<char> failures(threads, 0); // one byte each: no two threads share one

    auto work = [&](int id) {
        std::mt19937 rng(static_cast<unsigned>(id) + 1);
        std::uniform_int_distribution<std::size_t> sizeOf(1, NodePool::MaxBlockSize);
        for (int round = 0; round < rounds; ++round) {
            std::vector<TBlock> mine;
            for (int i = 0; i < 2000; ++i)
                mine.push_back(Take(sizeOf(rng), static_cast<unsigned char>(id * 60 + i % 60 + 1)));
            for (std::size_t i = 0; i < mine.size(); i += 2) {
                if (!Intact(mine[i])) failures[id] = 1;
                Give(mine[i]);
            }
            std::vector<TBlock> theirs;
            {
                std::lock_guard<std::mutex> guard(handoffLock);
                theirs.swap(handoff);
                for (std::size_t i = 1; i < mine.size(); i += 2) handoff.push_back(mine[i]);
            }
            for (const TBlock& b : theirs) {
                if (!Intact(b)) failures[id] = 1;
                Give(b);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work, i);
    for (std::thread& t : pool) t.join();
    for (const TBlock& b : handoff) {
        EXPECT_TRUE(Intact(b));
        Give(b);
    }
    for (int i = 0; i < threads; ++i) EXPECT_FALSE(failures[i]) << "thread " << i;
    const NodePool::TStats after = NodePool::Stats();
    EXPECT_EQ(after.BlocksInUse, before.BlocksInUse);
    EXPECT_LE(after.Chunks, before.Chunks + NodePool::MaxReserveChunks);
}

TEST(NodePool, AllocatorServesSharedRecords) {
    const NodePool::TStats before = NodePool::Stats();
    std::vector<std::shared_ptr<std::uint64_t>> records;
    for (std::uint64_t i = 0; i < 1000; ++i)
        records.push_back(std::allocate_shared<std::uint64_t>(TNodePoolAllocator<std::uint64_t>(), i));
    for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(*records[i], i);
    std::vector<std::shared_ptr<std::uint64_t>> copies(records.begin(), records.end());
    records.clear(); // still held by the copies
    for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(*copies[i], i);
#ifdef QX_NODE_POOL_PLAIN
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse);
#else
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse + 1000);
#endif
    copies.clear();
    EXPECT_EQ(NodePool::Stats().BlocksInUse, before.BlocksInUse);
}
