// The repository password: checked and changed on the session's stored tree, the older stored form
// converted as it is read.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HostTestSupport.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.ReposPassword.h"
#include "backend/Backend.Svc.h"
#include "persist/uParamsScalar.h"
#include "runtime/iDisposable.h"
#include "system/iQALCrypt.h"
#include "system/uAppContext.h"

using namespace backend_test;

namespace {

// Asks through the commands and looks behind them: Verify and Set give the answer a user gets,
// while Security and Stored show what the session's tree really holds.
struct PasswordHost {
    Host H{"password.db"};
    PasswordHost() { InitializeBackendRepos(); }
    // A reply of another kind is recorded as a failure and counts as false, so it cannot slip
    // through where a test expects a refusal.
    bool Ask(const IPtr<ICmd>& C) {
        IPtr<IValueMsg> v = Supports<IValueMsg>(C->Run(H.Context));
        EXPECT_TRUE(v);
        return v && v->Value().AsBoolean();
    }
    bool Verify(const String& P) { return Ask(TVerifyPasswordCmd::New(P)); }
    bool Set(const String& O, const String& N) { return Ask(TSetPasswordCmd::New(O, N)); }
    // Gives null while the key does not exist, because false opens without making it. It moves the
    // root and the open key of the session's storage, so code that uses that storage afterwards
    // must set its own position.
    IPtr<IQxComStorage> Security() {
        IPtr<IQxComStorage> s = ReposStorageOf(H.Context);
        s->Set_RootKey(ROOT);
        return s->OpenKey(u"\\SECURITY", false) ? s : nullptr;
    }
    Variant Stored() {
        IPtr<IQxComStorage> s = Security();
        return s ? s->ReadData(u"DATA") : Unassigned();
    }
    // The form older repositories hold: the persistent stream of a string parameter, as bytes.
    void StoreOldForm(const String& APassword) {
        TQxStringParameter p;
        p.SetAsString(APassword);
        IPtr<IQxComStorage> s = ReposStorageOf(H.Context);
        s->Set_RootKey(ROOT);
        // ASSERT returns from this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(s->OpenKey(u"\\SECURITY", true));
        s->WriteData(u"DATA", p.SaveToVariant());
        // The old form is recognized in these tests by its binary type, while the current form is
        // a string.
        ASSERT_EQ(s->GetDataType(u"DATA"), qxBinary);
    }
};

} // namespace

TEST(ReposPassword, NoneStoredThenSetVerifiedAndChanged) {
    PasswordHost p;
    // With nothing stored, the empty password is the one that verifies, and it is also the old
    // password to give when the first one is set.
    EXPECT_TRUE(p.Verify(u""));
    EXPECT_FALSE(p.Verify(u"niečo"));
    EXPECT_FALSE(p.Security()); // asking made nothing
    EXPECT_TRUE(p.Set(u"", u"Tajné-heslo"));
    const Variant stored = p.Stored();
    EXPECT_EQ(p.Security()->GetDataType(u"DATA"), qxString);
    EXPECT_NE(stored.AsString(), u"Tajné-heslo");
    // The stored text differs from the password but can be turned back into it.
    EXPECT_EQ(QALPassword::Unscramble(stored.AsString()), u"Tajné-heslo");

    struct Case {
        const char16_t* Password;
        bool Verifies;
    };
    // Near misses: another case in one letter or in all, a last letter missing, a space added. The
    // empty password stops verifying once one is set.
    for (const Case& c : {Case{u"Tajné-heslo", true}, Case{u"tajné-heslo", false}, Case{u"TAJNÉ-HESLO", false},
                          Case{u"Tajné-hesl", false}, Case{u"Tajné-heslo ", false}, Case{u"", false}})
        EXPECT_EQ(p.Verify(c.Password), c.Verifies) << ToUtf8(c.Password);

    // a wrong old password changes nothing
    EXPECT_FALSE(p.Set(u"zlé", u"iné"));
    // Equal texts show that nothing was written at all: storing even the same password again would
    // give a different text, as a later test shows.
    EXPECT_EQ(p.Stored().AsString(), stored.AsString());
    EXPECT_TRUE(p.Set(u"Tajné-heslo", u"nové"));
    EXPECT_TRUE(p.Verify(u"nové"));
    EXPECT_FALSE(p.Verify(u"Tajné-heslo"));
}

// Two sessions change the same password at once: only one change is reported done, and it is the one stored.
TEST(ReposPassword, OfTwoChangesAtOnceOnlyTheStoredOneSucceeds) {
    PasswordHost p;
    // Two numbers give two session IDs that differ in the last byte, so the service is asked on
    // behalf of two different sessions.
    auto sessionOf = [](uint8_t ANumber) {
        TSessionConnectionItem c{};
        c.SessionID.D4[7] = ANumber;
        c.ID = c.SessionID;
        return Core::Types::Maybe::Just(c);
    };
    const auto first = sessionOf(1), second = sessionOf(2);
    auto change = [&](const Core::Types::TMaybe<TSessionConnectionItem>& ASession, const String& AOld, const String& ANew) {
        return Supports<IValueMsg>(p.H.Service->Run(TSetPasswordCmd::New(AOld, ANew), ASession))->Value().AsBoolean();
    };
    // The timing differs from run to run, so the race is repeated. Each round begins with no
    // password and ends by changing the winner back to the empty one, which the next round needs
    // for its first change.
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(change(first, u"", u"staré"));
        // Both threads wait for this flag, so the changes start close together instead of one
        // finishing while the other thread is still being made.
        std::atomic<bool> go{false};
        // Each thread writes its own element, and both are joined before the array is read, so no
        // lock is needed.
        bool done[2] = {false, false};
        auto changer = [&](int AIndex) {
            while (!go) std::this_thread::yield();
            done[AIndex] = change(AIndex == 0 ? first : second, u"staré", AIndex == 0 ? u"prvé" : u"druhé");
        };
        std::thread a(changer, 0), b(changer, 1);
        go = true;
        a.join();
        b.join();
        // Fails when both changes report success and also when neither does.
        ASSERT_NE(done[0], done[1]) << "round " << round;
        const String stored = done[0] ? u"prvé" : u"druhé";
        ASSERT_TRUE(p.Verify(stored)) << "round " << round;
        ASSERT_TRUE(change(first, stored, u""));
    }
}

TEST(ReposPassword, SamePasswordStoredTwiceGivesTwoTextsThatBothVerify) {
    PasswordHost p;
    ASSERT_TRUE(p.Set(u"", u"heslo"));
    const String first = p.Stored().AsString();
    // The new password may equal the old one, and the change still writes. Stored texts therefore
    // cannot be compared to find out whether two passwords are the same.
    ASSERT_TRUE(p.Set(u"heslo", u"heslo"));
    const String second = p.Stored().AsString();
    EXPECT_NE(first, second);
    EXPECT_EQ(QALPassword::Unscramble(first), u"heslo");
    EXPECT_TRUE(p.Verify(u"heslo"));
}

TEST(ReposPassword, OlderBinaryFormVerifiesAndIsRewrittenInTheCurrentForm) {
    PasswordHost p;
    p.StoreOldForm(u"staré");
    EXPECT_FALSE(p.Verify(u"STARÉ"));
    EXPECT_EQ(p.Security()->GetDataType(u"DATA"), qxString); // converted even by a failed check
    EXPECT_TRUE(p.Verify(u"staré"));
    EXPECT_EQ(QALPassword::Unscramble(p.Stored().AsString()), u"staré");

    // This host goes straight to Set without a Verify before it, so the old form has to be
    // understood on that path too.
    PasswordHost q;
    q.StoreOldForm(u"staré");
    EXPECT_TRUE(q.Set(u"staré", u"nové"));
    EXPECT_TRUE(q.Verify(u"nové"));
}

// The conversion replaces the old value in one write: when that write fails, the old value stays.
TEST(ReposPassword, FailedConversionKeepsTheOldValue) {
    PasswordHost p;
    p.StoreOldForm(u"staré");
    // The trigger comes after the old value is stored and aborts the insert of the converted one.
    // ABORT undoes only the failing statement, so an old value deleted by an earlier statement
    // would not be brought back by it.
    p.H.Exec(u"CREATE TRIGGER KB_FAIL_DATA BEFORE INSERT ON REPOS_VALUE WHEN NEW.KIND = 8 "
             u"BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_ANY_THROW(p.Verify(u"staré"));
    EXPECT_EQ(p.Security()->GetDataType(u"DATA"), qxBinary);
    p.H.Exec(u"DROP TRIGGER KB_FAIL_DATA");
    // With the trigger gone the same value verifies, so the failed attempt left it readable.
    EXPECT_TRUE(p.Verify(u"staré"));
}

// The stored form keeps a password in the ANSI code page: one it cannot hold is refused instead of storing
// "??" in its place, which the password's owner could never give and anyone could guess.
TEST(ReposPassword, APasswordTheStoredFormCannotHoldIsRefused) {
    struct Case {
        const char16_t* Password;
        bool Storable;
    };
    // One password lies wholly outside the code page, one only in its last character, and one fits
    // with its accents and the euro sign. A single character that does not fit is enough for a
    // refusal.
    for (const Case& c : {Case{u"密码", false}, Case{u"heslo😀", false}, Case{u"Žluťoučký kůň €", true}}) {
        PasswordHost p;
        ASSERT_TRUE(p.Set(u"", u"staré"));
        const String stored = p.Stored().AsString();
        if (c.Storable) {
            EXPECT_TRUE(p.Set(u"staré", c.Password)) << ToUtf8(c.Password);
            EXPECT_TRUE(p.Verify(c.Password)) << ToUtf8(c.Password);
            continue;
        }
        EXPECT_THROW(p.Set(u"staré", c.Password), TError) << ToUtf8(c.Password);
        // The refusal comes before anything is written: the text is the same as before, and the
        // old password goes on verifying.
        EXPECT_EQ(p.Stored().AsString(), stored) << ToUtf8(c.Password);
        EXPECT_TRUE(p.Verify(u"staré"));
        // The old password is checked first, so the error about the new one is raised only to a
        // caller who gave the right old one.
        EXPECT_FALSE(p.Set(u"zlé", c.Password)); // a wrong old password still just answers false
    }
    // an older stored value the current form cannot hold stays as it is and still verifies
    PasswordHost q;
    q.StoreOldForm(u"密码");
    EXPECT_TRUE(q.Verify(u"密码"));
    EXPECT_FALSE(q.Verify(u"??"));
    EXPECT_EQ(q.Security()->GetDataType(u"DATA"), qxBinary);
}

TEST(ReposPassword, StoredTextThatIsNoScrambleFails) {
    PasswordHost p;
    IPtr<IQxComStorage> s = ReposStorageOf(p.H.Context);
    s->Set_RootKey(ROOT);
    ASSERT_TRUE(s->OpenKey(u"\\SECURITY", true));
    // Written past the commands as a plain string. Asking for the very same text raises an error,
    // so stored text is not compared with the password as it stands.
    s->WriteData(u"DATA", Variant(u"nie je hex"));
    EXPECT_ANY_THROW(p.Verify(u"nie je hex"));
}

TEST(ReposPassword, ComparisonLooksAtEveryCharacter) {
    struct Case {
        String A;
        String B;
        bool Same;
    };
    // Differences are placed at the last character, at the first and in the length either way.
    // String(u"a\0", 2) has two characters, so it must differ from "a" although a comparison that
    // stops at the zero would call them equal.
    const Case cases[] = {{u"", u"", true},       {u"abc", u"abc", true}, {u"abc", u"abd", false},
                          {u"abc", u"xbc", false}, {u"abc", u"ab", false}, {u"ab", u"abc", false},
                          {u"", u"a", false},      {String(u"a\0", 2), u"a", false}, {u"š", u"Š", false}};
    for (const Case& c : cases) EXPECT_EQ(SamePassword(c.A, c.B), c.Same) << ToUtf8(c.A) << " / " << ToUtf8(c.B);
}

TEST(ReposPassword, CommandsCrossTheWire) {
    InitializeBackendRepos();
    auto back = [](const IPtr<ICmd>& C) {
        IPtr<IQxTCPWriter> w = MemoryWriter();
        TCmd::SerializeTo(w, C);
        return TCmd::DeserializeFrom(RoundTrip(w));
    };
    EXPECT_EQ(Supports<IVerifyPasswordCmd>(back(TVerifyPasswordCmd::New(u"ň")))->Password(), u"ň");
    // The two passwords differ, so reading them back in swapped order would be noticed.
    auto set = Supports<ISetPasswordCmd>(back(TSetPasswordCmd::New(u"a", u"b")));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->OldPassword(), u"a");
    EXPECT_EQ(set->NewPassword(), u"b");

    Host host("wire-password.db");
    TQxBackendServer server(IPtr<IService>(host.Service.get()));
    IPtr<IQxApplicationContext> ctx(new TQxApplicationContext());
    RegisterBackendServices(ctx, IPtr<IService>(new TQxRemoteBackendService(u"127.0.0.1", server.Port())));
    // Each question is a run of its own through the remote service, so the password set by one has
    // to be found by the next in the server's tree.
    auto ask = [&](const IPtr<ICmd>& C) {
        return Supports<IValueMsg>(Run::Cmd(ctx, NoConnection, C))->Value().AsBoolean();
    };
    EXPECT_TRUE(ask(TSetPasswordCmd::New(u"", u"sieťové")));
    EXPECT_TRUE(ask(TVerifyPasswordCmd::New(u"sieťové")));
    EXPECT_FALSE(ask(TVerifyPasswordCmd::New(u"Sieťové")));
    BackendSvcThreadFinalize();
    // The context goes first and the server last, so the server is still running while the client
    // side is disposed.
    Supports<IQxDisposable>(ctx)->Dispose();
    server.Stop();
}
