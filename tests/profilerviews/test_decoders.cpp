// The method-name decoders and the areas that name persist actions, scripts, backend calls and
// application-server calls by them, with and without a class descriptor in the repository.
#include <gtest/gtest.h>

#include <random>

#include "TestClock.h"

#include "ProfilerViewsTestSupport.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepos.h"
#include "controls/uQCLCheckBox.h"
#include "profilerviews/rProfilerPSAWrapper.h"
#include "profilerviews/rProfilerSCRWrapper.h"
#include "profilerviews/rProfilerSRVWrapper.h"
#include "profilerviews/rProfilerTCPWrapper.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerStatistics.h"
#include "profilerviews/uProfilingForm.h"
#include "system/uAppContext.h"
#include "runtime/iDisposable.h"
#include "scripteditor/uQxSynEdit.h"
#include "runtime/iQRLGuids.h"
#include "system/iQRLRegEx.h"
#include "system/uError.h"

using namespace profilerviews_test;

namespace {

// Checks how profiler method texts such as "Load?O12A=1" are split into a name, an action or
// operation number and data, and how the areas turn them into readable names and commands. The
// decoders are tried alone first, then through the areas without a top context, and then over a
// temporary repository that StoreDescriptors fills. That helper needs the top context, so a
// TopRepository has to exist before it is called. Two further tests compare the hand-written
// splitters with their regular expressions and bound their running time. The last test reaches the
// areas through the registered profiler service.
const TGUID CInvoice = QxGuid("{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CStored = QxGuid("{2B1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");

// Stores the persistent class "Faktúra" with actions, and a class descriptor "Sklad".
void StoreDescriptors() {
    {
        TQxPersistSQLClassDescriptor d(GetTopAppContext());
        // ASSERT_TRUE leaves just this helper when it fails; the calling test goes on and then
        // fails on the names it expects from the descriptors.
        ASSERT_TRUE(d.Open(CInvoice, toWriteOnly));
        d.SetName(u"Faktúra");
        d.SetCmdSelect(u"SELECT * FROM FA");
        d.SetCmdAllIDs(u"SELECT ID FROM FA");
        d.SetCmdInsert(u"INSERT INTO FA");
        d.SetCmdUpdate(u"UPDATE FA");
        d.SetCmdDelete(u"DELETE FROM FA");
        // Object actions and class actions are set by separate calls. A method text picks between
        // them by its letter: "?O12" leads to this command, "?C5" to the class action below.
        d.SetCmdObjectAction(12, u"UPDATE FA SET X=1");
        d.SetCmdObjectActionName(12, u"Zaúčtuj");
        // The blanks and the lower case are deliberate input: the details test expects this
        // command to be recognised as the placeholder and replaced by the call's parameters.
        d.SetCmdClassAction(5, u" {sql} ");
        d.SetCmdClassActionName(5, u"Prepočítaj");
        d.Flush();
    }
    TQxClassDescriptor c(GetTopAppContext());
    ASSERT_TRUE(c.Open(CStored, toWriteOnly));
    c.SetName(u"Sklad");
    c.Flush();
}

} // namespace

TEST(MethodDecoders, GroupsOfTheThreeLayouts) {
    rProfilerPSAWrapper::TQxMethodDecoder pa;
    ASSERT_TRUE(pa.Decode(u"a?O1b?C2x"));
    EXPECT_EQ(pa.GetMethodName(), u"a?O1b"); // the last ?O or ?C with digits
    EXPECT_FALSE(pa.GetIsObject());
    EXPECT_EQ(pa.GetActionNumber(), 2);
    EXPECT_EQ(pa.GetData(), u"x");
    ASSERT_TRUE(pa.Decode(u"Load?O12A=1\nB"));
    EXPECT_EQ(pa.GetData(), u"A=1\nB"); // the parameters may span lines
    EXPECT_TRUE(pa.GetIsObject());
    EXPECT_FALSE(pa.Decode(u"Load"));
    // The layout matches, so Decode still succeeds although the number exceeds 2147483647. A
    // caller has to look at the action number as well as at the result of Decode.
    ASSERT_TRUE(pa.Decode(u"Load?O99999999999"));
    EXPECT_EQ(pa.GetActionNumber(), -1); // too large for a number

    rProfilerTCPWrapper::TQxMethodDecoder tcp;
    // The first two parts are joined by a dot and the third is the operation: "Obj?Meth?3?414243"
    // gives "Obj.Meth", 3 and the data as undecoded text. A number without a known operation, such
    // as 9, still decodes and is named "Unknown", while the letter x in its place makes the whole
    // decode fail.
    const struct {
        const char16_t* Text;
        bool Decodes;
        const char16_t* Method;
        Integer Operation;
        const char16_t* Name;
        const char16_t* Data;
    } tcpCases[] = {{u"Obj?Meth?3?414243", true, u"Obj.Meth", 3, u"CallMethod", u"414243"},
                    {u"Obj?Meth?1?", true, u"Obj.Meth", 1, u"CreateObject", u""},
                    {u"Obj?Meth?7?", true, u"Obj.Meth", 7, u"Check", u""},
                    {u"Obj?Meth?9?00", true, u"Obj.Meth", 9, u"Unknown", u"00"},
                    {u"Obj?Meth?x?00", false, u"", 0, u"", u""},
                    {u"Obj.Meth", false, u"", 0, u"", u""}};
    for (const auto& c : tcpCases) {
        SCOPED_TRACE(ToUtf8(c.Text));
        ASSERT_EQ(tcp.Decode(c.Text), c.Decodes);
        // For a text that does not decode, the remaining columns are fillers and the decoder's
        // getters are not compared.
        if (!c.Decodes) continue;
        EXPECT_EQ(tcp.GetMethodName(), c.Method);
        EXPECT_EQ(tcp.GetOperation(), c.Operation);
        EXPECT_EQ(tcp.GetOperationName(), c.Name);
        EXPECT_EQ(tcp.GetData(), c.Data);
    }

    IPtr<rProfilerSRVWrapper::IQxMethodDecoder> srv(new rProfilerSRVWrapper::TQxMethodDecoder);
    ASSERT_TRUE(srv->Decode(u"Execute?C5"));
    EXPECT_EQ(srv->GetMethodName(), u"Execute");
    EXPECT_FALSE(srv->GetIsObject());
    EXPECT_EQ(srv->GetActionNumber(), 5);
    ASSERT_TRUE(srv->Decode(u"Refresh")); // the second alternative takes any text
    EXPECT_EQ(srv->GetMethodName(), u"Refresh");
    // With no action marker the whole text is the method name, and -1 stands for the absent
    // number.
    EXPECT_EQ(srv->GetActionNumber(), -1);
    // the two decoders with like operations answer only for their own interface
    EXPECT_FALSE(Supports<rProfilerPSAWrapper::IQxMethodDecoder>(srv));
    EXPECT_TRUE(Supports<IQxProfilerDataDecoder>(srv));
}

TEST(MethodDecoders, ParametersOfAPersistAction) {
    // Character 30 separates the parameters. Each one is shown as its name with a colon and its
    // value on the next line, and a rule of 80 dashes stands between two parameters but not after
    // the last.
    EXPECT_EQ(FormatPersistActionParams(String(u"A=1") + Char(30) + u"B=2"),
              u"A:\r\n1\r\n" + String(80, u'-') + u"\r\nB:\r\n2");
    // The first equals sign ends the name; later ones belong to the value, so the value here is
    // "a=b".
    EXPECT_EQ(FormatPersistActionParams(u"X=a=b"), u"X:\r\na=b");
    EXPECT_EQ(FormatPersistActionParams(u"\"Q\"=v"), u"\"Q\":\r\nv"); // quotes are not special
}

TEST(DecodingAreas, NamesWithoutARepository) {
    // The expectations below hold only without a repository. A test that creates a top context
    // must therefore dispose of it before it ends, as the destructor of TopRepository does.
    ASSERT_FALSE(GetTopAppContext());
    TQxProfilerDecodingAreaPSA pa;
    // A packed GUID is 26 characters long, so the size shows that the class text stays packed when
    // no descriptor can be read.
    EXPECT_EQ(pa.GetClassName(CallData(u"PA", QRLGuid::Pack(CInvoice), u"Load?O12")).size(), 26u);
    EXPECT_EQ(pa.GetMethodName(CallData(u"PA", QRLGuid::Pack(CInvoice), u"Load?O12")), u"Load");
    EXPECT_EQ(pa.GetMethodName(CallData(u"PA", u"TFoo", u"Plain")), u"Plain");
    TQxProfilerDecodingAreaTCP tcp;
    EXPECT_EQ(tcp.GetMethodName(CallData(u"TCP", u"X", u"Obj?Meth?3?414243")), u"Obj.Meth.CallMethod");
    EXPECT_EQ(tcp.GetMethodName(CallData(u"TCP", u"X", u"Obj?Meth?9?")), u"Obj.Meth.Unknown");
    EXPECT_EQ(tcp.GetMethodName(CallData(u"TCP", u"X", u"Ping")), u"Ping");
    TQxProfilerDecodingAreaAppServer srv;
    EXPECT_EQ(srv.GetClassName(CallData(u"SRV", u"TSrv", u"Execute?C5")), u"TSrv");
    // The persist area drops the marker even without a descriptor, as "Load" above shows. The
    // server area keeps "?C5" in the shown name unless a descriptor supplies a name for the
    // action.
    EXPECT_EQ(srv.GetMethodName(CallData(u"SRV", u"TSrv", u"Execute?C5")), u"Execute?C5");
    EXPECT_EQ(srv.GetMethodName(CallData(u"SRV", u"TSrv", u"Refresh")), u"Refresh");
}

TEST(DecodingAreas, ScriptNames) {
    TQxProfilerDecodingAreaSCR scr;
    const struct {
        const char16_t* Method;
        const char16_t* Shown;
    } cases[] = {{u"Report?Run?-1", u"Report.Run"},       {u"Report?Run?3", u"Report.Run.roll"},
                 {u"Report?Run?8", u"Report.Run.unknown"}, {u"Report?Run?0", u"Report.Run.lib"},
                 {u"Report??5", u"Report..service"},       {u"Imp?Go?4", u"Imp.Go.documentImportManager"}};
    for (const auto& c : cases) EXPECT_EQ(scr.GetMethodName(CallData(u"SCR", u"S", c.Method)), c.Shown);
    // A script text of another layout raises an assertion instead of being shown unchanged as in
    // the other areas. The exception is caught by hand because its message is checked too: it has
    // to quote both the text and the expression.
    try {
        scr.GetMethodName(CallData(u"SCR", u"S", u"Report.Run"));
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find(u"RegEx: Report.Run doesnt match (\\S+)\\?(\\S*)\\?(-?\\d+)"), String::npos);
    }
    // This text fits the layout, but its number is out of range. That raises a conversion error,
    // where the persist decoder answers -1.
    EXPECT_THROW(scr.GetMethodName(CallData(u"SCR", u"S", u"R?X?99999999999")), EConvertError);
    EXPECT_EQ(scr.GetClassName(CallData(u"SCR", u"Short", u"R?X?1")), u"Short");
}

TEST(DecodingAreas, NamesFromTheStoredDescriptors) {
    TopRepository repo;
    StoreDescriptors();
    const String invoice = QRLGuid::Pack(CInvoice);
    const String stored = QRLGuid::Pack(CStored);
    // A well-formed GUID for which nothing is stored, so it unpacks but finds no descriptor.
    const String unknown = QRLGuid::Pack(QxGuid("{9A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}"));

    TQxProfilerDecodingAreaPSA pa;
    EXPECT_EQ(pa.GetClassName(CallData(u"PA", invoice, u"Load?O12")), u"Faktúra");
    EXPECT_EQ(pa.GetClassName(CallData(u"PA", unknown, u"Load?O12")), unknown);
    // The name is built as action name, then method in brackets: "?O12" finds object action 12,
    // "Zaúčtuj", and "Load" is the part before the marker.
    EXPECT_EQ(pa.GetMethodName(CallData(u"PA", invoice, u"Load?O12")), u"Zaúčtuj(Load)");
    EXPECT_EQ(pa.GetMethodName(CallData(u"PA", invoice, u"Load?O7")), u"Load"); // an action without a name
    EXPECT_EQ(pa.GetMethodName(CallData(u"PA", unknown, u"Load?O12")), u"Load");
    // a class text that unpacks to nothing never answers the descriptor read before
    EXPECT_EQ(pa.GetClassName(CallData(u"PA", u"TFoo", u"Load?O12")), u"TFoo");
    EXPECT_EQ(pa.GetMethodName(CallData(u"PA", u"TFoo", u"Load?O12")), u"Load");

    TQxProfilerDecodingAreaAppServer srv;
    // The prefix "PA." depends on the method text: "Execute?C5" carries an action and gets it,
    // while "Refresh" on the same class below gives the bare class name.
    EXPECT_EQ(srv.GetClassName(CallData(u"SRV", invoice, u"Execute?C5")), u"PA.Faktúra");
    // The method is recognised in lower case too, and its spelling is kept inside the brackets.
    EXPECT_EQ(srv.GetMethodName(CallData(u"SRV", invoice, u"execute?C5")), u"Prepočítaj(execute)");
    EXPECT_EQ(srv.GetClassName(CallData(u"SRV", invoice, u"Refresh")), u"Faktúra");
    EXPECT_EQ(srv.GetMethodName(CallData(u"SRV", invoice, u"Refresh")), u"Refresh");
    EXPECT_EQ(srv.GetMethodName(CallData(u"SRV", unknown, u"ReadNext?O1")), u"ReadNext?O1");

    TQxProfilerDecodingAreaTCP tcp;
    EXPECT_EQ(tcp.GetClassName(CallData(u"TCP", stored, u"x")), u"Sklad");
    EXPECT_EQ(tcp.GetClassName(CallData(u"TCP", invoice, u"x")), u"Faktúra");
    EXPECT_EQ(tcp.GetClassName(CallData(u"TCP", u"Obj", u"x")), u"Obj");

    TQxProfilerDecodingAreaSCR scr;
    EXPECT_EQ(scr.GetClassName(CallData(u"SCR", stored, u"R?X?1")), u"Sklad");
    EXPECT_EQ(scr.GetClassName(CallData(u"SCR", unknown, u"R?X?1")), unknown);

    // the commands an application-server call ran
    TQxPersistDescriptorOf desc;
    rProfilerSRVWrapper::TQxMethodDecoder dec;
    // The descriptor and the decoder are captured by reference and reused for every command, so
    // each call also checks that nothing of the previous one shows through.
    auto command = [&](const char16_t* method) { return AppServerCommandText(desc, dec, CallData(u"SRV", invoice, method)); };
    // The method name selects the command: ObjectCount uses the statement for all IDs, Test and
    // load use the select, and Save uses the update. Names are matched without regard to case, and
    // a method with no command, such as Refresh, gives an empty text.
    EXPECT_EQ(command(u"ObjectCount"), u"SELECT ID FROM FA");
    EXPECT_EQ(command(u"Test"), u"SELECT * FROM FA");
    EXPECT_EQ(command(u"load"), u"SELECT * FROM FA");
    EXPECT_EQ(command(u"Insert"), u"INSERT INTO FA");
    EXPECT_EQ(command(u"Save"), u"UPDATE FA");
    EXPECT_EQ(command(u"Delete"), u"DELETE FROM FA");
    EXPECT_EQ(command(u"Action?O12"), u"UPDATE FA SET X=1");
    EXPECT_EQ(command(u"Refresh"), u"");
    EXPECT_THROW(command(u"Action?O3"), QxError); // an action the class does not have
}

namespace {

// The statistics of one call of a method, as the detail forms get them.
struct StatisticsMaker {
    IPtr<IQxProfilerOutput> Output = CFxProfilerOutputStatistic::New(nullptr);
    ~StatisticsMaker() { Dispose<IPtr<IQxProfilerOutput>>::Now(Output); }
    IPtr<IQxMethodStatistics> operator()(const String& AArea, const String& AClass, const String& AMethod) {
        return Supports<IQxProfilerOutputExportStatistics>(Output)->CreateMethodStatistics(
            CallData(AArea, AClass, AMethod), ogbAreaClassMethod);
    }
};

// The editor's text, without the line break its last line ends with.
template <class F> String Shown(const F& AForm) {
    String t = AForm->synText->Text();
    // The size is tested first because size() - 2 would wrap around for a shorter text. One line
    // break is removed at most, so an empty last line that belongs to the text survives.
    if (t.size() >= 2 && t.substr(t.size() - 2) == u"\r\n") t.resize(t.size() - 2);
    return t;
}

// The area is counted: its forms hold it.
template <class F> std::unique_ptr<F> DetailForm(const IPtr<IQxProfilerArea>& AArea) {
    // The base pointer owns the form until its type is known. If the cast fails, the form is
    // deleted here and the caller gets null; if it succeeds, release() hands over the ownership so
    // that the form is not deleted twice.
    std::unique_ptr<TForm> form(Supports<IQxProfilerAreaFrame>(AArea)->CreateForm(nullptr));
    auto* typed = dynamic_cast<F*>(form.get());
    if (typed) form.release();
    return std::unique_ptr<F>(typed);
}

} // namespace

TEST(DecodingAreas, DetailsOfPersistActionsAndServerCalls) {
    TopRepository repo;
    StoreDescriptors();
    const String invoice = QRLGuid::Pack(CInvoice);
    const String rs = String(1, Char(30));
    StatisticsMaker StatisticsOf;

    IPtr<IQxProfilerArea> pa(new TQxProfilerDecodingAreaPSA);
    auto paForm = DetailForm<rProfilerPSAWrapper::TQxProfilerPSAAreaForm>(pa);
    ASSERT_TRUE(paForm);
    EXPECT_EQ(paForm->GetFocusControl(), paForm->synText);
    // the action's command "{SQL}" gives way to the parameters
    paForm->UpdateData(StatisticsOf(u"PA", invoice, u"Load?C5A=1" + rs + u"B=2"));
    EXPECT_EQ(Shown(paForm), u"A:\r\n1\r\n" + String(80, u'-') + u"\r\nB:\r\n2");
    // An ordinary command stays and the parameters follow on a new line. Without parameters, as in
    // the next call, no empty line is added.
    paForm->UpdateData(StatisticsOf(u"PA", invoice, u"Save?O12P=x"));
    EXPECT_EQ(Shown(paForm), u"UPDATE FA SET X=1\r\nP:\r\nx");
    paForm->UpdateData(StatisticsOf(u"PA", invoice, u"Save?O12"));
    EXPECT_EQ(Shown(paForm), u"UPDATE FA SET X=1");
    // The form is reused, so a text that does not decode has to clear the command left by the
    // previous call.
    paForm->UpdateData(StatisticsOf(u"PA", invoice, u"Plain"));
    EXPECT_EQ(Shown(paForm), u"");
    EXPECT_THROW(paForm->UpdateData(StatisticsOf(u"PA", invoice, u"Save?O3")), QxError);
    // the check box wraps the long lines of a command; unchecked, they scroll sideways again
    paForm->SetBounds(0, 0, 300, 200);
    // Three words of 40 characters make 122 with the blanks, too long for a form 300 wide, and the
    // blanks give the editor places to wrap. Unwrapped, the text is a single row.
    paForm->synText->SetText(String(40, u'x') + u" " + String(40, u'y') + u" " + String(40, u'z'));
    EXPECT_EQ(paForm->synText->RowCount(), 1);
    paForm->cbxWordWrap->SetChecked(true);
    EXPECT_TRUE(paForm->synText->WordWrap());
    EXPECT_EQ(paForm->synText->ScrollBars(), ssVertical);
    EXPECT_GT(paForm->synText->RowCount(), 1);
    paForm->cbxWordWrap->SetChecked(false);
    EXPECT_FALSE(paForm->synText->WordWrap());
    EXPECT_EQ(paForm->synText->ScrollBars(), ssBoth);
    EXPECT_EQ(paForm->synText->RowCount(), 1);

    IPtr<IQxProfilerArea> srv(new TQxProfilerDecodingAreaAppServer);
    auto srvForm = DetailForm<rProfilerSRVWrapper::TQxProfilerAppServerAreaForm>(srv);
    ASSERT_TRUE(srvForm);
    srvForm->UpdateData(StatisticsOf(u"SRV", invoice, u"ObjectCount"));
    EXPECT_EQ(Shown(srvForm), u"SELECT ID FROM FA");
    srvForm->UpdateData(StatisticsOf(u"SRV", invoice, u"Test"));
    EXPECT_EQ(Shown(srvForm), u"SELECT * FROM FA");
    // The class text is no packed GUID, so there is no descriptor to take a command from, and the
    // select shown by the previous call must disappear.
    srvForm->UpdateData(StatisticsOf(u"SRV", u"TNoClass", u"Test"));
    EXPECT_EQ(Shown(srvForm), u"");
}

// The decoders split by hand what their expressions describe: on many texts over the characters that matter
// (question marks, the action letters, digits of two scripts, minus, blanks and line breaks) they give what
// the framework's regular expressions give.
TEST(MethodDecoders, SplittingByHandGivesTheGroupsOfTheExpressions) {
    struct TSplitter {
        const char16_t* Expression;
        // Split returns whether the text matches and fills the groups under the expression's own
        // numbering. Group 1 is at index 1, so the vector needs at least Groups + 1 entries; index
        // 0 is not compared.
        bool (*Split)(const String&, std::vector<String>&);
        Integer Groups;
    };
    const TSplitter splitters[] = {
        {DecoderSplit::cPersistAction, DecoderSplit::PersistAction, 4},
        {DecoderSplit::cAppServerCall, DecoderSplit::AppServerCall, 5},
        {DecoderSplit::cTcpCall, DecoderSplit::TcpCall, 4},
        {DecoderSplit::cScriptCall, DecoderSplit::ScriptCall, 3},
    };
    // The question mark is listed twice to be drawn in 2 of 13 cases, which makes texts with
    // several separators more frequent. 0x0663 is an Arabic-Indic digit and 0x2028 the Unicode
    // line separator; they test what counts as a digit and as a line end.
    const Char alphabet[] = {u'?', u'?', u'O', u'C', u'1', u'7', u'-', u'a', u' ', u'\n', u'\r', 0x0663, 0x2028};
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20261213);
    std::vector<String> texts = {u"", u"?", u"a?O1b?C2x", u"Obj?Meth?3?414243", u"Report?Run?-1", u"?O1",
                                 u"x ?a?-5", u"a?b?12?c\nd?e?3?f", u"\u0663?O\u0663"};
    for (Integer n = 0; n < 4000; ++n) {
        // Lengths run from 0 to 12, so empty texts are drawn as well.
        String text(random() % 13, u' ');
        for (Char& c : text) c = alphabet[random() % std::size(alphabet)];
        texts.push_back(text);
    }
    for (const TSplitter& s : splitters) {
        TQxRegEx re;
        re.SetRegEx(s.Expression);
        for (const String& text : texts) {
            re.SetSubject(text);
            const bool matches = re.Match();
            std::vector<String> groups;
            ASSERT_EQ(s.Split(text, groups), matches) << ToUtf8(s.Expression) << " on \"" << ToUtf8(text) << "\"";
            if (!matches) continue;
            // The expression may report fewer groups than the layout has. The splitter must then
            // leave the remaining ones empty rather than drop them, since they are read by index.
            for (Integer g = 1; g <= s.Groups; ++g)
                ASSERT_EQ(groups[size_t(g)], g <= re.SubExpressionCount() ? re.GetSubExpressions(g) : String())
                    << ToUtf8(s.Expression) << " on \"" << ToUtf8(text) << "\", group " << g;
        }
    }
}

// Method texts come from saved profile files too: a long text of question marks, action letters or digits
// costs time in proportion to its length (a search for the expressions took minutes for a few thousand).
TEST(MethodDecoders, LongTextsAreDecodedInLinearTime) {
    rProfilerPSAWrapper::TQxMethodDecoder pa;
    rProfilerTCPWrapper::TQxMethodDecoder tcp;
    rProfilerSRVWrapper::TQxMethodDecoder srv;
    TQxProfilerDecodingAreaSCR scr;
    auto repeat = [](const String& APiece, size_t ACount) {
        String text;
        text.reserve(APiece.size() * ACount);
        for (size_t i = 0; i < ACount; ++i) text += APiece;
        return text;
    };
    // The texts are 180001 to 200002 characters long. They repeat beginnings of a layout, which
    // offer a search a new starting point every few characters; some end in a piece that completes
    // a layout or breaks the pattern.
    const std::vector<String> texts = {String(200000, u'?'), repeat(u"?O", 100000), repeat(u"?1", 100000),
                                       repeat(u"?-", 100000), repeat(u"a?", 100000) + u"?1",
                                       repeat(u"?1?", 60000) + u"x"};
    // CPU time of this thread is measured, so other load on the machine does not count against the
    // limit.
    const auto started = ThreadCpuTime();
    Integer decoded = 0;
    for (const String& text : texts) {
        decoded += pa.Decode(text) + tcp.Decode(text) + srv.Decode(text);
        // The script area throws for a text that does not match. The exception is an expected
        // outcome here and merely leaves the count unchanged.
        try {
            scr.GetMethodName(CallData(u"SCR", u"S", text));
            ++decoded;
        } catch (const Exception&) {
        }
    }
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(3));
    // the last ones hold every layout
    EXPECT_GT(decoded, 6);
    ASSERT_TRUE(tcp.Decode(texts.back()));
    // Every number in the last text is 1, so the operation is 1 whichever "?1?" the decoder
    // settles on.
    EXPECT_EQ(tcp.GetOperation(), 1);
}

// The areas as the module's start-up registers them: business objects, rolls and datasets are named by the
// stored class descriptor.
TEST(DecodingAreas, TheStartedAreasNameClassesByTheirDescriptors) {
    TopRepository repo;
    StoreDescriptors();
    InitializeProfilerViews();
    IPtr<IQxApplicationContext> context(new TQxApplicationContext);
    // The cast chooses the interface through which the object is handed over as IInterface, the
    // same one whose IID it is registered under.
    Supports<IQxApplicationContextInternals>(context)->RegisterExtension(
        IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(context);
    RegisterProfilerAreas(service);
    // The controller is a second interface of the same service object, so it finds the areas
    // registered just above.
    IPtr<IQxProfilerACeController> controller = Supports<IQxProfilerACeController>(service);
    const String stored = QRLGuid::Pack(CStored);
    const String unknown = QRLGuid::Pack(QxGuid("{9A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}"));
    const String notPacked = u"0123456789abcdefghijklmnop"; // 26 characters, not of the packed alphabet
    // BO, ROL and DT replace a packed GUID by the stored name and keep a text that has no
    // descriptor or cannot be unpacked. PCH is the counter-example: it shows even the stored GUID
    // unchanged.
    const struct {
        const char16_t* Area;
        String Text;
        String Shown;
    } cases[] = {{u"BO", stored, u"Sklad"},         {u"ROL", stored, u"Sklad"},     {u"DT", stored, u"Sklad"},
                 {u"BO", unknown, unknown},         {u"BO", u"TQxFoo", u"TQxFoo"},  {u"DT", notPacked, notPacked},
                 {u"ROL", u"TQxFoo", u"TQxFoo"},    {u"PCH", stored, stored}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(String(c.Area) + u" " + c.Text));
        EXPECT_EQ(controller->FindArea(c.Area)->GetClassName(CallData(c.Area, c.Text, u"M")), c.Shown);
    }
    // Both references to the service are given up before the context holding it is disposed, and
    // the views are finalized after that. The repository outlives them all, as its destructor runs
    // at the end of the test.
    controller = nullptr;
    service = nullptr;
    Supports<IQxDisposable>(context)->Dispose();
    FinalizeProfilerViews();
}
