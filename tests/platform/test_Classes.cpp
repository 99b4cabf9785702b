#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/rtl/Classes.h"

namespace {

class TWatcher : public TComponent {
    QX_CLASS(TWatcher, TComponent)
public:
    using TComponent::TComponent;
    TComponent* Watched = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == Watched) Watched = nullptr;
    }
};

} // namespace

TEST(Streams, MemoryStreamGrowsReadsAndSeeks) {
    TMemoryStream m;
    const char text[] = "hello";
    m.WriteBuffer(text, 5);
    m.SetPosition(8); // writing past the end fills the gap with zeros
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 9);
    m.SetPosition(0);
    char buf[9];
    m.ReadBuffer(buf, 9);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(buf[5], 0);
    EXPECT_EQ(buf[8], '!');
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
    m.SetSize(2);
    EXPECT_EQ(m.Position(), 2);
}

TEST(Streams, MemoryStreamKeepsItsBytesWhileGrowingAndShrinkingThroughLargeSizes) {
    // each step is checked against a plain byte array: large sizes live in mappings of their own that
    // grow in place or move, small ones on the heap, and the bytes must not notice
    enum TOp { opWrite, opSetSize, opSeek, opClear };
    struct Step {
        TOp op;
        Int64 value; // bytes to write, new size, new position
    } steps[] = {
        {opWrite, 1000},
        {opWrite, (1 << 20) + 5},   // from the heap into a mapping
        {opWrite, 3 << 20},         // grows across large-page borders
        {opSeek, (9 << 20) + 17},   // a gap past the end reads as zeros
        {opWrite, 4096},
        {opSetSize, 700 << 10},     // back to the heap
        {opSetSize, 5 << 20},       // into a mapping again by a size alone: zeros
        {opSeek, 100},
        {opWrite, 6 << 20},         // overwrites and extends
        {opSetSize, (2 << 20) + 1}, // shrinks within the mappings
        {opClear, 0},
        {opWrite, 3 << 20},
    };
    TMemoryStream m;
    std::vector<uint8_t> model;
    Int64 position = 0;
    uint8_t next = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.op << " " << s.value);
        switch (s.op) {
        case opWrite: {
            std::vector<uint8_t> data(static_cast<size_t>(s.value));
            for (auto& b : data) b = next = static_cast<uint8_t>(next * 7 + 3);
            m.WriteBuffer(data.data(), s.value);
            if (model.size() < static_cast<size_t>(position + s.value)) model.resize(static_cast<size_t>(position + s.value));
            std::copy(data.begin(), data.end(), model.begin() + position);
            position += s.value;
            break;
        }
        case opSetSize:
            m.SetSize(s.value);
            model.resize(static_cast<size_t>(s.value));
            position = std::min(position, s.value);
            break;
        case opSeek:
            m.SetPosition(s.value);
            position = s.value;
            break;
        case opClear:
            m.Clear();
            model.clear();
            position = 0;
            break;
        }
        ASSERT_EQ(m.Size(), static_cast<Int64>(model.size()));
        ASSERT_EQ(m.Position(), position);
        ASSERT_GE(m.Capacity(), m.Size());
        if (!model.empty()) {
            ASSERT_EQ(std::memcmp(m.Memory(), model.data(), model.size()), 0);
        }
    }
    m.SetPosition(0);
    std::vector<uint8_t> back(model.size());
    m.ReadBuffer(back.data(), static_cast<Int64>(back.size()));
    EXPECT_EQ(back, model);
}

TEST(Streams, FileStreamRoundTripAndOpenErrors) {
    const auto dir = std::filesystem::temp_directory_path() / "kb_classes_test";
    std::filesystem::create_directories(dir);
    const String name = FromUtf8((dir / "súbor.bin").string());
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer(TBytes{1, 2, 3});
    }
    TBytesStream b;
    {
        TFileStream f(name, fmOpenRead);
        EXPECT_EQ(f.Size(), 3);
        b.CopyFrom(&f, 0);
    }
    EXPECT_EQ(b.Bytes(), (TBytes{1, 2, 3}));
    try {
        TFileStream f(FromUtf8((dir / "missing" / "x").string()), fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message().rfind(u"Cannot open file \"", 0), 0u);
    }
    std::filesystem::remove_all(dir);
}

TEST(Components, OwnerFreesChildrenAndFreeNotificationClearsReferences) {
    auto* owner = new TComponent();
    auto* child = new TComponent(owner);
    child->SetName(u"Child");
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->FindComponent(u"CHILD"), child);
    TWatcher watcher;
    watcher.Watched = child;
    watcher.FreeNotification(child);
    delete owner; // frees the child, which tells the watcher
    EXPECT_EQ(watcher.Watched, nullptr);
}

// Form files find components by name: two of one owner never share one, whatever the letter case.
TEST(Components, ANameTakenBySiblingIsRefused) {
    TComponent owner;
    auto* first = new TComponent(&owner);
    auto* second = new TComponent(&owner);
    first->SetName(u"Child");
    try {
        second->SetName(u"cHILD");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), u"A component named cHILD already exists");
    }
    EXPECT_EQ(second->Name(), u"");
    EXPECT_EQ(owner.FindComponent(u"child"), first);

    first->SetName(u"CHILD"); // its own name in another case
    EXPECT_EQ(first->Name(), u"CHILD");
    auto* third = new TComponent(&owner);
    third->SetName(u""); // any number of unnamed ones
    second->SetName(u"");
    first->SetName(u"Other"); // the old name is free again
    second->SetName(u"Child");
    EXPECT_EQ(owner.FindComponent(u"child"), second);
    TComponent loose1, loose2; // without an owner nothing is shared
    loose1.SetName(u"Child");
    loose2.SetName(u"Child");
}

TEST(Components, AssignWithoutSupportRaises) {
    TComponent a, b;
    EXPECT_THROW(a.Assign(&b), EConvertError);
}
