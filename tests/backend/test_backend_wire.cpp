// The TCP writer and reader over loopback, environments, the command and message model sent to a backend
// server and answered, the operation combinators and the lock-guarded command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "BackendTestSupport.h"
#include "backend/Backend.Op.h"
#include "backend/uHostBackend.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"

using namespace Core::Types;
using backend_test::MemoryWriter;
using backend_test::RoundTrip;
using backend_test::TempDir;

// ---- commands used by the tests (registered like any other) -------------------------------------------

class TTestValueCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestValueCmd, TCmd)
public:
    // The new object is owned by the IPtr before the value is copied, so a copy that throws
    // releases the command. The typed pointer c is kept because fValue cannot be reached through
    // ICmd.
    static IPtr<ICmd> New(const Variant& AValue) {
        auto* c = new TTestValueCmd();
        IPtr<ICmd> r(static_cast<ICmd*>(c));
        c->fValue = AValue;
        return r;
    }
    IPtr<IMsg> Run(const IPtr<IContext>&) override { return TValueMsg::New(fValue); }
    // Serialize and Deserialize have to name the same values in the same order: the reader checks
    // the kind of value it is asked for and refuses a mismatch. The class name is not written
    // here; it stands before these values in the frame.
    void Serialize(const IPtr<IQxTCPWriter>& W) override { W->WriteOleVariant(fValue); }
    void Deserialize(const IPtr<IQxTCPReader>& R) override { fValue = R->ReadOleVariant(); }

private:
    Variant fValue;
};

// Answers the value of a name in its context's environment.
class TTestEnvCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestEnvCmd, TCmd)
public:
    static IPtr<ICmd> New(const String& AName) {
        auto* c = new TTestEnvCmd();
        IPtr<ICmd> r(static_cast<ICmd*>(c));
        c->fName = AName;
        return r;
    }
    // A name the environment does not hold gives an empty variant, not a failure. The answer is
    // then still a value message, and a test tells the miss by IsEmpty on its value.
    IPtr<IMsg> Run(const IPtr<IContext>& C) override { return TValueMsg::New(C->GetEnv()->Apply(fName)); }
    void Serialize(const IPtr<IQxTCPWriter>& W) override { W->WriteString(fName); }
    void Deserialize(const IPtr<IQxTCPReader>& R) override { fName = R->ReadString(); }

private:
    String fName;
};

class TTestCachedCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestCachedCmd, TCmd)
public:
    // Answers a key instead of a value. As the parent of a nested command this ends the request at
    // the parent, and the key K1 is what the client gets to see.
    IPtr<IMsg> Run(const IPtr<IContext>&) override { return TCachedMsg::New(u"K1"); }
};

class TTestFailCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestFailCmd, TCmd)
public:
    // The exception reaches the client as ETCPRemoteError with this text. As the child of a nested
    // command it also shows that the child was not run, since running it would turn the whole
    // answer into a failure.
    IPtr<IMsg> Run(const IPtr<IContext>&) override { throw TError(u"Príkaz zlyhal"); }
};

class TTestNilCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestNilCmd, TCmd)
public:
    // Breaks the rule that a command answers a message. The server reports this as a failure that
    // names the class.
    IPtr<IMsg> Run(const IPtr<IContext>&) override { return nullptr; }
};

// Answers the user name and process of the lock entry it runs under.
class TTestLockInfoCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestLockInfoCmd, TCmd)
public:
    // Static, because the command the server runs is an object read from the wire and not the one
    // the test created. Atomic, because it is raised on a server thread and read on the test's
    // thread.
    static std::atomic<int> Runs;
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override {
        ++Runs;
        // the session's table, as the lock-guarded command uses it
        auto table = Supports<IQxServerLockTableProvider>(AContext->GetSession()->LockServices())->LockTable();
        // LockList and UnlockList are a pair: the list is read between them and must not be used
        // after UnlockList.
        auto list = table->LockList();
        // Stays empty when no entry is named L1, so a run under another identifier, such as GATE,
        // answers an empty text.
        String text;
        for (Integer i = 0; i < list->GetCount(); ++i)
            if (list->GetString(i) == u"L1") {
                auto info = list->GetDataValue(i)->GetLockInfo();
                // Four fields joined by three bars. An entry with empty names and process 0 gives
                // "|||0"; the client description used in the lock test gives
                // "janko|PC-01|jhrasko|4242".
                text = info.UserName + u"|" + info.MachineName + u"|" + info.ZelvorLoginUserName + u"|" +
                       IntToStr(static_cast<Int64>(info.ClientPID));
            }
        table->UnlockList();
        return TValueMsg::New(text);
    }
};
std::atomic<int> TTestLockInfoCmd::Runs{0};

// Waits until the test lets it go, so that a second run can meet its lock.
class TTestGateCmd : public TCmdOf<ICmd> {
    QX_CLASS(TTestGateCmd, TCmd)
public:
    // M guards Entered and Open, and CV announces a change of either one: the command reports that
    // it has entered, the test that the gate is open. They are static so that the test and the
    // command object on the server share them.
    static std::mutex M;
    static std::condition_variable CV;
    static bool Entered, Open;
    IPtr<IMsg> Run(const IPtr<IContext>&) override {
        std::unique_lock<std::mutex> l(M);
        Entered = true;
        CV.notify_all();
        // The wait gives M up, which lets the test see Entered and later set Open. The predicate
        // is checked first, so a run that finds Open already true passes without blocking; until
        // then the server thread running the command stays here.
        CV.wait(l, [] { return Open; });
        return TValueMsg::New(1);
    }
};
std::mutex TTestGateCmd::M;
std::condition_variable TTestGateCmd::CV;
bool TTestGateCmd::Entered = false;
bool TTestGateCmd::Open = false;

namespace {

// Called by each LoopbackBackend and by the registry test, so it runs many times in one process.
// That does no harm, because a name that is already registered keeps its first class.
void RegisterTestCommands() {
    TCmd::Register({CmdClassOf<TTestValueCmd>(), CmdClassOf<TTestEnvCmd>(), CmdClassOf<TTestCachedCmd>(),
                    CmdClassOf<TTestFailCmd>(), CmdClassOf<TTestNilCmd>(), CmdClassOf<TTestLockInfoCmd>(),
                    CmdClassOf<TTestGateCmd>()});
}

const TMaybe<TSessionConnectionItem> NoConnectionInBackendWire = Maybe::Nothing<TSessionConnectionItem>();

// A backend service over a temporary database, served on loopback, and the client that talks to it.
struct LoopbackBackend {
    // Declared first and so destroyed last: the database file's directory outlives the client, the
    // server and the host service.
    TempDir Dir;
    IPtr<TQxHostBackendService> Host;
    std::unique_ptr<TQxBackendServer> Server;
    IPtr<TQxRemoteBackendService> Client;
    LoopbackBackend() {
        RegisterTestCommands();
        Host = IPtr<TQxHostBackendService>(new TQxHostBackendService(Dir.File("backend.db")));
        Server = std::make_unique<TQxBackendServer>(IPtr<IService>(Host.get()));
        // The port is asked from the running server, so the server has to be created before the
        // client.
        Client = IPtr<TQxRemoteBackendService>(new TQxRemoteBackendService(u"127.0.0.1", Server->Port()));
    }
    // The client is let go before the server stops. The host service goes after both, when the
    // members are destroyed, so the server has its service for as long as it runs.
    ~LoopbackBackend() {
        Client = nullptr;
        Server->Stop();
    }
    IPtr<IMsg> Run(const IPtr<ICmd>& C, const TMaybe<TSessionConnectionItem>& Conn = NoConnectionInBackendWire) {
        return Client->Run(C, Conn);
    }
};

// A message that is no value message marks the test as failed and yields an unassigned value. The
// caller's comparison then fails as well, instead of a null pointer being followed.
Variant ValueOf(const IPtr<IMsg>& M) {
    IPtr<IValueMsg> v = Supports<IValueMsg>(M);
    EXPECT_TRUE(v);
    return v ? v->Value() : Unassigned();
}

} // namespace

// ---- writer and reader --------------------------------------------------------------------------------

TEST(TCPWriterReader, EveryValueKindCrossesLoopbackInCallOrder) {
    // One thread can play both sides: the connect completes as soon as the connection is in the
    // listener's queue, before Accept is called.
    TQxTCPListener listener;
    IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", listener.Port());
    IPtr<TQxTCPSocket> server = listener.Accept();
    IPtr<IQxTCPWriter> w = NewTCPWriter(client);
    IPtr<IQxTCPReader> r = NewTCPReader(server);

    const TGUID g = CreateGUID();
    // The block holds a zero byte and 0xFF, so it survives only if it is carried by its length and
    // not as text.
    const uint8_t bin[5] = {1, 0, 0xFF, 0x41, 0x4E};
    // The bounds are inclusive: {0, 2} makes three elements, which the three puts below fill.
    Variant bytes = VarArrayCreate({0, 2}, varByte);
    VarArrayPut(bytes, 7, {0});
    VarArrayPut(bytes, 8, {1});
    VarArrayPut(bytes, 9, {2});
    TQxParameters params;
    params.NewFromDataType(dtString, u"MENO")->SetAsString(u"Žltý kôň");
    // One value for each kind of variant the test covers. 1LL << 40 does not fit into 32 bits, so
    // a 64-bit value cut to an integer would show.
    const std::vector<Variant> variants = {Unassigned(), Null(), Variant(true), Variant(-5), Variant(1LL << 40),
                                           Variant(2.5), VarFromCurrency(12345), VarFromDateTime(45000.25),
                                           Variant(u"ďobré ráno"), bytes};

    // The writes from here to EndWrite make up one frame, which Send puts on the wire. The reads
    // below repeat the same order, as a value can be taken only by the read of its own kind.
    w->BeginWrite();
    w->WriteInteger(-7);
    w->WriteString(u"Príliš žluťoučký kůň");
    w->WriteFloat(3.25);
    w->WriteBinary(bin, 5);
    w->WriteBoolean(true);
    w->WriteGuid(g);
    for (const Variant& v : variants) w->WriteOleVariant(v);
    w->WriteInt64(-(1LL << 50));
    w->WriteBytes(TBytes{9, 8, 7});
    w->WriteParameters(&params);
    w->EndWrite();
    w->Send();

    r->BeginRead();
    EXPECT_EQ(r->ReadInteger(), -7);
    EXPECT_EQ(r->ReadString(), u"Príliš žluťoučký kůň");
    EXPECT_EQ(r->ReadFloat(), 3.25);
    uint8_t got[5] = {};
    r->ReadBinary(got, 5);
    EXPECT_EQ(0, std::memcmp(got, bin, 5));
    EXPECT_TRUE(r->ReadBoolean());
    EXPECT_EQ(r->ReadGuid(), g);
    for (const Variant& v : variants) {
        const Variant back = r->ReadOleVariant();
        // The type is compared as well as the value, since a number that came back in a wider type
        // could still compare equal. For the byte array the type is all that is compared.
        EXPECT_EQ(back.VType(), v.VType());
        if (!VarIsArray(v)) {
            EXPECT_TRUE(VarSameValue(back, v)) << ToUtf8(VarToStr(v));
        }
    }
    EXPECT_EQ(r->ReadInt64(), -(1LL << 50));
    EXPECT_EQ(r->ReadBytes(), (TBytes{9, 8, 7}));
    TQxParameters back;
    r->ReadParameters(&back);
    EXPECT_EQ(back.ParamAsString(u"MENO", u""), u"Žltý kôň");
    r->ReadEndTag();
    r->EndRead();
    // Both sides count the same bytes for the one frame that crossed, which holds only if the
    // reader took the whole of it.
    EXPECT_EQ(w->GetBytesSent(), r->GetBytesRecv());
    EXPECT_GT(w->GetBytesSent(), 0);
}

TEST(TCPWriterReader, MalformedValuesAreProtocolErrors) {
    {   // a value of another kind than the reader asks for
        auto w = MemoryWriter();
        w->WriteString(u"x");
        EXPECT_THROW(RoundTrip(w)->ReadInteger(), ETCPProtocolError);
    }
    {   // a binary block of another size
        auto w = MemoryWriter();
        uint8_t b[4] = {};
        w->WriteBinary(b, 4);
        uint8_t out[8];
        EXPECT_THROW(RoundTrip(w)->ReadBinary(out, 8), ETCPProtocolError);
    }
    // hand-made payloads: a text claiming two billion units, a truncated integer, a Boolean 2, an unknown variant
    const std::vector<TBytes> bad = {{2, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, {1, 1, 2}, {5, 2}, {8, 0xEE, 0x0E}};
    // The claimed length is 0x7FFFFFFF units while two bytes follow, so the reader has to hold the
    // claim against what the payload contains before using it.
    EXPECT_THROW(NewTCPMemoryReader(bad[0])->ReadString(), ETCPProtocolError);
    EXPECT_THROW(NewTCPMemoryReader(bad[1])->ReadInteger(), ETCPProtocolError);
    EXPECT_THROW(NewTCPMemoryReader(bad[2])->ReadBoolean(), ETCPProtocolError);
    EXPECT_THROW(NewTCPMemoryReader(bad[3])->ReadOleVariant(), ETCPProtocolError);
    // a failure reported by the peer surfaces at the next read
    auto w = MemoryWriter();
    // The exception goes into the frame in place of a value. Whatever kind the peer reads next, it
    // gets ETCPRemoteError, whose message carries both the class name and the text of the
    // original.
    w->HandleException(TError(u"Chyba servera"));
    try {
        RoundTrip(w)->ReadInteger();
        FAIL();
    } catch (const ETCPRemoteError& E) {
        EXPECT_NE(E.Message().find(u"Chyba servera"), String::npos);
        EXPECT_NE(E.Message().find(u"TError"), String::npos);
    }
}

// Each write appends one value and each read answers one: a refused write leaves nothing of its value
// behind, and a refused read takes nothing, so that the next call still meets the value it was meant for.
TEST(TCPWriterReader, ARefusedWriteAppendsNothingAndARefusedReadTakesNothing) {
    // One byte above the largest frame, the smallest size that the limit alone must refuse.
    const TBytes tooLarge(static_cast<size_t>(CMaxTCPFrameSize) + 1);
    // Each entry names a write that has to throw. The lambdas hold tooLarge by reference, so it
    // must live as long as this table.
    const std::vector<std::pair<const char*, std::function<void(IQxTCPWriter&)>>> refusedWrites = {
        {"a variant array of integers", [](IQxTCPWriter& w) { w.WriteOleVariant(VarArrayCreate({0, 1}, varInteger)); }},
        {"a binary block larger than a frame", [&](IQxTCPWriter& w) { w.WriteBinary(tooLarge.data(), Integer(tooLarge.size())); }},
        {"bytes larger than a frame", [&](IQxTCPWriter& w) { w.WriteBytes(tooLarge); }},
    };
    for (const auto& [what, write] : refusedWrites) {
        SCOPED_TRACE(what);
        auto w = MemoryWriter();
        w->WriteString(u"pred");
        // The payload after one good write is the state a refused write has to restore. Comparing
        // whole payloads also catches a kind tag or a length left behind without its value.
        const TBytes before = TCPWriterPayload(w);
        // Any exception will do: what matters here is the state after the refusal, and the three
        // refusals need not share a type.
        EXPECT_ANY_THROW(write(*w));
        EXPECT_EQ(TCPWriterPayload(w), before);
        // Written behind the refused value. Had that left a stray byte, the reader would meet it
        // after "pred" instead of 42.
        w->WriteInteger(42);
        auto r = RoundTrip(w);
        EXPECT_NO_THROW({
            EXPECT_EQ(r->ReadString(), u"pred");
            EXPECT_EQ(r->ReadInteger(), 42);
        });
    }

    // a binary block of another size than asked for is still there for the read of its own size
    {
        auto w = MemoryWriter();
        const uint8_t block[4] = {1, 2, 3, 4};
        w->WriteBinary(block, 4);
        w->WriteInteger(42);
        auto r = RoundTrip(w);
        uint8_t got[8] = {};
        // Asks for 8 bytes where 4 are stored. To refuse this the reader has already looked at the
        // value's head, and it must step back in front of it, or the read of 4 bytes below would
        // start in the middle of the value.
        EXPECT_THROW(r->ReadBinary(got, 8), ETCPProtocolError);
        EXPECT_NO_THROW({
            r->ReadBinary(got, 4);
            EXPECT_EQ(0, std::memcmp(got, block, 4));
            EXPECT_EQ(r->ReadInteger(), 42);
        });
    }
    // values the reader refuses part-way: each leaves the frame as it was, and asked again, refuses the same way
    struct Case {
        const char* What;
        TBytes Payload;
        // The read that has to be refused. It throws its result away, as the exception and the
        // reader's position are what the test looks at.
        std::function<void(IQxTCPReader&)> Read;
    } cases[] = {
        {"a truncated integer", {1, 1, 2}, [](IQxTCPReader& r) { r.ReadInteger(); }},
        {"a Boolean 2", {5, 2}, [](IQxTCPReader& r) { r.ReadBoolean(); }},
        {"an unknown variant", {8, 0xEE, 0x0E}, [](IQxTCPReader& r) { r.ReadOleVariant(); }},
        {"a text longer than its frame", {2, 9, 0, 0, 0, 'a', 0}, [](IQxTCPReader& r) { r.ReadString(); }},
        {"a truncated GUID", {7, 1, 2, 3, 4, 5, 6}, [](IQxTCPReader& r) { r.ReadGuid(); }},
        {"bytes longer than their frame", {10, 5, 0, 0, 0, 1}, [](IQxTCPReader& r) { r.ReadBytes(); }},
        {"a parameter list of no list", {6, 3, 0, 0, 0, 1, 2, 3}, [](IQxTCPReader& r) {
             // The parameters are a local of the lambda, so the second attempt starts with a fresh
             // list and not with one the first attempt may have touched.
             TQxParameters p;
             r.ReadParameters(&p);
         }},
        {"a failure without its message", {12, 1, 0, 0, 0, 'E', 0}, [](IQxTCPReader& r) { r.ReadInteger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The reader gets the raw bytes directly, since a writer could not produce these broken
        // values.
        IPtr<IQxTCPReader> r = NewTCPMemoryReader(c.Payload);
        IPtr<IQxTCPFrameInfo> frame = Supports<IQxTCPFrameInfo>(r);
        ASSERT_TRUE(frame);
        // An empty text means that the read did not throw. That is why first is checked for
        // content below: two reads that both succeeded would otherwise compare equal.
        String first, second;
        try {
            c.Read(*r);
        } catch (const Exception& E) {
            first = E.ClassName() + u": " + E.Message();
        }
        // Nothing may be taken, not even the tag that was examined. The truncated integer, for
        // example, has a payload of 3 bytes, and 3 must still be left after the refusal.
        EXPECT_EQ(frame->BytesLeft(), Int64(c.Payload.size()));
        try {
            c.Read(*r);
        } catch (const Exception& E) {
            second = E.ClassName() + u": " + E.Message();
        }
        EXPECT_FALSE(first.empty());
        // Class name and message must both repeat. This also covers a failure sent by the peer: a
        // refused attempt to read it must not use it up.
        EXPECT_EQ(second, first);
    }
}

TEST(TCPWriterReader, LostConnectionAndOversizedFrame) {
    TQxTCPListener listener;
    {
        IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", listener.Port());
        IPtr<TQxTCPSocket> server = listener.Accept();
        // Only the length is sent and no body follows. BeginRead has to refuse on the length
        // alone; if it went on to the body, it would wait for bytes that do not come.
        const uint32_t huge = CMaxTCPFrameSize + 1;
        client->SendAll(&huge, 4);
        EXPECT_THROW(NewTCPReader(server)->BeginRead(), ETCPProtocolError);
    }
    IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", listener.Port());
    IPtr<TQxTCPSocket> server = listener.Accept();
    // Dropping the last reference closes the socket, and the peer sees the end of the stream where
    // it expects a frame.
    client = nullptr; // closed
    EXPECT_THROW(NewTCPReader(server)->BeginRead(), ETCPDisconnected);
    IPtr<IQxTCPWriter> w = NewTCPWriter(server);
    // One mebibyte per send, up to 64 times. The first sends to a closed peer can still succeed,
    // because the kernel takes the bytes before it learns of the loss, so a single small write
    // would prove nothing.
    TBytes big(1 << 20, 1);
    EXPECT_THROW(
        for (int i = 0; i < 64; ++i) {
            w->BeginWrite();
            w->WriteBytes(big);
            w->Send();
        },
        ETCPDisconnected);
    // Needs a port where nobody listens. Port 1 is taken for that, and 2 in the case that the
    // test's own listener happens to have port 1.
    EXPECT_THROW(TQxTCPSocket::Connect(u"127.0.0.1", listener.Port() == 1 ? 2 : 1), ETCPDisconnected);
}

// A stop closes the listener from another thread while its accept thread waits, and the freed descriptor
// number is taken at once by another listener. The accept thread must leave, and must not take (or wait on)
// a connection of the listener that came after.
TEST(TCPWriterReader, ClosingAListenerFromAnotherThreadLeavesItsDescriptorToNoOneElse) {
    // The outcome depends on where in its waiting the accept thread is when the close comes, so
    // one round says little and the race is tried many times.
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto listener = std::make_unique<TQxTCPListener>();
        // Both flags are set by the accept thread and read here. Nobody connects to the first
        // listener, so a connection that sets took must have been made to the one that came after
        // it.
        std::atomic<bool> left{false};
        std::atomic<bool> took{false};
        std::thread acceptor([&] {
            try {
                // Accept(-1) waits without a limit, and the loop ends only by the ETCPDisconnected
                // that the close of the listener brings.
                for (;;)
                    if (listener->Accept(-1)) took = true;
            } catch (const ETCPDisconnected&) {
            }
            left = true;
        });
        // the stop comes at a different moment of the waiting in each round
        for (int i = 0; i < round % 7; ++i) std::this_thread::yield();
        // The next listener is opened right after this, because the system gives out the lowest
        // free descriptor number, most likely the one just released. Work put in between would
        // weaken the test.
        listener->Close();
        TQxTCPListener next;
        IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", next.Port());
        // The limit of ten seconds turns a connection taken by the wrong thread into a failed
        // check instead of a hanging test.
        EXPECT_TRUE(next.Accept(10000)) << "the connection went to the closed listener's thread";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!left && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_TRUE(left) << "the accept thread is still in the listener after its close";
        // frees a thread that went on waiting on a descriptor it took over
        client = nullptr;
        // Has to come before the join: a thread that went over to this listener's descriptor would
        // otherwise wait on, and the join with it.
        next.Close();
        acceptor.join();
        EXPECT_FALSE(took);
        // A failed round may have spent its full ten-second waits, so the remaining rounds are not
        // run.
        if (HasFailure()) break;
    }
}

// ---- environments -------------------------------------------------------------------------------------

TEST(BackendEnvironment, LookupRules) {
    EXPECT_TRUE(New::Empty()->Apply(u"").IsEmpty());
    // Extend asks its first environment and turns to the second only when the first gives an empty
    // variant. Null is not empty, so the 2 behind it stays hidden.
    auto nullA = New::Extend(New::Value(u"A", Null()), New::Value(u"A", 2));
    EXPECT_TRUE(nullA->Apply(u"A").IsNull()); // a null is a value: no fall-through
    auto ext = New::Extend(New::Value(u"A", 1), New::Value(u"A", 2));
    EXPECT_EQ(ext->Apply(u"A").AsInteger(), 1);
    EXPECT_TRUE(ext->Apply(u"B").IsEmpty());
    // Nested answers names of the form prefix, dot, rest, and passes the rest to the inner
    // environment: "P.Keys" becomes "Keys". Both parts are compared with case, and neither the
    // bare prefix nor the bare rest is found.
    auto nested = New::Nested(u"P", New::Value(u"Keys", u"k"));
    EXPECT_EQ(nested->Apply(u"P.Keys").AsString(), u"k");
    for (const char16_t* name : {u"p.Keys", u"Keys", u"PP.Keys", u"P.keys", u"P"})
        EXPECT_TRUE(nested->Apply(name).IsEmpty()) << ToUtf8(name);
    // The rest after the dot may be empty: "P." asks the inner environment for the name "", which
    // holds 3.
    EXPECT_EQ(New::Nested(u"P", New::Value(u"", 3))->Apply(u"P.").AsInteger(), 3);
    // The prefix has to match as a whole: "P" is the beginning of "PQ" but does not select it.
    EXPECT_TRUE(New::Nested(u"PQ", New::Value(u"x", 3))->Apply(u"P.x").IsEmpty());
    // Each level takes off one part: "A.B.C" becomes "B.C", then "C", which holds 4.
    auto chain = New::Nested(u"A", New::Nested(u"B", New::Value(u"C", 4)));
    EXPECT_EQ(chain->Apply(u"A.B.C").AsInteger(), 4);
}

// ---- registry and wire --------------------------------------------------------------------------------

TEST(CommandRegistry, FirstRegistrationWinsAndNamesIgnoreCase) {
    RegisterTestCommands();
    // Tries to put another class under a name that differs from TBatchCmd in case alone. Had it
    // replaced the first one, FindClass would give the lower-case name and the batch below would
    // be read as a TEmptyCmd. The registry is shared by the whole process, so a replacement would
    // also reach the other tests.
    TCmd::Register({TCmdClass{u"tbatchcmd", []() -> TCmd* { return new TEmptyCmd(); }}});
    EXPECT_EQ(String(TCmd::FindClass(u"TBATCHCMD")->Name), u"TBatchCmd");

    // the batch command's name written in lower case still finds the class
    auto w = MemoryWriter();
    w->WriteString(u"tbatchcmd");
    w->WriteInteger(0);
    IPtr<ICmd> c = TCmd::DeserializeFrom(RoundTrip(w));
    EXPECT_TRUE(Supports<IBatchCmd>(c));

    auto unknown = MemoryWriter();
    unknown->WriteString(u"TNoSuchCmd");
    try {
        TCmd::DeserializeFrom(RoundTrip(unknown));
        FAIL();
    } catch (const ETCPProtocolError& E) {
        // rfind with position 0 finding a match at 0 tests that the message begins with the text;
        // what follows it is left open.
        EXPECT_EQ(E.Message().rfind(u"Backend class name TNoSuchCmd not registered.", 0), 0u);
    }
    auto unknownMsg = MemoryWriter();
    unknownMsg->WriteString(u"TNoSuchMsg");
    try {
        TMsg::DeserializeFrom(RoundTrip(unknownMsg));
        FAIL();
    } catch (const ETCPProtocolError& E) {
        EXPECT_EQ(E.Message().rfind(u"\"TNoSuchMsg\" not register on backend messages.", 0), 0u);
    }
    // nesting far beyond any real request is refused instead of exhausting the stack
    auto deep = MemoryWriter();
    // Each round opens a batch of one item, and that item is the next batch, so a reader that
    // calls itself for each item would go 100,000 levels deep.
    for (int i = 0; i < 100000; ++i) {
        deep->WriteString(u"TBatchCmd");
        deep->WriteInteger(1);
    }
    deep->WriteString(u"TEmptyCmd");
    EXPECT_THROW(TCmd::DeserializeFrom(RoundTrip(deep)), ETCPProtocolError);
    auto deepMsg = MemoryWriter();
    for (int i = 0; i < 100000; ++i) deepMsg->WriteString(u"TNestedMsg");
    EXPECT_THROW(TMsg::DeserializeFrom(RoundTrip(deepMsg)), ETCPProtocolError);
    // The counterpart of the deep request: 100 levels must still be read, so the limit on nesting
    // has to lie above that.
    auto fine = MemoryWriter();
    for (int i = 0; i < 100; ++i) {
        fine->WriteString(u"TBatchCmd");
        fine->WriteInteger(1);
    }
    fine->WriteString(u"TEmptyCmd");
    EXPECT_TRUE(Supports<IBatchCmd>(TCmd::DeserializeFrom(RoundTrip(fine))));
    // a negative batch count is refused before anything is read
    auto neg = MemoryWriter();
    neg->WriteString(u"TBatchCmd");
    neg->WriteInteger(-1);
    EXPECT_THROW(TCmd::DeserializeFrom(RoundTrip(neg)), ETCPProtocolError);
}

TEST(CommandsOverLoopback, EveryCommandAndMessageClassAnswered) {
    LoopbackBackend b;
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TEmptyCmd::New())));
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TNopeCmd::New())));

    // The answers stand in the order of the commands, one for each, and a command without a result
    // still takes its place with an empty message.
    IPtr<IBatchMsg> batch = Supports<IBatchMsg>(b.Run(TBatchCmd::New({TTestValueCmd::New(1), TEmptyCmd::New(), TTestValueCmd::New(u"dva")})));
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->Items().GetCount(), 3);
    EXPECT_EQ(ValueOf(batch->Items().GetItem(0)).AsInteger(), 1);
    EXPECT_TRUE(Supports<IEmptyMsg>(batch->Items().GetItem(1)));
    EXPECT_EQ(ValueOf(batch->Items().GetItem(2)).AsString(), u"dva");
    // the last item wins a name several items answer
    EXPECT_EQ(batch->NewEnv()->Apply(u"Value").AsString(), u"dva");

    IPtr<IBatchMsg> none = Supports<IBatchMsg>(b.Run(TBatchCmd::New({})));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Items().GetCount(), 0);

    // the child names a value of its parent's reply
    IPtr<INestedMsg> nested = Supports<INestedMsg>(b.Run(TNestedCmd::New(u"P", TTestValueCmd::New(5), TTestEnvCmd::New(u"P.Value"))));
    ASSERT_TRUE(nested);
    EXPECT_EQ(ValueOf(nested->Parent()).AsInteger(), 5);
    EXPECT_EQ(ValueOf(nested->Child()).AsInteger(), 5);
    EXPECT_EQ(nested->NewEnv()->Apply(u"Value").AsInteger(), 5);
    // Differs from the request above in the case of one letter. The child still runs and answers,
    // but its value is empty.
    IPtr<INestedMsg> caseMiss = Supports<INestedMsg>(b.Run(TNestedCmd::New(u"P", TTestValueCmd::New(5), TTestEnvCmd::New(u"P.value"))));
    EXPECT_TRUE(ValueOf(caseMiss->Child()).IsEmpty());

    // a cached or empty parent is the answer itself and the child never runs
    IPtr<ICachedMsg> cached = Supports<ICachedMsg>(b.Run(TNestedCmd::New(u"P", IPtr<ICmd>(new TTestCachedCmd()), IPtr<ICmd>(new TTestFailCmd()))));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->Key(), u"K1");
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TNestedCmd::New(u"P", TEmptyCmd::New(), IPtr<ICmd>(new TTestFailCmd())))));

    // with-lock: an optional message with the inner answer
    IPtr<IOptionalMsg> opt = Supports<IOptionalMsg>(b.Run(TWithLockCmd::New(u"L0", TTestValueCmd::New(u"in"))));
    // Msg() is null when the lock was not given, so the optional message is checked together with
    // its content before the content is used.
    ASSERT_TRUE(opt && opt->Msg());
    EXPECT_EQ(ValueOf(opt->Msg()).AsString(), u"in");
    EXPECT_EQ(opt->NewEnv()->Apply(u"Value").AsString(), u"in");

    // release-session gives the session up
    const auto conn = Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"heslo", u"klient", false));
    // The first request of this connection makes the host open a session for it, so the count
    // taken below includes it. Comparing with that count keeps the test independent of the
    // sessions opened by earlier requests.
    b.Run(TNopeCmd::New(), conn);
    const Integer before = b.Host->SessionCount();
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TReleaseSessionCmd::New(), conn)));
    EXPECT_EQ(b.Host->SessionCount(), before - 1);

    // a failure is answered as a failure, and the connection stays usable
    try {
        b.Run(IPtr<ICmd>(new TTestFailCmd()));
        FAIL();
    } catch (const ETCPRemoteError& E) {
        EXPECT_NE(E.Message().find(u"Príkaz zlyhal"), String::npos);
    }
    try {
        // The failure of one item fails the whole batch: the client gets an exception and no
        // partial answers.
        b.Run(TBatchCmd::New({TEmptyCmd::New(), IPtr<ICmd>(new TTestNilCmd())}));
        FAIL();
    } catch (const ETCPRemoteError& E) {
        EXPECT_NE(E.Message().find(u"The return value of class \"TTestNilCmd\" is Nil, it must be a child of IMsg."), String::npos);
    }
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TEmptyCmd::New())));
}

// A request of a few megabytes: the parent's reply is a batch of 60,000 items, whose environment the child
// asks; the server answers instead of overflowing its stack.
TEST(CommandsOverLoopback, ChildOfALongBatchReadsItsEnvironment) {
    LoopbackBackend b;
    // The 60,000 entries all point to one and the same empty command, which is then written once
    // for each of them.
    std::vector<IPtr<ICmd>> items(60000, IPtr<ICmd>(TEmptyCmd::New()));
    // The value stands at the front, the worst place for the lookup: since the last item that
    // answers a name wins, the search has to pass 59,999 items before it meets the 7.
    items.front() = TTestValueCmd::New(7);
    IPtr<INestedMsg> nested = Supports<INestedMsg>(b.Run(TNestedCmd::New(u"P", TBatchCmd::New(items), TTestEnvCmd::New(u"P.Value"))));
    ASSERT_TRUE(nested);
    EXPECT_EQ(ValueOf(nested->Child()).AsInteger(), 7);
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TEmptyCmd::New())));
}

TEST(CommandsOverLoopback, UnregisteredNameOnTheWireIsRefused) {
    LoopbackBackend b;
    // The frame is built by hand on a bare socket, as the client would have to be given a command
    // object, and no class stands behind this name.
    IPtr<TQxTCPSocket> s = TQxTCPSocket::Connect(u"127.0.0.1", b.Server->Port());
    auto w = NewTCPWriter(s);
    auto r = NewTCPReader(s);
    w->BeginWrite();
    // False stands for a request without a session connection; the command's name follows it.
    w->WriteBoolean(false);
    w->WriteString(u"TEvilCmd");
    w->EndWrite();
    w->Send();
    r->BeginRead();
    try {
        // Raises the failure the server sent. If the server had answered normally, control would
        // go on to FAIL.
        r->ReadException();
        FAIL();
    } catch (const ETCPRemoteError& E) {
        EXPECT_NE(E.Message().find(u"Backend class name TEvilCmd not registered."), String::npos);
        // the peer's mistake, not a broken assertion of the server
        EXPECT_EQ(E.Message().rfind(u"ETCPProtocolError: ", 0), 0u);
    }
    // a frame of garbage after that is refused too, and the server keeps serving
    const uint8_t garbage[] = {6, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0x7F, 0};
    // The ten bytes are a length of 6 and six bytes of payload. The frame is whole and only its
    // content is wrong, so the server can refuse it on the same connection and stay in step with
    // the stream.
    s->SendAll(garbage, sizeof garbage);
    r->BeginRead();
    EXPECT_THROW(r->ReadException(), ETCPRemoteError);
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TEmptyCmd::New())));
}

TEST(CommandsOverLoopback, StoppedServerIsADisconnection) {
    LoopbackBackend b;
    // Makes sure the client has worked with the running server, so the later failure can come only
    // from the stop.
    EXPECT_TRUE(Supports<IEmptyMsg>(b.Run(TEmptyCmd::New())));
    b.Server->Stop();
    EXPECT_THROW(b.Run(TEmptyCmd::New()), ETCPDisconnected);
}

TEST(CommandsOverLoopback, RecordsRoundTrip) {
    auto w = MemoryWriter();
    const auto item = TSessionConnectionItem::Create(CreateGUID(), true, u"tajné", u"KLIENT", true);
    // The records follow each other in one frame without anything between them, so they have to be
    // read back in exactly this order.
    TSessionConnectionItem::SerializeTo(w, item);
    TReposKeyItem::SerializeTo(w, TReposKeyItem::Create(u"\\A\\B", {TReposValueItem::Create(u"X", 1), TReposValueItem::Create(u"Y", u"z")}));
    // Nothing and an empty string are different values, and the wire has to keep them apart; the
    // reads below check both.
    TMaybeHelper::Serialize<String>(w, &TMaybeHelper::WriteStringItem, Maybe::Nothing<String>());
    TMaybeHelper::Serialize<String>(w, &TMaybeHelper::WriteStringItem, Maybe::Just<String>(u""));
    auto r = RoundTrip(w);
    const auto back = TSessionConnectionItem::DeserializeFrom(r);
    EXPECT_EQ(back.SessionID, item.SessionID);
    EXPECT_EQ(back.ID, item.ID);
    EXPECT_TRUE(back.ServiceMode && back.IsSupporting);
    EXPECT_EQ(back.Passphrase, u"tajné");
    const auto key = TReposKeyItem::DeserializeFrom(r);
    ASSERT_EQ(key.Values.size(), 2u);
    EXPECT_EQ(key.Values[1].Value.AsString(), u"z");
    EXPECT_TRUE(TMaybeHelper::Deserialize<String>(r, &TMaybeHelper::ReadStringItem).GetIsNothing());
    const auto just = TMaybeHelper::Deserialize<String>(r, &TMaybeHelper::ReadStringItem);
    EXPECT_TRUE(just.GetIsJust() && just.fValue.empty());
    // an optional message without payload is a single False
    auto o = MemoryWriter();
    TMsg::SerializeTo(o, TOptionalMsg::New(nullptr));
    IPtr<IOptionalMsg> opt = Supports<IOptionalMsg>(TMsg::DeserializeFrom(RoundTrip(o)));
    ASSERT_TRUE(opt);
    EXPECT_FALSE(opt->Msg());
    EXPECT_TRUE(opt->NewEnv()->Apply(u"Value").IsEmpty());
    // a command of another model cannot be written
    EXPECT_THROW(TCmd::SerializeTo(MemoryWriter(), nullptr), EInvalidCast);
}

// ---- operations ---------------------------------------------------------------------------------------

TEST(OperationCombinators, BuildOneRequestAndTakeTheReplyApart) {
    LoopbackBackend b;
    // Declared after b and so released before it: the operations use the client of b and must not
    // outlive it.
    IPtr<IService> svc(b.Client.get());
    // An operation joins a command with the function that turns its reply into a result. The
    // command runs on the server, the function on the client.
    auto intOp = [](int v) {
        return Op::FromCmd<Integer>(TTestValueCmd::New(v), [](IPtr<IMsg> M) { return ValueOf(M).AsInteger(); });
    };
    // Zip sends both commands as one batch and gives the first reply to the first operation and
    // the second to the other, hence 3 and 4 in this order.
    auto zipped = Op::Zip<Integer, Integer>(intOp(3), intOp(4));
    EXPECT_TRUE(Supports<IBatchCmd>(zipped.Cmd()));
    const auto pair = Run::Op(svc, NoConnectionInBackendWire, zipped);
    EXPECT_EQ(pair.fFirst, 3);
    EXPECT_EQ(pair.fSecond, 4);

    auto base = intOp(7);
    auto mapped = Op::Map<Integer, String>(base, [](Integer v) { return IntToStr(v * 2); });
    // Map leaves the command alone and wraps only the function that takes the reply, so both
    // operations share one command object. The 7 from the server becomes 14 on the client.
    EXPECT_EQ(mapped.Cmd().get(), base.Cmd().get());
    auto mapped2 = Op::Map<Integer, Integer>(base, [](Integer v) { return v; });
    EXPECT_EQ(mapped2.Cmd().get(), base.Cmd().get());
    EXPECT_EQ(Run::Op(svc, NoConnectionInBackendWire, mapped), u"14");

    auto joined = Op::Join<Integer>(TVec<TOp<Integer>>::FromArray({intOp(1), intOp(2), intOp(3)}));
    const auto vec = Run::Op(svc, NoConnectionInBackendWire, joined);
    ASSERT_EQ(vec.GetCount(), 3);
    EXPECT_EQ(vec.GetItem(2), 3);
    auto empty = Op::Join<Integer>(TVec<TOp<Integer>>());
    EXPECT_EQ(Supports<IBatchCmd>(empty.Cmd())->Items().GetCount(), 0);
    // The handler is called directly, without the server, which allows replies that a server would
    // not give.
    EXPECT_EQ(empty.Handle()(TBatchMsg::New({})).GetCount(), 0);
    // The number of replies must equal the number of joined operations; one reply for none is
    // refused instead of being ignored.
    EXPECT_THROW(empty.Handle()(TBatchMsg::New({TEmptyMsg::New()})), EAssertionFailed);
    EXPECT_THROW(joined.Handle()(TEmptyMsg::New()), EAssertionFailed);
    // Here the operations are made from plain items by the function, and the results keep the
    // items' order.
    const auto fromItems = Run::Op(svc, NoConnectionInBackendWire, Op::Join<int, Integer>(TVec<int>::FromArray({5, 6}), [&](int v) { return intOp(v); }));
    EXPECT_EQ(fromItems.GetItem(1), 6);

    auto nestedOp = Op::Nested<Integer, Integer>(u"P", intOp(9), Op::FromCmd<Integer>(TTestEnvCmd::New(u"P.Value"), [](IPtr<IMsg> M) { return ValueOf(M).AsInteger(); }));
    const auto nr = Run::Op(svc, NoConnectionInBackendWire, nestedOp);
    EXPECT_TRUE(nr.Key().GetIsNothing());
    EXPECT_EQ(nr.Parent().fValue, 9);
    EXPECT_EQ(nr.Child().fValue, 9);
    // Set by the function that takes the child's reply on the client. It tells whether that
    // function was called, not whether the server ran the command.
    bool childRan = false;
    auto cachedOp = Op::Nested<Integer, Integer>(u"P", Op::FromCmd<Integer>(IPtr<ICmd>(new TTestCachedCmd()), [](IPtr<IMsg>) { return 0; }),
                                                 Op::FromCmd<Integer>(TEmptyCmd::New(), [&](IPtr<IMsg>) { childRan = true; return 0; }));
    const auto cr = Run::Op(svc, NoConnectionInBackendWire, cachedOp);
    EXPECT_EQ(cr.Key().fValue, u"K1");
    EXPECT_TRUE(cr.Parent().GetIsNothing() && cr.Child().GetIsNothing());
    EXPECT_FALSE(childRan);
    // An empty answer is allowed and leaves all three parts without a value. A message of any
    // other kind than the nested, cached and empty ones, such as the value message below, is an
    // error.
    const auto er = nestedOp.Handle()(TEmptyMsg::New());
    EXPECT_TRUE(er.Key().GetIsNothing() && er.Parent().GetIsNothing() && er.Child().GetIsNothing());
    EXPECT_THROW(nestedOp.Handle()(TValueMsg::New(1)), EAssertionFailed);

    // Void drops the result but still calls the inner function. The exception arises on the
    // client, so it keeps its type TError and does not come as ETCPRemoteError.
    auto failing = Op::FromCmd<Integer>(TEmptyCmd::New(), [](IPtr<IMsg>) -> Integer { throw TError(u"zlá odpoveď"); });
    EXPECT_THROW(Run::Op(svc, NoConnectionInBackendWire, Op::Void<Integer>(failing)), TError);

    // Results come in the order of the operations, and the calls below cover a single operation
    // and an empty list, where there is no batch of several to take apart.
    const auto many = Run::Ops<Integer>(svc, NoConnectionInBackendWire, {intOp(1), intOp(2)});
    EXPECT_EQ(many, (std::vector<Integer>{1, 2}));
    EXPECT_EQ(Run::Ops<Integer>(svc, NoConnectionInBackendWire, {intOp(8)}).at(0), 8);
    EXPECT_TRUE(Run::Ops<Integer>(svc, NoConnectionInBackendWire, {}).empty());
}

// ---- lock-guarded command -----------------------------------------------------------------------------

TEST(WithLockCommand, HoldsTheLockOnlyWhileRunning) {
    LoopbackBackend b;
    // The counter is static and keeps its value between tests in one process, so it is reset
    // before runs are counted.
    TTestLockInfoCmd::Runs = 0;
    // without client description the entry's names are empty
    EXPECT_EQ(ValueOf(Supports<IOptionalMsg>(b.Run(TWithLockCmd::New(u"L1", IPtr<ICmd>(new TTestLockInfoCmd()))))->Msg()).AsString(), u"|||0");
    // back to back: both run
    b.Run(TWithLockCmd::New(u"L1", IPtr<ICmd>(new TTestLockInfoCmd())));
    // The second run counts only if it was given the lock again; a refused run answers without
    // calling the inner command.
    EXPECT_EQ(TTestLockInfoCmd::Runs, 2);

    THostClientDescription client{4242, u"janko", u"PC-01", u"jhrasko"};
    // Set before the first request of the new connection below, whose lock entry then shows these
    // names and the process number.
    b.Host->SetClientDescription(&client);
    const auto conn = Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
    EXPECT_EQ(ValueOf(Supports<IOptionalMsg>(b.Run(TWithLockCmd::New(u"L1", IPtr<ICmd>(new TTestLockInfoCmd())), conn))->Msg()).AsString(),
              u"janko|PC-01|jhrasko|4242");

    // a failing inner command gives the lock back
    EXPECT_THROW(b.Run(TWithLockCmd::New(u"L1", IPtr<ICmd>(new TTestFailCmd()))), ETCPRemoteError);
    IPtr<IOptionalMsg> after = Supports<IOptionalMsg>(b.Run(TWithLockCmd::New(u"L1", IPtr<ICmd>(new TTestLockInfoCmd()))));
    ASSERT_TRUE(after && after->Msg());

    // while one run holds the lock, another session's run with the same identifier answers nothing
    TTestGateCmd::Entered = false;
    // The flags are static, and an Open left over from an earlier run would let the command pass
    // at once. They can be set without M here because no thread uses them yet.
    TTestGateCmd::Open = false;
    // The first client is busy until the gate opens, so the competing request gets a client of its
    // own.
    IPtr<TQxRemoteBackendService> second(new TQxRemoteBackendService(u"127.0.0.1", b.Server->Port()));
    IPtr<IMsg> firstAnswer;
    // firstAnswer belongs to this thread until the join; it may be read only after that.
    std::thread holder([&] { firstAnswer = b.Run(TWithLockCmd::New(u"GATE", IPtr<ICmd>(new TTestGateCmd()))); });
    {
        // Once Entered is seen, the inner command is running and the lock is certainly held. No
        // sleep is needed to arrange the meeting.
        std::unique_lock<std::mutex> l(TTestGateCmd::M);
        TTestGateCmd::CV.wait(l, [] { return TTestGateCmd::Entered; });
    }
    const auto otherConn = Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
    const int runsBefore = TTestLockInfoCmd::Runs;
    // A lock that is taken is not a failure: the request returns at once with an optional message
    // that has no content, and the counter shows that the inner command was not called.
    IPtr<IOptionalMsg> refused = Supports<IOptionalMsg>(second->Run(TWithLockCmd::New(u"GATE", IPtr<ICmd>(new TTestLockInfoCmd())), otherConn));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->Msg());
    EXPECT_EQ(TTestLockInfoCmd::Runs, runsBefore);
    {
        // Open is changed under M, so the change cannot fall between the command's check and its
        // going to sleep, where the notification would be lost. The block ends before the join,
        // since the command needs M again to wake up.
        std::lock_guard<std::mutex> l(TTestGateCmd::M);
        TTestGateCmd::Open = true;
    }
    TTestGateCmd::CV.notify_all();
    holder.join();
    ASSERT_TRUE(Supports<IOptionalMsg>(firstAnswer)->Msg());
    // The same session that was refused before now gets the lock, so the first run gave it back
    // when it ended.
    EXPECT_TRUE(Supports<IOptionalMsg>(second->Run(TWithLockCmd::New(u"GATE", IPtr<ICmd>(new TTestLockInfoCmd())), otherConn))->Msg());
}
