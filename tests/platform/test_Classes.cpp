#include <gtest/gtest.h>

#include <filesystem>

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

TEST(Components, AssignWithoutSupportRaises) {
    TComponent a, b;
    EXPECT_THROW(a.Assign(&b), EConvertError);
}
