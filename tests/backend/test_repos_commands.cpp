// The repository commands on the tree a backend session stores, in process and over the loopback wire.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/uHostStorage.h"
#include "platform/rtl/StringList.h"
#include "runtime/iDisposable.h"
#include "system/uAppContext.h"

using namespace backend_test;
using namespace Core::Types;

namespace {

using TPath = std::vector<String>;

// A session on its own host for the tests that run commands in process. Commands run with the
// host's context, so a write and a later read meet in the same stored tree. The tests count on
// starting from an empty tree: one of them lists the root and wants Firma alone.
struct ReposCmds {
    Host H{"repos.db"};
    // Runs once for each fixture, so many times in one test process; the initialization has to
    // bear being repeated.
    ReposCmds() { InitializeBackendRepos(); }
    IPtr<IMsg> Run(const IPtr<ICmd>& C) { return C->Run(H.Context); }
    // Supports gives an empty pointer when the reply is of another kind. The failure is recorded
    // and a marker text comes back, so the test goes on to its own check instead of following a
    // null pointer.
    Variant Value(const IPtr<ICmd>& C) {
        IPtr<IValueMsg> v = Supports<IValueMsg>(Run(C));
        EXPECT_TRUE(v);
        return v ? v->Value() : Variant(u"<no value reply>");
    }
    // The reply is dropped: a write that fails shows itself by an exception, which the test with
    // the overlong key relies on.
    void Write(TQxRootKey R, const TPath& P, const String& N, const Variant& V) { Run(TWriteReposValueCmd::New(R, P, N, V)); }
};

// Serves both the sub key list and the value name list, which answer with the same message kind.
// The fallback list is not empty, so a wrong reply cannot pass where a test expects no keys.
std::vector<String> KeysOf(const IPtr<IMsg>& M) {
    IPtr<IReposKeysMsg> k = Supports<IReposKeysMsg>(M);
    EXPECT_TRUE(k);
    return k ? k->Keys() : std::vector<String>{u"<no keys reply>"};
}

// Frees the checks from the order in which the storage lists names. Expected lists must be written
// in String's own order: Pokladne before Účty, since Ú has a higher code than P.
std::vector<String> Sorted(std::vector<String> A) {
    std::sort(A.begin(), A.end());
    return A;
}

} // namespace

TEST(ReposCommands, WriteReadListAndDeleteOnTheStoredTree) {
    ReposCmds r;
    // No key is made beforehand: the write makes the missing keys of its path, here Firma and then
    // Účty under it.
    r.Write(ROOT, {u"Firma", u"Účty"}, u"Banka", u"Tatra");
    r.Write(ROOT, {u"Firma", u"Účty"}, u"Počet", 3);
    r.Write(ROOT, {u"Firma", u"Pokladne"}, u"Mena", u"EUR");
    // The same key name under another root is a separate key, which the two Iba checks below show:
    // absent under ROOT, present under CURRENT_USER.
    r.Write(CURRENT_USER, {u"Firma"}, u"Iba", true);

    EXPECT_EQ(r.Value(TReadReposValueCmd::New(ROOT, {u"Firma", u"Účty"}, u"Banka")).AsString(), u"Tatra");
    EXPECT_EQ(r.Value(TReadReposValueCmd::New(ROOT, {u"Firma", u"Účty"}, u"Počet")).AsInteger(), 3);
    EXPECT_TRUE(r.Value(TReposValueExistsCmd::New(ROOT, {u"Firma", u"Účty"}, u"Banka")).AsBoolean());
    EXPECT_FALSE(r.Value(TReposValueExistsCmd::New(ROOT, {u"Firma"}, u"Iba")).AsBoolean()); // another root
    EXPECT_TRUE(r.Value(TReposValueExistsCmd::New(CURRENT_USER, {u"Firma"}, u"Iba")).AsBoolean());
    // The false asks for names alone, and the answer holds only the direct sub keys. With true the
    // same command answers with a different message kind, IReposKeysWithValuesMsg.
    EXPECT_EQ(Sorted(KeysOf(r.Run(TGetReposKeysCmd::New(ROOT, {u"Firma"}, false, {})))), (TPath{u"Pokladne", u"Účty"}));
    EXPECT_EQ(Sorted(KeysOf(r.Run(TGetReposValueNamesCmd::New(ROOT, {u"Firma", u"Účty"})))), (TPath{u"Banka", u"Počet"}));

    IPtr<IReposValuesMsg> values = Supports<IReposValuesMsg>(r.Run(TGetReposValuesCmd::New(ROOT, {u"Firma", u"Účty"})));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->Values().size(), 2u);
    // The environment binds the value names to their values, so the checks look a value up by name
    // and do not depend on the order of the list.
    IPtr<IEnv> env = values->NewEnv();
    EXPECT_EQ(env->Apply(u"Banka").AsString(), u"Tatra");
    EXPECT_EQ(env->Apply(u"Počet").AsInteger(), 3);

    // another connection to the same database sees the tree the commands wrote
    IPtr<IQxComStorage> other = NewHostStorage(r.H.Service->DatabaseFile());
    // The root is chosen before the key is opened, because the same path under another root is
    // another key. The command's list {Firma, Účty} becomes the text \Firma\Účty here, and false
    // opens the key without making it.
    other->Set_RootKey(ROOT);
    ASSERT_TRUE(other->OpenKey(u"\\Firma\\Účty", false));
    EXPECT_EQ(other->ReadData(u"Banka").AsString(), u"Tatra");

    // Only Banka goes. Účty still holds Počet when the key itself is deleted next, so a key need
    // not be emptied first.
    r.Run(TDeleteReposValueCmd::New(ROOT, {u"Firma", u"Účty"}, u"Banka"));
    EXPECT_FALSE(r.Value(TReposValueExistsCmd::New(ROOT, {u"Firma", u"Účty"}, u"Banka")).AsBoolean());
    // The key to delete is named apart from its path: {Firma} is the parent and Účty the sub key
    // that goes.
    EXPECT_TRUE(Supports<IEmptyMsg>(r.Run(TDeleteReposKeyCmd::New(ROOT, {u"Firma"}, u"Účty"))));
    EXPECT_EQ(KeysOf(r.Run(TGetReposKeysCmd::New(ROOT, {u"Firma"}, false, {}))), (TPath{u"Pokladne"}));
    // an empty path is the root key itself
    EXPECT_EQ(KeysOf(r.Run(TGetReposKeysCmd::New(ROOT, {}, false, {}))), (TPath{u"Firma"}));
}

// Read-type commands on a missing key answer their empty reply; deletions there are no error.
TEST(ReposCommands, MissingKeyAnswersEmptyReplies) {
    ReposCmds r;
    r.Write(ROOT, {u"A"}, u"X", 1);
    // A exists and Chýba does not, so only the last step of the path is missing. The listing of A
    // at the end would show Chýba if one of the commands had made it.
    const TPath missing{u"A", u"Chýba"};
    // A missing key and a missing value in an existing key both read as Empty, so a reader cannot
    // tell the two apart by the reply; the exists command answers false for a missing key too.
    EXPECT_TRUE(r.Value(TReadReposValueCmd::New(ROOT, missing, u"X")).IsEmpty());
    EXPECT_TRUE(r.Value(TReadReposValueCmd::New(ROOT, {u"A"}, u"Y")).IsEmpty());
    EXPECT_FALSE(r.Value(TReposValueExistsCmd::New(ROOT, missing, u"X")).AsBoolean());
    EXPECT_TRUE(KeysOf(r.Run(TGetReposKeysCmd::New(ROOT, missing, false, {}))).empty());
    EXPECT_TRUE(KeysOf(r.Run(TGetReposValueNamesCmd::New(ROOT, missing))).empty());
    // The flag decides the message kind even when there is nothing to list: a keys-with-values
    // message without keys comes back, not a plain key list.
    IPtr<IReposKeysWithValuesMsg> kv = Supports<IReposKeysWithValuesMsg>(r.Run(TGetReposKeysCmd::New(ROOT, missing, true, {})));
    ASSERT_TRUE(kv);
    EXPECT_TRUE(kv->Keys().empty());
    IPtr<IReposValuesMsg> vals = Supports<IReposValuesMsg>(r.Run(TGetReposValuesCmd::New(ROOT, missing)));
    ASSERT_TRUE(vals);
    EXPECT_TRUE(vals->Values().empty());
    // Three ways to miss: the parent key is absent, the sub key is absent under an existing
    // parent, and the key of the value is absent.
    EXPECT_TRUE(Supports<IEmptyMsg>(r.Run(TDeleteReposKeyCmd::New(ROOT, missing, u"X"))));
    EXPECT_TRUE(Supports<IEmptyMsg>(r.Run(TDeleteReposKeyCmd::New(ROOT, {u"A"}, u"Chýba"))));
    EXPECT_TRUE(Supports<IEmptyMsg>(r.Run(TDeleteReposValueCmd::New(ROOT, missing, u"X"))));
    // nothing was made on the way
    EXPECT_EQ(KeysOf(r.Run(TGetReposKeysCmd::New(ROOT, {u"A"}, false, {}))), TPath{});
}

TEST(ReposCommands, KeysWithValuesAnswerTheAskedNamesForEveryKey) {
    ReposCmds r;
    // Neither key holds both names asked for below: K1 has A but no B, K2 has B but no A. C is in
    // K1 but is not asked for, so it must stay out of the reply.
    r.Write(ROOT, {u"Zoznam", u"K1"}, u"A", 1);
    r.Write(ROOT, {u"Zoznam", u"K1"}, u"C", 3);
    r.Write(ROOT, {u"Zoznam", u"K2"}, u"B", u"dva");
    IPtr<IReposKeysWithValuesMsg> asked =
        Supports<IReposKeysWithValuesMsg>(r.Run(TGetReposKeysCmd::New(ROOT, {u"Zoznam"}, true, {u"A", u"B"})));
    ASSERT_TRUE(asked);
    std::vector<TReposKeyItem> keys = asked->Keys();
    ASSERT_EQ(keys.size(), 2u);
    // Puts K1 at index 0 and K2 at index 1 whatever order the storage listed them in; the indexed
    // checks after the loop depend on it.
    std::sort(keys.begin(), keys.end(), [](const TReposKeyItem& a, const TReposKeyItem& b) { return a.Key < b.Key; });
    for (const TReposKeyItem& k : keys) {
        // The names come back in the order they were asked, with an entry even for a value the key
        // lacks. ASSERT is needed because the next lines index into the list.
        ASSERT_EQ(k.Values.size(), 2u) << ToUtf8(k.Key);
        EXPECT_EQ(k.Values[0].Name, u"A");
        EXPECT_EQ(k.Values[1].Name, u"B");
    }
    EXPECT_EQ(keys[0].Values[0].Value.AsInteger(), 1);
    EXPECT_TRUE(keys[0].Values[1].Value.IsEmpty());
    EXPECT_TRUE(keys[1].Values[0].Value.IsEmpty());
    EXPECT_EQ(keys[1].Values[1].Value.AsString(), u"dva");

    // without names: each key's own values; the listed key stays open afterwards
    IPtr<IReposKeysWithValuesMsg> own = Supports<IReposKeysWithValuesMsg>(r.Run(TGetReposKeysCmd::New(ROOT, {u"Zoznam"}, true, {})));
    ASSERT_TRUE(own);
    // K1 adds two values (A and C) and K2 one (B), which makes 3. Nothing is filled in for absent
    // values here: both keys padded to A, B and C would give 6.
    size_t total = 0;
    for (const TReposKeyItem& k : own->Keys()) total += k.Values.size();
    EXPECT_EQ(total, 3u);
    // The context's storage is the one the commands work on, and its open key is state they leave
    // behind. A walk that ended inside a sub key would show a longer path here.
    EXPECT_EQ(ReposStorageOf(r.H.Context)->Get_CurrentPath(), u"\\Zoznam");
}

// No sub key is nameless or has "\" in its name: deleting one deletes nothing, neither the key the path opens,
// nor one above it, nor the root.
TEST(ReposCommands, DeletingAKeyWithoutASubKeyNameDeletesNothing) {
    ReposCmds r;
    r.Write(ROOT, {u"Firma", u"Účty"}, u"Banka", u"Tatra");
    struct Case {
        TPath Path;
        String Name;
    };
    // An empty name is tried with a path of one key, of two and of none, where it could be
    // mistaken for Firma, Účty or the root. Of the names with "\", \Firma has the form of a path
    // from the root and could reach the parent of the opened key.
    for (const Case& c : {Case{{u"Firma"}, u""}, Case{{u"Firma", u"Účty"}, u""}, Case{{}, u""},
                          Case{{u"Firma"}, u"\\"}, Case{{u"Firma", u"Účty"}, u"\\Firma"}}) {
        EXPECT_TRUE(Supports<IEmptyMsg>(r.Run(TDeleteReposKeyCmd::New(ROOT, c.Path, c.Name)))) << ToUtf8(c.Name);
        // Banka lies deepest in the tree, so losing Účty, Firma or the whole root would make this
        // read fail right after the case that caused it.
        EXPECT_EQ(r.Value(TReadReposValueCmd::New(ROOT, {u"Firma", u"Účty"}, u"Banka")).AsString(), u"Tatra") << ToUtf8(c.Name);
    }
}

TEST(ReposCommands, WriteThatCannotMakeItsKeyRaisesAndWritesNothing) {
    ReposCmds r;
    // The overlong name is put in the middle of the path: Nad before it could be made on its own,
    // so a write that made keys one by one and then just stopped would leave Nad behind.
    const String tooLong(300, u'k');
    try {
        r.Write(ROOT, {u"Nad", tooLong, u"Pod"}, u"X", 1);
        // FAIL leaves the test at once, so the checks after the catch run only when the error was
        // raised.
        FAIL() << "no error";
    } catch (const TError& e) {
        // The message gives the path as far as the key that could not be opened, joined with "\"
        // and without a leading one; Pod is not in it.
        EXPECT_EQ(e.Message(), u"Nepodarilo sa otvoriť kľúč v repozitore: Nad\\" + tooLong);
    }
    // Reading through the overlong name does not raise as the write did; it answers as for a
    // missing key.
    EXPECT_TRUE(r.Value(TReadReposValueCmd::New(ROOT, {u"Nad", tooLong, u"Pod"}, u"X")).IsEmpty());
    // nor is any key of the path made
    EXPECT_EQ(KeysOf(r.Run(TGetReposKeysCmd::New(ROOT, {}, false, {}))), TPath{});
}

TEST(ReposCommands, TimestampIsRenewed) {
    ReposCmds r;
    // This is the session's own storage, so it shows the effect of the commands without being
    // reopened. Each renewed timestamp is compared with the one just before it.
    IPtr<IQxComStorage> s = ReposStorageOf(r.H.Context);
    const TGUID before = s->GetTimestamp();
    r.Run(TUpdateReposTimestampCmd::New());
    const TGUID first = s->GetTimestamp();
    r.Run(TUpdateReposTimestampCmd::New());
    EXPECT_NE(first, before);
    EXPECT_NE(s->GetTimestamp(), first);
}

// The messages are built by hand, so no host is needed: only the names that NewEnv binds are
// tested.
TEST(ReposCommands, ReplyEnvironments) {
    IPtr<IEnv> none = TReposKeysMsg::New({})->NewEnv();
    const Variant keys = none->Apply(u"Keys");
    ASSERT_TRUE(VarIsArray(keys));
    // An array without elements has its high bound one below its low bound, so high - low + 1
    // gives 0. An empty list is thus still an array and not an Empty value.
    EXPECT_EQ(VarArrayHighBound(keys, 1) - VarArrayLowBound(keys, 1) + 1, 0);
    const Variant two = TReposKeysMsg::New({u"a", u"b"})->NewEnv()->Apply(u"Keys");
    EXPECT_EQ(VarArrayLowBound(two, 1), 0);
    EXPECT_EQ(VarArrayGet(two, {1}).AsString(), u"b");
    IPtr<IEnv> env = TReposValuesMsg::New({TReposValueItem::Create(u"X", 1), TReposValueItem::Create(u"Y", 2)})->NewEnv();
    EXPECT_EQ(env->Apply(u"X").AsInteger(), 1);
    EXPECT_EQ(env->Apply(u"Y").AsInteger(), 2);
    EXPECT_TRUE(env->Apply(u"Z").IsEmpty());
    // Here Keys comes out as Empty, where the plain key list above gave an array without elements.
    EXPECT_TRUE(TReposKeysWithValuesMsg::New({})->NewEnv()->Apply(u"Keys").IsEmpty());
}

// Every command and reply, written and read back, carries the same fields.
TEST(ReposCommands, WireFormsRoundTrip) {
    InitializeBackendRepos();
    // Writes a command into memory and reads a new object from the bytes, so a field that is left
    // out or read in the wrong order shows up in the checks below.
    auto back = [](const IPtr<ICmd>& C) {
        IPtr<IQxTCPWriter> w = MemoryWriter();
        TCmd::SerializeTo(w, C);
        return TCmd::DeserializeFrom(RoundTrip(w));
    };
    const TPath path{u"Kľúč", u"Pod"};
    for (TQxRootKey root : {ROOT, CURRENT_USER, CURRENT_MACHINE, CLASSES_ROOT}) {
        auto keys = Supports<IGetReposKeysCmd>(back(TGetReposKeysCmd::New(root, path, true, {u"A", u"B"})));
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->Root(), root);
        EXPECT_EQ(keys->Path(), path);
        EXPECT_TRUE(keys->WithValues());
        EXPECT_EQ(keys->Names(), (TPath{u"A", u"B"}));
        // 2.5 has an exact binary form, so plain equality is enough after the trip.
        auto write = Supports<IWriteReposValueCmd>(back(TWriteReposValueCmd::New(root, path, u"Meno", 2.5)));
        ASSERT_TRUE(write);
        EXPECT_EQ(write->Root(), root);
        EXPECT_EQ(write->Path(), path);
        EXPECT_EQ(write->Name(), u"Meno");
        EXPECT_EQ(write->Value().AsDouble(), 2.5);
    }
    // Checks the class name and that the triggered-by-user mark is set after reading, then hands
    // the command back so that the caller can check a field of it.
    auto named = [&](const IPtr<ICmd>& C, const String& AClass) {
        IPtr<ICmd> b = back(C);
        EXPECT_EQ(b->GetClassName(), AClass);
        EXPECT_TRUE(b->GetTriggeredByUser());
        return b;
    };
    EXPECT_EQ(Supports<IDeleteReposKeyCmd>(named(TDeleteReposKeyCmd::New(CURRENT_USER, path, u"N"), u"TDeleteReposKeyCmd"))->Name(), u"N");
    EXPECT_EQ(Supports<IReposValueExistsCmd>(named(TReposValueExistsCmd::New(ROOT, path, u"E"), u"TReposValueExistsCmd"))->Name(), u"E");
    EXPECT_EQ(Supports<IReadReposValueCmd>(named(TReadReposValueCmd::New(ROOT, path, u"R"), u"TReadReposValueCmd"))->Path(), path);
    EXPECT_EQ(Supports<IDeleteReposValueCmd>(named(TDeleteReposValueCmd::New(CLASSES_ROOT, {}, u"D"), u"TDeleteReposValueCmd"))->Root(), CLASSES_ROOT);
    EXPECT_EQ(Supports<IGetReposValueNamesCmd>(named(TGetReposValueNamesCmd::New(CURRENT_MACHINE, path), u"TGetReposValueNamesCmd"))->Root(), CURRENT_MACHINE);
    EXPECT_EQ(Supports<IGetReposValuesCmd>(named(TGetReposValuesCmd::New(ROOT, path), u"TGetReposValuesCmd"))->Path(), path);
    EXPECT_TRUE(Supports<IUpdateReposTimestampCmd>(named(TUpdateReposTimestampCmd::New(), u"TUpdateReposTimestampCmd")));

    // the root travels as an integer; one outside 0..3 is refused
    IPtr<IQxTCPWriter> w = MemoryWriter();
    // The fields are written by hand in wire order: class name, root, number of path items, value
    // name. Only the root is out of range, 4 being the first number past it, so the refusal is due
    // to the root.
    w->WriteString(u"TReadReposValueCmd");
    w->WriteInteger(4);
    w->WriteInteger(0);
    w->WriteString(u"X");
    EXPECT_THROW(TCmd::DeserializeFrom(RoundTrip(w)), ETCPProtocolError);

    auto msgBack = [](const IPtr<IMsg>& M) {
        IPtr<IQxTCPWriter> mw = MemoryWriter();
        TMsg::SerializeTo(mw, M);
        return TMsg::DeserializeFrom(RoundTrip(mw));
    };
    EXPECT_EQ(Supports<IReposKeysMsg>(msgBack(TReposKeysMsg::New({u"a", u"č"})))->Keys(), (TPath{u"a", u"č"}));
    // Null must come back as Null and not as Empty, since Empty is what a missing value reads as.
    auto vals = Supports<IReposValuesMsg>(msgBack(TReposValuesMsg::New({TReposValueItem::Create(u"V", Null())})))->Values();
    ASSERT_EQ(vals.size(), 1u);
    EXPECT_TRUE(vals[0].Value.IsNull());
    auto kv = Supports<IReposKeysWithValuesMsg>(msgBack(TReposKeysWithValuesMsg::New(
                  {TReposKeyItem::Create(u"K", {TReposValueItem::Create(u"A", 1), TReposValueItem::Create(u"B", u"b")})})))->Keys();
    ASSERT_EQ(kv.size(), 1u);
    EXPECT_EQ(kv[0].Key, u"K");
    ASSERT_EQ(kv[0].Values.size(), 2u);
    EXPECT_EQ(kv[0].Values[1].Value.AsString(), u"b");
}

// A root or transaction type that names none, as a broken or hostile peer may send, is refused while the
// command is read instead of being taken for a value of its kind.
TEST(ReposCommands, OrdinalsOutsideTheirKindAreRefusedOnTheWire) {
    InitializeBackendRepos();
    InitializeBackendDb();
    struct Case {
        const char16_t* Class;
        Integer Ordinal;
        bool Read;
    };
    // Each class has one ordinal that is accepted; without it a refusal could as well come from a
    // class name the reader does not know. For the roots, 3 is the last valid number, and 4 and -1
    // lie just outside at either end.
    for (const Case& c : {Case{u"TGetReposValuesCmd", 3, true}, Case{u"TGetReposValuesCmd", 4, false},
                          Case{u"TGetReposValuesCmd", -1, false}, Case{u"TStartTransactionCmd", 0, true},
                          Case{u"TStartTransactionCmd", 1000, false}, Case{u"TStartTransactionCmd", -2, false}}) {
        IPtr<IQxTCPWriter> w = MemoryWriter();
        w->WriteString(c.Class);
        w->WriteInteger(c.Ordinal);
        w->WriteInteger(0); // an empty path, for the repository command
        // Stays false when reading throws. An Exception of whatever class counts as a refusal
        // here, while the test above asks for ETCPProtocolError.
        bool read = false;
        try {
            read = static_cast<bool>(TCmd::DeserializeFrom(RoundTrip(w)));
        } catch (const Exception&) {
        }
        EXPECT_EQ(read, c.Read) << ToUtf8(c.Class) << " " << c.Ordinal;
    }
}

TEST(ReposCommands, RunThroughTheLoopbackWire) {
    InitializeBackendRepos();
    Host host("wire-repos.db");
    // The server works on the host's own service object. The host is declared first, so it is also
    // destroyed after the server.
    TQxBackendServer server(IPtr<IService>(host.Service.get()));
    IPtr<IQxApplicationContext> ctx(new TQxApplicationContext());
    // Commands run in this context go to the server's port, so the server has to exist before the
    // port can be asked for.
    RegisterBackendServices(ctx, IPtr<IService>(new TQxRemoteBackendService(u"127.0.0.1", server.Port())));
    const TMaybe<TSessionConnectionItem> none = NoConnection;
    // Both writes go in one list of operations. The listing and the read below are runs of their
    // own and still find what was written.
    Run::Ops(ctx, none, {Op::FromCmd(TWriteReposValueCmd::New(ROOT, {u"Sieť", u"A"}, u"Text", u"ďaleko")),
                         Op::FromCmd(TWriteReposValueCmd::New(ROOT, {u"Sieť", u"B"}, u"Číslo", 42))});
    IPtr<IReposKeysWithValuesMsg> kv =
        Supports<IReposKeysWithValuesMsg>(Run::Cmd(ctx, none, TGetReposKeysCmd::New(ROOT, {u"Sieť"}, true, {})));
    ASSERT_TRUE(kv);
    ASSERT_EQ(kv->Keys().size(), 2u);
    IPtr<IValueMsg> v = Supports<IValueMsg>(Run::Cmd(ctx, none, TReadReposValueCmd::New(ROOT, {u"Sieť", u"A"}, u"Text")));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Value().AsString(), u"ďaleko");
    // a failure reaches the caller
    EXPECT_THROW(Run::Cmd(ctx, none, TWriteReposValueCmd::New(ROOT, {String(300, u'x')}, u"X", 1)), Exception);
    BackendSvcThreadFinalize();
    // The client's context is disposed while the server is still running; stopping the server
    // comes last.
    Supports<IQxDisposable>(ctx)->Dispose();
    server.Stop();
}
