// The configuration-section base: loading on first use, defaults, reloads, the reader from the unit's
// container, failures and the log lines of LogConfiguration.
#include "FrameFixture.h"

#include "platform/rtl/IniFiles.h"

#include <thread>

#include "frame/uTalmyrConfigSectionACe.h"
#include "platform/rtl/StringList.h"
#include "system/iQRLTalmyrEnv.h"

namespace {

// Exercises a configuration section that loads its values on first use, through a probe section
// with one text, two integers and a flag. The fixture puts the probe into the context; tests read
// it through the interface, while a raw pointer gives them its load counter, its failure switch
// and its log. A getter hands its field to LoadedValue, which sees to the load: defaults are
// applied first, then the file's values are read over them, and a missing file leaves the
// defaults. Reload repeats this, with another file if one is named.
class IProbeACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{0F3C5B21-7D44-4E8A-9A61-3C2B8E5D7F90}")
    virtual String GetText() = 0;
    virtual Integer GetNumber() = 0;
    virtual Integer GetBounded() = 0;
    virtual bool GetFlag() = 0;
};

class TProbeACe : public TQxTalmyrConfigSectionACe, public IProbeACe {
    QX_CLASS(TProbeACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IProbeACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    // While this constructor runs, the virtual call reaches SetDefaultValues of this class; from a
    // base constructor it would not get here.
    TProbeACe() { ApplyDefaultValues(); }
    String GetText() override { return LoadedValue(fText); }
    Integer GetNumber() override { return LoadedValue(fNumber); }
    Integer GetBounded() override { return LoadedValue(fBounded); }
    bool GetFlag() override { return LoadedValue(fFlag); }
    bool FailDefaults = false;
    // Counts calls of LoadValues, so a load that finds no file leaves it at 0.
    Integer Loads = 0;

protected:
    void SetDefaultValues() override {
        // Thrown before the first assignment, so the fields keep what they held.
        if (FailDefaults) throw EConvertError(u"zlé číslo");
        fText = u"text";
        fNumber = 7;
        fBounded = 50;
        fFlag = true;
    }
    void LoadValues(IQxSectionReader* AReader) override {
        ++Loads;
        // The field goes in as the default, so a missing key keeps what SetDefaultValues has just
        // stored.
        fText = AReader->ReadString(u"Text", fText);
        fNumber = AReader->ReadInteger(u"Number", fNumber);
        fBounded = AReader->ReadInteger(u"Bounded", 10, 100, 500); // a literal default beyond the range
        fFlag = AReader->ReadBool(u"Flag", fFlag);
    }
    void LogValues(IQxCfgSectionLog* ALog) override {
        // Logging goes through the getters, so it shows loaded values even if nothing has read the
        // section before.
        ALog->LogString(u"Text", GetText());
        ALog->LogInteger(u"Number", GetNumber());
        ALog->LogBool(u"Flag", GetFlag());
    }
    void GetSectionNames(TStrings* AList) override { AList->Add(u"Probe"); }

private:
    String fText;
    Integer fNumber = 0;
    Integer fBounded = 0;
    bool fFlag = false;
};

using TLoggedProbe = TLogged<TProbeACe>;

// A reader of our own that counts its opens and answers every integer with 42.
struct TCounting : TQxSettingsReader {
    // Static, because the container's factory makes the reader and the test never holds the object
    // itself.
    static inline Integer Opens = 0;
    void Open(const String& AFileName, const String& ASection) override {
        ++Opens;
        TQxSettingsReader::Open(AFileName, ASection);
    }
    Integer ReadInteger(const String&, Integer) override { return 42; }
};

class CfgReaderTest : public FrameTest {
protected:
    // fProbe takes no reference of its own: it points at the probe made last and is usable only
    // while something else keeps that probe alive.
    IPtr<IProbeACe> Probe(const String& AFile = String()) {
        fProbe = new TLoggedProbe;
        return Service<TLoggedProbe, IProbeACe>(fProbe, AFile);
    }
    TLoggedProbe* fProbe = nullptr;
};

TEST_F(CfgReaderTest, AMissingFileGivesTheDefaultsAndStillLogsFileAndSections) {
    IPtr<IProbeACe> p = Probe(Dir() + u"none.cfg");
    EXPECT_EQ(p->GetText(), u"text");
    EXPECT_EQ(p->GetNumber(), 7);
    EXPECT_EQ(p->GetBounded(), 50); // defaults applied, nothing read
    EXPECT_EQ(fProbe->Loads, 0);
    Supports<IQxCfgSectionACe>(p)->LogConfiguration();
    // Bounded is absent here because LogValues does not write it.
    EXPECT_EQ(Utf8Lines(fProbe->Log.Lines),
              (std::vector<std::string>{"", "LogConfiguration()", "-->", "FileName: " + ToUtf8(Dir()) + "none.cfg",
                                        "Section: Probe", "-----", "Text: text", "Number: 7", "Flag: Áno", "-----",
                                        "<--", ""}));
}

TEST_F(CfgReaderTest, ValuesOfTheFile) {
    struct {
        std::string body;
        std::string text;
        Integer number, bounded;
        bool flag;
    } cases[] = {
        {"Text=ahoj\nNumber=12\nBounded=60\nFlag=0\n", "ahoj", 12, 60, false},
        {"number=$10\nFLAG=5\n", "text", 16, 100, true},          // hexadecimal; a missing bounded key: clamped literal
        {"Number=dvanásť\nFlag=áno\nBounded=5\n", "text", 7, 10, true}, // words give the defaults; clamped up
        {"Bounded=2000\nText=\n", "", 7, 100, true},                // clamped down; an empty text is a value
    };
    for (const auto& c : cases) {
        // The Text of [Other] must not leak into the probe, and [PROBE] must be found although the
        // section is listed as "Probe": section names match in any letter case.
        IPtr<IProbeACe> p = Probe(Write("p.cfg", "[Other]\nText=x\n[PROBE]\n" + c.body));
        EXPECT_EQ(ToUtf8(p->GetText()), c.text) << c.body;
        EXPECT_EQ(p->GetNumber(), c.number) << c.body;
        EXPECT_EQ(p->GetBounded(), c.bounded) << c.body;
        EXPECT_EQ(p->GetFlag(), c.flag) << c.body;
        // The next round brings a new probe for the same interface, so this one is taken out of
        // the context first.
        Supports<IQxApplicationContextInternals>(fCtx)->UnregisterExtension(IProbeACe::IID, true);
    }
}

TEST_F(CfgReaderTest, ReloadReadsAgainAndAnEmptyNameGoesBackToTalmyrCfg) {
    const String a = Write("a.cfg", "[Probe]\nNumber=1\nText=a\n");
    const String b = Write("b.cfg", "[Probe]\nNumber=2\n");
    IPtr<IProbeACe> p = Probe(a);
    IPtr<IQxCfgSectionACe> s = Supports<IQxCfgSectionACe>(p);
    EXPECT_EQ(p->GetNumber(), 1);
    s->Reload(b);
    EXPECT_EQ(p->GetNumber(), 2);
    EXPECT_EQ(p->GetText(), u"text"); // a key missing from the new file reads as its default
    Write("b.cfg", "[Probe]\nNumber=3\n");
    EXPECT_EQ(p->GetNumber(), 2); // served from the field until a reload
    // Without an argument the last named file stays in use: b.cfg is read again and gives 3, not
    // the 1 of a.cfg.
    s->Reload();
    EXPECT_EQ(p->GetNumber(), 3);
    // An empty name is not the same as no argument: it drops b.cfg and returns to the default
    // file.
    s->Reload(String());
    EXPECT_EQ(fProbe->GetConfigFileName(), QRLTalmyrEnv::QRLPackagePath() + u"TALMYR.CFG");
}

TEST_F(CfgReaderTest, FailingDefaultsAreReportedThroughTheLoad) {
    IPtr<IProbeACe> p = Probe(Write("a.cfg", "[Probe]\nNumber=1\n"));
    // Set after creation, since the constructor has already applied the defaults once; the Reload
    // below meets the failure.
    fProbe->FailDefaults = true;
    try {
        Supports<IQxCfgSectionACe>(p)->Reload();
        FAIL() << "no exception";
    } catch (const ECfgReaderACe& e) {
        EXPECT_EQ(e.Message(),
                  u"Nie je možné načítať konfiguráciu.\r\nNie je možné nastaviť východiskové hodnoty.\r\nzlé číslo");
    }
    // the service stays not loaded: the next getter tries again
    fProbe->FailDefaults = false;
    EXPECT_EQ(p->GetNumber(), 1);
    // at creation the failure makes the creation fail
    struct TFailing : TProbeACe {
        TFailing() {
            FailDefaults = true;
            ApplyDefaultValues();
        }
    };
    // TProbeACe's own constructor still succeeds, as FailDefaults starts false; the second
    // ApplyDefaultValues throws. The exception leaves new, so delete is not reached.
    EXPECT_THROW(delete new TFailing, ECfgReaderACe);
}

TEST_F(CfgReaderTest, TheReaderComesFromTheUnitsContainer) {
    // The exchange must be in place before the first getter, because the reader is fetched when
    // the load runs.
    CfgReaderIOC()->Exchange(SSettingsReaderIOCName, [] {
        return IPtr<IInterface>(static_cast<IQxSectionReader*>(new TCounting));
    });
    IPtr<IProbeACe> p = Probe(Write("a.cfg", "[Probe]\nNumber=1\n"));
    EXPECT_EQ(p->GetNumber(), 42);
    EXPECT_EQ(TCounting::Opens, 1);
    CfgReaderIOC()->RestoreAll();
    // A reload asks the container again, so the restored reader now gives the file's 1 instead of
    // 42.
    Supports<IQxCfgSectionACe>(p)->Reload();
    EXPECT_EQ(p->GetNumber(), 1);
}

TEST_F(CfgReaderTest, OpeningAReaderTwiceIsAnAssertion) {
    TQxSettingsReader* r = new TQxSettingsReader;
    IPtr<IQxSectionReaderInternals> reader(static_cast<IQxSectionReaderInternals*>(r));
    const String file = Write("a.cfg", "[S]\nA=1\n");
    reader->Open(file, u"S");
    EXPECT_THROW(reader->Open(file, u"S"), EAssertionFailed);
    // The refused second Open leaves the first one intact: section and keys can still be read.
    EXPECT_EQ(r->GetSection(), u"S");
    TStringList keys;
    r->ReadSection(&keys);
    EXPECT_EQ(keys.Count(), 1);
    reader->Close();
    EXPECT_FALSE(reader->Exists(Dir())); // a folder is no file
    EXPECT_TRUE(reader->Exists(file));
}

TEST_F(CfgReaderTest, ConcurrentFirstUseLoadsOnce) {
    IPtr<IProbeACe> p = Probe(Write("a.cfg", "[Probe]\nNumber=9\n"));
    std::vector<std::thread> threads;
    std::atomic<Integer> wrong{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (p->GetNumber() != 9) ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Loads is a plain integer, read only after the joins. More than 1 would mean that a thread
    // began a load of its own while another was still loading.
    EXPECT_EQ(fProbe->Loads, 1);
}

TEST_F(CfgReaderTest, TheExtensionsLogLivesUntilItsLastUserHasFinished) {
    // the fixture has started the unit once; a second user starts and finishes it again
    InitializeAppContextExt();
    TQxCustomLog* log = GetAppContextExtensionLog();
    FinalizeAppContextExt();
    // Two starts and one finish leave one user, so the log must remain, and it must be the same
    // object rather than a new one.
    ASSERT_NE(GetAppContextExtensionLog(), nullptr);
    EXPECT_EQ(GetAppContextExtensionLog(), log);
    EXPECT_EQ(log->Name(), u"AppContextExtension");
    // the default log of every service is still there to be written to
    TProbeACe* probe = new TProbeACe;
    // Holds the reference that keeps the probe alive while the raw pointer is used below.
    IPtr<IProbeACe> keep(static_cast<IProbeACe*>(probe));
    EXPECT_EQ(probe->GetLog(), log);
    EXPECT_NO_THROW(probe->Log(llSeriousText, u"still here"));
}

} // namespace
