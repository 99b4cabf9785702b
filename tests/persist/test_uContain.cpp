/*
 * Checks buckets, which each hold one tagged value made from a QxArg record, and the collections
 * that own buckets. A value goes in through New or the constructor and comes out through the As
 * methods; a conversion the tag does not allow raises a QxError, whose code and message ErrorCode
 * hands to the test. The bucket tests then cover copying: what a bucket answers once its source
 * has been changed or is gone, and whether its clone agrees. The collection tests follow buckets
 * through adding, moving, sorting and freeing, with hooks that record each event or refuse a
 * removal.
 */
#include <gtest/gtest.h>

#include "persist/uContain.h"
#include "platform/rtl/FormatSettings.h"
#include "system/uError.h"

namespace {

// Turns a raised QxError into its code, and gives 0 when nothing is raised, so expecting 1001 also
// fails on a call that succeeds. An exception of another kind passes through to the test
// framework. The message is written only on an error; otherwise the caller's string keeps its
// earlier text.
Integer ErrorCode(const std::function<void()>& f, String* message = nullptr) {
    try {
        f();
    } catch (const QxError& e) {
        if (message) *message = e.Message();
        return e.ErrorCode();
    }
    return 0;
}

// Adds nothing to its base: it is a concrete class an interface can be cast back to, so that
// RefCount can be read.
class TCounted : public TInterfacedObject {
    QX_CLASS(TCounted, TInterfacedObject)
};

// A bucket class of its own, to see that cloning and New keep the class.
class TKeyBucket : public TQxBucket {
    QX_CLASS(TKeyBucket, TQxBucket)
public:
    using TQxBucket::TQxBucket;
    TQxBucket* Clone() const override { return new TKeyBucket(Data()); }
};

// Keeps the bucket pointers without owning them, so a pointer recorded for a freed bucket must not
// be followed.
struct Listener : TObject {
    void Notified(TQxBucket* b, TQxBucketEventType e) { Events.push_back({b, e}); }
    void Changed(TObject*) { ++Changes; }
    std::vector<std::pair<TQxBucket*, TQxBucketEventType>> Events;
    Integer Changes = 0;
};

} // namespace

TEST(Buckets, ConversionsByTag) {
    // Two values halfway between integers and one with more than four decimals, to show the
    // rounding below.
    const Double half = 2.5, odd = 3.5, fine = 1.23456;
    std::unique_ptr<TQxBucket> t(TQxBucket::New({QxArg::Bool(true)}));
    EXPECT_EQ(t->AsString(), u"true");
    EXPECT_TRUE(t->AsBoolean());
    std::unique_ptr<TQxBucket> i(TQxBucket::New({QxArg::Int(42)}));
    EXPECT_EQ(i->AsString(), u"42");
    // A Currency counts ten-thousandths, so 42 becomes 420000.
    EXPECT_EQ(i->AsCurrency(), 420000);
    EXPECT_EQ(i->AsExtended(), 42);
    String msg;
    EXPECT_EQ(ErrorCode([&] { i->AsPointer(); }, &msg), 1001);
    EXPECT_EQ(msg, u"BucketConvert not possible to have pointers coded as variant integer");
    std::unique_ptr<TQxBucket> c(TQxBucket::New({QxArg::AnsiCh('A')}));
    EXPECT_EQ(c->AsInteger(), 65);
    EXPECT_EQ(c->AsString(), u"A");
    EXPECT_EQ(c->AsVariant().AsInteger(), 65);
    std::unique_ptr<TQxBucket> f1(new TQxBucket(QxArg::Ext(half)));
    std::unique_ptr<TQxBucket> f2(new TQxBucket(QxArg::Ext(odd)));
    std::unique_ptr<TQxBucket> f3(new TQxBucket(QxArg::Ext(fine)));
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The currency is rounded
    // too, not cut: 1.23456 is 12345.6 ten-thousandths and gives 12346.
    EXPECT_EQ(f1->AsInteger(), 2);
    EXPECT_EQ(f2->AsInteger(), 4);
    EXPECT_EQ(f3->AsCurrency(), 12346);
    EXPECT_EQ(f3->AsExtended(), 1.23456); // the float itself
    EXPECT_EQ(f3->AsVariant().AsDouble(), 1.23456);
    const String abc = u"abc";
    std::unique_ptr<TQxBucket> s(new TQxBucket(QxArg::UniStr(abc)));
    EXPECT_EQ(ErrorCode([&] { s->AsInterface(); }, &msg), 1001);
    EXPECT_EQ(msg, u"BucketConvert");
    EXPECT_EQ(ErrorCode([&] { s->AsInteger(); }), 1001);
    const Currency cur = 12345;
    std::unique_ptr<TQxBucket> cu(new TQxBucket(QxArg::Curr(cur)));
    EXPECT_EQ(cu->AsExtended(), 1.2345);
    EXPECT_EQ(cu->AsVariant().VType(), varCurrency);
    const Variant v(7);
    std::unique_ptr<TQxBucket> va(new TQxBucket(QxArg::Var(v)));
    EXPECT_EQ(va->AsInteger(), 7);
    EXPECT_EQ(va->AsCurrency(), 70000);
    std::unique_ptr<TQxBucket> cls(new TQxBucket(QxArg::Cls(&TQxBucket::StaticClassInfo())));
    EXPECT_EQ(cls->AsString(), u"TQxBucket");
    EXPECT_EQ(cls->AsClass(), &TQxBucket::StaticClassInfo());
    std::unique_ptr<TQxBucket> o(new TQxBucket(QxArg::Obj(cls.get())));
    EXPECT_EQ(o->AsObject(), cls.get());
    EXPECT_EQ(o->AsString(), u"TQxBucket");
    std::unique_ptr<TQxBucket> wc(new TQxBucket(QxArg::WideCh(u'č')));
    EXPECT_EQ(wc->AsWideString(), u"č");
    // a wide string gives a COM string variant, a string a string variant
    const String wide = u"wide";
    std::unique_ptr<TQxBucket> ws(new TQxBucket(QxArg::WideStr(wide)));
    std::unique_ptr<TQxBucket> us(new TQxBucket(QxArg::UniStr(wide)));
    EXPECT_EQ(ws->AsVariant().VType(), varOleStr);
    EXPECT_EQ(ws->AsVariant().AsString(), u"wide");
    EXPECT_EQ(us->AsVariant().VType(), varUString);
}

TEST(Buckets, KeepWhatTheyNeedAfterTheCallerIsGone) {
    std::unique_ptr<TQxBucket> shortStr, text, wide, big, intf;
    IPtr<IInterface> held(static_cast<IInterface*>(new TCounted));
    {
        RawByteString caller = "short";
        shortStr.reset(new TQxBucket(QxArg::ShortStr(caller)));
        char buffer[] = "bytes";
        text.reset(new TQxBucket(QxArg::PChar(buffer)));
        String w = u"abc";
        wide.reset(new TQxBucket(QxArg::PWideChar(w.c_str())));
        Int64 value = Int64(1) << 40;
        big.reset(new TQxBucket(QxArg::I64(value)));
        intf.reset(new TQxBucket(QxArg::Intf(held.get())));
        // The sources are overwritten in place at the same length before they go out of scope, so
        // a bucket that had kept only a pointer would show the new content.
        caller.assign(5, 'x');
        buffer[0] = 'X';
        w.assign(3, u'z');
        value = 0;
    }
    EXPECT_EQ(shortStr->AsString(), u"short");
    EXPECT_EQ(text->AsString(), u"bytes");
    EXPECT_EQ(std::string(text->AsPChar()), "bytes");
    EXPECT_EQ(wide->AsString(), u"abc"); // the whole text
    // VInt64 is a pointer; the source is 0 by now, so it must lead to the bucket's own copy. The
    // value needs more than 32 bits.
    EXPECT_EQ(*big->Data().VInt64, Int64(1) << 40);
    EXPECT_EQ(static_cast<TCounted*>(held.get())->RefCount(), 2); // the bucket holds a reference
    EXPECT_EQ(intf->AsInterface(), held);
    intf.reset();
    EXPECT_EQ(static_cast<TCounted*>(held.get())->RefCount(), 1);
}

// A bucket answers the pointer it stands for: nil for a nil text and for an empty string (a counted string
// that holds nothing is nil), its own copy of any other text. Its clone answers the same.
TEST(Buckets, NilAndEmptyTextsAnswerNil) {
    const RawByteString noBytes, bytes = "b";
    const String noText, text = u"t";
    const char empty[] = "";
    // Nil tells whether a nil pointer is expected; HasPChar tells whether AsPChar is asked at all,
    // which it is not for PWideChar and WideStr.
    const struct {
        const char* Name;
        TQxVarRec Arg;
        bool Nil;
        bool HasPChar;
    } cases[] = {
        {"nil byte text", QxArg::PChar(nullptr), true, true},
        {"empty byte text", QxArg::PChar(empty), false, true},
        {"nil wide text", QxArg::PWideChar(nullptr), true, false},
        {"empty wide text", QxArg::PWideChar(u""), false, false},
        {"empty byte string", QxArg::AnsiStr(noBytes), true, true},
        {"byte string", QxArg::AnsiStr(bytes), false, true},
        {"empty wide string", QxArg::WideStr(noText), true, false},
        {"wide string", QxArg::WideStr(text), false, false},
        {"empty string", QxArg::UniStr(noText), true, true},
        {"string", QxArg::UniStr(text), false, true},
        {"nil pointer", QxArg::Ptr(nullptr), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TQxBucket> bucket(new TQxBucket(c.Arg));
        const std::unique_ptr<TQxBucket> clone(bucket->Clone());
        for (const TQxBucket* b : {bucket.get(), clone.get()}) {
            EXPECT_EQ(b->AsPointer() == nullptr, c.Nil);
            if (c.HasPChar) EXPECT_EQ(b->AsPChar() == nullptr, c.Nil);
            // The nil pointer record is left out, as it stands for no text.
            if (c.Nil && c.Arg.VType != TQxVarRec::vtPointer) EXPECT_EQ(b->AsString(), u"");
        }
    }
}

TEST(Collections, OwnershipNotificationsAndOrder) {
    // Declared before the collections, so it outlives them and their hooks never point to a
    // destroyed listener.
    Listener l;
    TQxBasicCollection a, b;
    a.SetOnBucketNotify(TQxContainerNotifyEvent(&l, &Listener::Notified));
    a.OnChange = TNotifyEvent(&l, &Listener::Changed);
    EXPECT_TRUE(a.IsEmpty());
    const String k1 = u"beta", k2 = u"alpha", k3 = u"beta";
    TQxBucket* x = TQxBucket::New<TKeyBucket>({QxArg::UniStr(k1)});
    TQxBucket* y = new TQxBucket(QxArg::UniStr(k2));
    TQxBucket* z = new TQxBucket(QxArg::UniStr(k3));
    EXPECT_EQ(a.Add(x), 0);
    EXPECT_EQ(a.Add(y), 1);
    EXPECT_EQ(a.Add(z), 2);
    EXPECT_EQ(a.Add(z), 2); // not twice
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(x->Owner(), &a);
    // x and z share this key; the one at the lower index is found. Case matters in the comparison.
    EXPECT_EQ(a.ItemByKey(u"beta"), x);
    EXPECT_EQ(a.ItemByKey(u"BETA"), nullptr);
    // freeing a bucket takes it out
    l.Events.clear();
    delete y;
    EXPECT_EQ(a.Count(), 2);
    ASSERT_EQ(l.Events.size(), 1u);
    // Only the kind of event is checked, since the recorded pointer now leads to a freed bucket.
    EXPECT_EQ(l.Events[0].second, beRemove);
    // moving to another collection
    b.Add(z);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(z->Owner(), &b);
    EXPECT_EQ(a.IndexOf(z), -1);
    // sort, clone, import
    const String k4 = u"Ábel";
    b.Add(new TQxBucket(QxArg::UniStr(k4)));
    b.Add(new TQxBucket(QxArg::UniStr(k2)));
    b.Sort();
    EXPECT_EQ(b.First()->Key(), u"Ábel"); // the accent weighs less than the next letter
    EXPECT_EQ(b.Items(1)->Key(), u"alpha");
    EXPECT_EQ(b.Last()->Key(), u"beta");
    std::unique_ptr<TQxCollection> copy(a.Clone());
    EXPECT_EQ(copy->ClassName(), u"TQxBasicCollection");
    EXPECT_EQ(copy->Items(0)->ClassName(), u"TKeyBucket");
    EXPECT_NE(copy->Items(0), x);
    // Importing copies and does not move: a grows from 1 to 4 while b keeps its 3.
    a.ImportContainer(&b);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(b.Count(), 3);
    // clear fires OnChange once per bucket
    l.Changes = 0;
    a.Clear();
    EXPECT_EQ(l.Changes, 4);
    EXPECT_THROW(a.First(), EArgumentOutOfRangeException);
    EXPECT_THROW(TQxBasicCollection::TQxBucketKeyComparer(), Exception);
    TQxContainer& plain = b;
    EXPECT_EQ(plain.IndexOf(b.First()), 0);
    // From Ábel, alpha, beta the exchange gives beta, alpha, Ábel; the move then gives alpha,
    // Ábel, beta, so the last bucket is removed from index 2.
    b.Exchange(0, 2);
    EXPECT_EQ(b.First()->Key(), u"beta");
    b.Move(0, 2);
    EXPECT_EQ(b.Last()->Key(), u"beta");
    EXPECT_EQ(b.Remove(b.Last()), 2);
}

namespace {
// A collection's hook that refuses to let its buckets go.
struct Refuser : TObject {
    void Notified(TQxBucket*, TQxBucketEventType e) {
        if (e == beRemove && Refuse) throw QxError(1, u"kept", esSerious);
    }
    bool Refuse = true;
};
} // namespace

// A move the old collection refuses leaves the bucket where it was, in one list only; a bucket freed while its
// collection's hook raises still goes, and the exception does not leave its destructor.
TEST(Collections, ARefusedMoveLeavesTheBucketWhereItWas) {
    Refuser r;
    TQxBasicCollection a;
    a.SetOnBucketNotify(TQxContainerNotifyEvent(&r, &Refuser::Notified));
    auto* x = new TQxBucket(QxArg::Int(1));
    auto* y = new TQxBucket(QxArg::Int(2));
    a.Add(x);
    a.Add(y);
    {
        // b is destroyed at the end of this block while a lives on, so x must not be left in both
        // lists.
        TQxBasicCollection b;
        const std::pair<const char*, std::function<void()>> moves[] = {
            {"Add", [&] { b.Add(x); }},
            {"Insert", [&] { b.Insert(0, x); }},
        };
        // Both calls use the same x, so the second also relies on the first having changed
        // nothing.
        for (const auto& [what, move] : moves) {
            SCOPED_TRACE(what);
            EXPECT_EQ(ErrorCode(move), 1);
            EXPECT_EQ(x->Owner(), &a);
            EXPECT_EQ(a.IndexOf(x), 0);
            EXPECT_EQ(b.IndexOf(x), -1);
            EXPECT_EQ(b.Count(), 0);
        }
    }
    delete y; // refused by the hook, but a bucket that is freed goes
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a.IndexOf(y), -1);
    // Lets x go when a is destroyed at the end of the test.
    r.Refuse = false;
}
