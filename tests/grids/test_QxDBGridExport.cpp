// The data grid's rows as text and as a spreadsheet: header and row lines that texts cannot break, the
// clipboard and string-list copies of marked rows, and the .xlsx export read back from its zip.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "FreeingAtFiring.h"
#include "TestTempFolder.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "controls/iDataSet.h"
#include "controls/uQxWaitWin.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridExport.h"
#include "datasets/uDataset.h"
#include "db/LaterCloser.h"
#include "persist/uParamsStream.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/System.h"
#include "platform/vcl/Forms.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "profiler/iProfilerOutput.h"
#include "runtime/iDisposable.h"
#include "system/uAppContext.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uQRLStringList.h"
#include "system/uLogs.h"

namespace {

// One entry of the zip as text.
std::string ZipEntry(const String& AFile, const char* AName) {
    int err = 0;
    zip_t* z = zip_open(ToUtf8(AFile).c_str(), ZIP_RDONLY, &err);
    if (!z) return {};
    std::string data;
    if (zip_file_t* f = zip_fopen(z, AName, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, size_t(n));
        zip_fclose(f);
    }
    zip_close(z);
    return data;
}

std::string Attr(const std::string& AElement, const std::string& AName) {
    std::smatch m;
    if (std::regex_search(AElement, m, std::regex("\\b" + AName + "=\"([^\"]*)\""))) return m[1];
    return {};
}

std::string Unescape(std::string s) {
    for (auto [from, to] : {std::pair<const char*, const char*>{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"},
                            {"&amp;", "&"}}) {
        for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, strlen(from), to);
    }
    return s;
}

// The sheet of an exported .xlsx: each cell's type, value and number format, and each column's width.
struct TSheet {
    struct TCell {
        std::string Type;  // "n" a number, "s" a text
        std::string Value;
        std::string Format;
    };
    std::map<std::string, TCell> Cells;  // by reference, "B2"
    std::map<int, double> Widths;         // by column, from 1

    explicit TSheet(const String& AFile) {
        const std::string sheet = ZipEntry(AFile, "xl/worksheets/sheet1.xml");
        const std::string styles = ZipEntry(AFile, "xl/styles.xml");
        const std::string shared = ZipEntry(AFile, "xl/sharedStrings.xml");
        // (scanned by hand: a regex recurses per character and long texts overflow the stack)
        std::vector<std::string> strings;
        for (size_t p = shared.find("<si>"); p != std::string::npos; p = shared.find("<si>", p + 1)) {
            const size_t end = shared.find("</si>", p);
            const size_t t = shared.find("<t", p);
            std::string text;
            if (t < end) {
                const size_t open = shared.find('>', t);
                if (shared[open - 1] != '/') text = shared.substr(open + 1, shared.find("</t>", open) - open - 1);
            }
            strings.push_back(Unescape(text));
        }
        std::map<std::string, std::string> fmts = {{"0", ""},          {"1", "0"},      {"2", "0.00"},
                                                   {"3", "#,##0"},     {"4", "#,##0.00"}, {"49", "@"},
                                                   {"14", "m/d/yyyy"}, {"22", "m/d/yyyy h:mm"}};
        const std::regex nf("<numFmt [^>]*/>");
        for (std::sregex_iterator i(styles.begin(), styles.end(), nf), e; i != e; ++i)
            fmts[Attr(i->str(), "numFmtId")] = Unescape(Attr(i->str(), "formatCode"));
        std::vector<std::string> xfs;
        const size_t cx = styles.find("<cellXfs");
        const std::string cellXfs = styles.substr(cx, styles.find("</cellXfs>") - cx);
        const std::regex xf("<xf [^>]*>");
        for (std::sregex_iterator i(cellXfs.begin(), cellXfs.end(), xf), e; i != e; ++i)
            xfs.push_back(fmts[Attr(i->str(), "numFmtId")]);
        for (size_t p = sheet.find("<c "); p != std::string::npos; p = sheet.find("<c ", p + 1)) {
            const size_t close = sheet.find('>', p);
            const bool empty = sheet[close - 1] == '/';
            const std::string attrs = sheet.substr(p + 3, close - p - 3 - (empty ? 1 : 0));
            TCell cell;
            cell.Type = Attr(attrs, "t") == "s" ? "s" : "n";
            if (!empty && sheet.compare(close + 1, 3, "<v>") == 0)
                cell.Value = sheet.substr(close + 4, sheet.find("</v>", close) - close - 4);
            if (cell.Type == "s" && !cell.Value.empty()) cell.Value = strings.at(size_t(std::stoi(cell.Value)));
            const std::string s = Attr(attrs, "s");
            cell.Format = s.empty() ? "" : xfs.at(size_t(std::stoi(s)));
            Cells[Attr(attrs, "r")] = cell;
        }
        const std::regex col("<col [^>]*/>");
        for (std::sregex_iterator i(sheet.begin(), sheet.end(), col), e; i != e; ++i)
            Widths[std::stoi(Attr(i->str(), "min"))] = std::stod(Attr(i->str(), "width"));
    }
};

// Numbers in texts follow the session's format settings: "," in the expected texts stands for its separator.
String Dec(String AText) {
    const Char sep = QRLFloat::FormatFloat(u"0.0", 0.5)[1];
    for (Char& c : AText)
        if (c == u',') c = sep;
    return AText;
}

std::string ReadFile(const String& AName) {
    std::ifstream f(ToUtf8(AName), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A memory dataset whose data protection hides the fields named in Hidden.
class TProtectedMemoryData : public TRxMemoryData, public IQxDatasetDataProtection {
public:
    std::vector<String> Hidden;
    HRESULT QueryInterface(const TGUID&, void** obj) override {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    bool Accessible(const String& AFieldName, const String&) override {
        return std::find(Hidden.begin(), Hidden.end(), AFieldName) == Hidden.end();
    }
    bool AccessibleByField(TField* AField) override { return Accessible(AField->FieldName(), String()); }
};

// The selection handler of the grid set (or taken away).
void SetSelectionHandler(TQxDBGrid* AGrid, TQxDbGridAfterSelectionChangedEvent AHandler) {
    AGrid->AfterSelectionChanged = AHandler;
}

struct ExportGrid : ::testing::Test {
    std::unique_ptr<TRxMemoryData> ds;
    TProtectedMemoryData* protection = nullptr;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
    TInteractionScript script;

    void SetUp() override {
        CreateTopAppContext();
        InstallGridStyles();
        SetInteractionScript(&script);
        TScriptedDialogs::Install();
        MakeData();
        MakeForm();
    }
    // Four records of every kind of field.
    void MakeData() {
        ds = std::make_unique<TProtectedMemoryData>();
        protection = static_cast<TProtectedMemoryData*>(ds.get());
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 40);
        ds->FieldDefs()->Add(u"Amount", ftFloat);
        ds->FieldDefs()->Add(u"Born", ftDateTime);
        ds->FieldDefs()->Add(u"Note", ftString, 200);
        ds->FieldDefs()->Add(u"Memo", ftMemo);
        ds->Open();
        static_cast<TNumericField*>(ds->FieldByName(u"Amount"))->SetDisplayFormat(u"#,##0.00");
        const String longNote(150, u'x');
        ds->AppendRecord({1, String(u"Plain"), 1234.5, VarFromDateTime(EncodeDate(2020, 3, 15)), String(u"a")});
        ds->AppendRecord({2, String(u"Say \"hi\"\tnow"), 0.25, Variant(), String(u"line1\r\nline2")});
        ds->AppendRecord({3, String(u"0042"), 1234567.891, VarFromDateTime(EncodeDate(2021, 1, 1) + 0.5), longNote});
        ds->AppendRecord({4, String(u"Four"), -7.0, Variant(), Variant()});
        ds->First();
        source.SetDataSet(ds.get());
    }
    void MakeForm() {
        form = new TForm();
        form->SetBounds(0, 0, 620, 300);
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 600, 280);
        grid->SetDataSource(&source);
        grid->SetMultiSelect(true);
        form->Show();
        for (const char16_t* f : {u"ID", u"Name", u"Amount"}) AddColumn(f, f);
        AddColumn(u"", u"Empty");  // neither a field nor an extender
        AddColumn(u"Born", u"Born");
        AddColumn(u"Note", u"Note");
        TQxColumn* sum = AddColumn(u"", u"Sum");
        auto& x = sum->ColExtender()->Settings();
        x.Active = true, x.ColumnID = u"SUMCOL", x.FieldName = u"Amount", x.DisplayMask = u"#,##0.0";
    }
    void TearDown() override {
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        SetInteractionScript(nullptr);
        RegisterDialogServices(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    TQxColumn* AddColumn(const String& AField, const String& ACaption) {
        auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
        c->SetFieldName(AField);
        c->Title()->SetCaption(ACaption);
        return c;
    }
    void GoTo(Integer id) { ds->Locate(u"ID", Variant(id), 0); }
    void Mark(std::initializer_list<Integer> ids) {
        for (Integer id : ids) {
            GoTo(id);
            grid->SelectedRows()->SetCurrentRowSelected(true);
        }
    }
    Integer Id() { return ds->FieldByName(u"ID")->AsInteger(); }
    std::vector<Integer> Marked() {
        std::vector<Integer> ids;
        for (const TBytes& b : grid->SelectedRows()->ToArray()) {
            const TBytes keep = ds->Bookmark();
            ds->GotoBookmark(b);
            ids.push_back(Id());
            ds->GotoBookmark(keep);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

}  // namespace

TEST_F(ExportGrid, LinesKeepTheirColumnsWhateverTheTexts) {
    TQRLStringList names;
    String header;
    grid->BuildHeaderLine(header, &names, ds.get());
    EXPECT_EQ(header, u"ID\tName\tAmount\tEmpty\tBorn\tNote\tSum");
    EXPECT_EQ(names.Count(), 7);
    GoTo(2);
    TQxMultiLineCells multi;
    Integer counter = 5;
    String line;
    grid->BuildRowLine(line, &names, ds.get(), &multi, counter);
    // quotes doubled, the tab and the line break made blanks, the empty column's cell kept
    EXPECT_EQ(line, u"2\t\"Say \"\"hi\"\" now\"\t" + Dec(u"0,25") + u"\t\t\t\"line1 line2\"\t" + Dec(u"0,3"));
    EXPECT_EQ(counter, 6);
    ASSERT_EQ(multi.size(), 1u);
    EXPECT_EQ(multi[0].Text, u"\"line1\r\nline2\"\t");
    EXPECT_EQ(multi[0].Pos.X, 6);
    EXPECT_EQ(multi[0].Pos.Y, 5);
    // every row has as many cells as the header
    for (Integer id : {1, 2, 3, 4}) {
        GoTo(id);
        grid->BuildRowText(line, &names, ds.get());
        EXPECT_LE(std::count(line.begin(), line.end(), u'\t'), 6) << id;
        EXPECT_EQ(line.find(u'\n'), String::npos);
    }
    GoTo(1);
    grid->BuildRowText(line, &names, ds.get());
    EXPECT_EQ(line.substr(0, line.find(u"\t\"a\"")).substr(0, 22), u"1\t\"Plain\"\t" + Dec(u"1234,50") + u"\t\t\"03");
}

// A number without a value, and a date without one, leave their cells empty: a zero would be a value nobody entered.
TEST_F(ExportGrid, EmptyNumbersAndDatesLeaveEmptyCells) {
    GoTo(4);
    ds->Edit();
    ds->FieldByName(u"Amount")->Clear();
    ds->Post();
    TQRLStringList names;
    String header, line;
    grid->BuildHeaderLine(header, &names, ds.get());
    grid->BuildRowText(line, &names, ds.get());
    EXPECT_EQ(line, u"4\t\"Four\"\t\t\t\t\"\"\t" + Dec(u"0,0"));  // ID, Name, Amount, Empty, Born, Note, Sum
}

TEST_F(ExportGrid, TextFilesAreWrittenInTheirCodePage) {
    char dir[256];
    snprintf(dir, sizeof dir, "%s", TestTempTemplate("grid_text").c_str());
    ASSERT_NE(mkdtemp(dir), nullptr);
    const String name = FromUtf8(std::string(dir) + "/rows.txt");
    // UTF-8 with its mark; a Central European code page without one; an existing file is replaced
    TQxDBGrid::WriteTextFile(name, u"Ťava\tčaj\r\n", 65001);
    EXPECT_EQ(ReadFile(name), "\xEF\xBB\xBF\xC5\xA4" "ava\t\xC4\x8D" "aj\r\n");
    TQxDBGrid::WriteTextFile(name, u"Ťava", 1250);
    EXPECT_EQ(ReadFile(name), "\x8D" "ava");
    EXPECT_ANY_THROW(TQxDBGrid::WriteTextFile(name, u"x", 12345678));
    EXPECT_ANY_THROW(TQxDBGrid::WriteTextFile(FromUtf8(std::string(dir) + "/no/such/dir.txt"), u"x", 65001));
    std::filesystem::remove_all(dir);
}

TEST_F(ExportGrid, DisplayFormatsBecomeInvariantNumberFormats) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u"@"},        {u"#,##0.00", u"#,##0.00"}, {u"0.##", u"0"}, {u"#,##0", u"#,##0"},
        {u"0.000;-0.000", u"0.000"}, {u"#.#0", u"0.0"},  {u"# ##0", u"0"},
    };
    for (auto [from, to] : cases) EXPECT_EQ(ConvertDisplayFormatToExcelFormat(from), to) << ToUtf8(from);
}

TEST_F(ExportGrid, MarkedRowsBecomeASpreadsheetOfTypedValues) {
    struct Filter : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } filter;
    // by record numbers, and by bookmarks on a filtered dataset
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered);
        if (filtered) {
            ds->SetOnFilterRecord(TFilterRecordEvent(&filter, &Filter::Accept));
            ds->SetFiltered(true);
        }
        EXPECT_EQ(grid->IsDataSetSequenced(), !filtered);
        Mark({3, 2});
        GoTo(4);
        EXPECT_FALSE(SpreadsheetViewerAvailable());  // a script drives the process: nobody looks
        grid->ExportData(false, 0);
        // the text file: UTF-8 with its mark, the header and the two rows in dataset order
        const std::string text = ReadFile(grid->LastExportTextFileName());
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
        EXPECT_NE(text.find("\r\n2\t\"Say \"\"hi\"\" now\""), std::string::npos);

        TSheet sheet(grid->LastExportFileName());
        EXPECT_EQ(sheet.Cells["A1"].Value, "ID");
        EXPECT_EQ(sheet.Cells["D1"].Value, "Empty");
        EXPECT_EQ(sheet.Cells["G1"].Value, "Sum");
        // row 2 is ID 2, row 3 is ID 3
        EXPECT_EQ(sheet.Cells["A2"].Type, "n");
        EXPECT_EQ(sheet.Cells["A2"].Value, "2");
        EXPECT_EQ(sheet.Cells["B2"].Type, "s");
        EXPECT_EQ(sheet.Cells["B2"].Value, "Say \"hi\"\tnow");
        EXPECT_EQ(sheet.Cells["B2"].Format, "@");
        EXPECT_EQ(sheet.Cells["B3"].Value, "0042");  // a text: its leading zeros stay
        EXPECT_EQ(sheet.Cells["C2"].Type, "n");
        EXPECT_EQ(sheet.Cells["C2"].Value, "0.25");
        EXPECT_EQ(sheet.Cells["C2"].Format, "#,##0.00");
        EXPECT_EQ(sheet.Cells["C3"].Value, "1234567.891");
        EXPECT_EQ(sheet.Cells.count("D2"), 0u);  // the empty column has no value
        EXPECT_EQ(sheet.Cells.count("E2"), 0u);  // no date
        EXPECT_EQ(sheet.Cells["E3"].Type, "n");  // a date is its day number
        EXPECT_EQ(sheet.Cells["E3"].Value, "44197.5");
        EXPECT_EQ(sheet.Cells["E3"].Format, "dd.mm.yyyy hh:mm:ss");
        EXPECT_EQ(sheet.Cells["F2"].Value, "line1\nline2");  // the line break stays in its cell
        EXPECT_EQ(sheet.Cells["G2"].Type, "n");
        EXPECT_EQ(sheet.Cells["G2"].Format, "#,##0.0");
        EXPECT_EQ(sheet.Cells["G2"].Value, "0.3");  // the computed text, as a number
        // widths fitted to the longest text, never over 100
        EXPECT_LT(sheet.Widths[1], 8);
        EXPECT_GT(sheet.Widths[2], 12);
        EXPECT_NEAR(sheet.Widths[6], 100, 1);
        // the grid is as it was
        EXPECT_EQ(grid->DataSource(), &source);
        EXPECT_EQ(Id(), 4);
        EXPECT_EQ(Marked(), (std::vector<Integer>{2, 3}));
    }
    ds->SetFiltered(false);
    ds->SetOnFilterRecord(TFilterRecordEvent());
}

TEST_F(ExportGrid, TheSpreadsheetIsShownOnlyToAPerson) {
    struct TEnv {
        const char* Name;
        std::string Old;
        bool Had;
        explicit TEnv(const char* AName) : Name(AName), Had(std::getenv(AName) != nullptr) {
            if (Had) Old = std::getenv(AName);
        }
        ~TEnv() { Had ? setenv(Name, Old.c_str(), 1) : unsetenv(Name); }
    } display("DISPLAY"), wayland("WAYLAND_DISPLAY"), ci("CI");
    const struct {
        bool Script;
        const char* Display;
        const char* Ci;
        bool Shown;
    } cases[] = {
        {false, ":5", nullptr, true}, {true, ":5", nullptr, false}, {false, nullptr, nullptr, false},
        {false, ":5", "true", false},
    };
    for (const auto& c : cases) {
        SetInteractionScript(c.Script ? &script : nullptr);
        c.Display ? setenv("DISPLAY", c.Display, 1) : unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        c.Ci ? setenv("CI", c.Ci, 1) : unsetenv("CI");
        EXPECT_EQ(SpreadsheetViewerAvailable(), c.Shown) << c.Script << (c.Display ? c.Display : "-") << (c.Ci ? c.Ci : "-");
    }
    SetInteractionScript(&script);
}

TEST_F(ExportGrid, WithoutMarksTheCurrentRowIsExportedAndALargeSelectionIsAsked) {
    GoTo(3);
    // a text longer than a sheet's cell holds is cut to what it holds
    AddColumn(u"Memo", u"Memo");
    ds->Edit();
    ds->FieldByName(u"Memo")->SetAsString(String(40000, u'y'));
    ds->Post();
    grid->ExportData(false, 0);
    TSheet sheet(grid->LastExportFileName());
    EXPECT_EQ(sheet.Cells["A2"].Value, "3");
    EXPECT_EQ(sheet.Cells.count("A3"), 0u);
    EXPECT_EQ(sheet.Cells["H2"].Value.size(), 32767u);
    EXPECT_TRUE(Marked().empty());
    // more marked rows than the limit: the question; No exports nothing
    Mark({1, 2});
    const String before = grid->LastExportFileName();
    TScriptedDialogs::Answers = {mrNo};
    grid->ExportData(true, 1);
    EXPECT_EQ(grid->LastExportFileName(), before);
    ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_EQ(TScriptedDialogs::Shown[0],
              u"Kopírovanie|Je označených 2 záznamov. Operácia kopírovania môže trvať i dlhšiu dobu.\r\n"
              u"Naozaj si želáte pokračovať?");
    // as many as the limit: no question
    grid->ExportData(true, 2);
    EXPECT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_NE(grid->LastExportFileName(), before);
}

// ---- the clipboard -------------------------------------------------------------------------------------------------
TEST_F(ExportGrid, TheSecondClipboardCopyTakesTheMarkedRowsNotTheCurrentOne) {
    Mark({3, 1});
    GoTo(4);
    grid->SaveDataToClipboard2(false, 0);
    const String text = Clipboard()->AsText();
    TStringList lines;
    lines.SetText(text);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.Strings(1).substr(0, 2), u"1\t");
    EXPECT_EQ(lines.Strings(2).substr(0, 2), u"3\t");
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(Marked(), (std::vector<Integer>{1, 3}));
    // a marked row deleted meanwhile is left out and no longer marked
    GoTo(1);
    const TBytes gone = ds->Bookmark();
    ds->Delete();
    grid->SelectedRows()->InsertBookmark(gone);
    grid->SaveDataToClipboard2(false, 0);
    lines.SetText(Clipboard()->AsText());
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(Marked(), (std::vector<Integer>{3}));
    // the family by IDs needs a data dataset: the clipboard stays
    Clipboard()->SetAsText(u"kept");
    grid->SaveDataToClipboard(false, 0);
    EXPECT_EQ(Clipboard()->AsText(), u"kept");
}

TEST_F(ExportGrid, ACellIsCopiedWithoutThousandsSeparators) {
    GoTo(3);
    TDBGridOptions o = grid->Options();
    o.Exclude(dgRowSelect);
    grid->SetOptions(o);
    grid->SetSelectedIndex(2);
    ASSERT_EQ(grid->SelectedIndex(), 2);
    grid->CopyCellContentToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), Dec(u"1234567,89"));
    grid->SetSelectedIndex(1);
    grid->CopyCellContentToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"0042");
    Clipboard()->SetAsText(u"kept");
    grid->SetSelectedIndex(3);  // no field, no extender
    grid->CopyCellContentToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"kept");
}

// A composite "$value$unit" column whose value or unit field the dataset lacks still has both cells in every
// row, so the values after it stay under their own headings.
// The column last pressed is gone (deleted since): the cell of the selected column is copied.
TEST_F(ExportGrid, ACellOfAPressedColumnDeletedSinceIsNotRead) {
    GoTo(3);
    TDBGridOptions o = grid->Options();
    o.Exclude(dgRowSelect);
    grid->SetOptions(o);
    std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>(grid->Width(), grid->Height());
    grid->PaintTo(picture->Canvas(), 0, 0);  // the rows are laid out
    const TRect r = grid->CellRect(3, 2);    // the Amount column
    const LPARAM at = LPARAM(((r.Top + 4) << 16) | (r.Left + 4));
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at);
    ASSERT_NE(grid->PressedCol(), nullptr);
    ASSERT_EQ(grid->PressedCol()->FieldName(), u"Amount");
    grid->DeleteColumnByFieldName(u"Amount");
    GoTo(3);  // the press moved to its row
    grid->SetSelectedIndex(1);
    grid->CopyCellContentToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"0042");
}

TEST_F(ExportGrid, ACompositeColumnKeepsItsCellsWhenAFieldIsMissing) {
    for (const char16_t* composite : {u"$Amount$Unit", u"$Weight$Name"}) {
        SCOPED_TRACE(ToUtf8(composite));
        grid->Columns()->Clear();
        AddColumn(u"ID", u"ID");
        AddColumn(composite, u"Composite");
        AddColumn(u"Note", u"After");
        TQRLStringList names;
        String header, line;
        grid->BuildHeaderLine(header, &names, ds.get());
        GoTo(1);
        grid->BuildRowText(line, &names, ds.get());
        const auto cells = [](const String& AText) {
            std::vector<String> r(1);
            for (Char c : AText)
                if (c == u'\t') r.emplace_back(); else r.back() += c;
            return r;
        };
        const std::vector<String> heads = cells(header), values = cells(line);
        ASSERT_EQ(heads.size(), 4u);
        EXPECT_EQ(heads[3], u"After");
        ASSERT_EQ(values.size(), 4u) << ToUtf8(line);
        EXPECT_EQ(values[3], u"\"a\"") << "the note stays under its heading";
    }
}

// What data protection hides is never handed out: not by a cell copy, not by the row copies, not by the export.
TEST_F(ExportGrid, AHiddenFieldLeavesTheGridOnlyAsStars) {
    protection->Hidden = {u"Amount", u"Name"};
    GoTo(3);
    TDBGridOptions o = grid->Options();
    o.Exclude(dgRowSelect);
    grid->SetOptions(o);
    for (Integer column : {1, 2}) {
        grid->SetSelectedIndex(column);
        grid->CopyCellContentToClipboard();
        EXPECT_EQ(Clipboard()->AsText(), u"*****") << column;
    }
    grid->SaveDataToClipboard2(false, 0);
    const String copied = Clipboard()->AsText();
    EXPECT_NE(copied.find(u"3\t\"*****\"\t\"*****\""), String::npos) << ToUtf8(copied);
    EXPECT_EQ(copied.find(u"0042"), String::npos);
    grid->ExportData(false, 0);
    const std::string text = ReadFile(grid->LastExportTextFileName());
    EXPECT_EQ(text.find("0042"), std::string::npos);
    TSheet sheet(grid->LastExportFileName());
    EXPECT_EQ(sheet.Cells["B2"].Value, "*****");
    EXPECT_EQ(sheet.Cells["C2"].Value, "*****");
    protection->Hidden.clear();
    grid->SetSelectedIndex(1);
    grid->CopyCellContentToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"0042");
}

// An export that fails half way (a row's text cannot be read) brings the marks, the position and the data source
// back, on a plain dataset as on a data dataset.
TEST_F(ExportGrid, AFailedExportLeavesTheMarksAndThePosition) {
    struct TFailing : TObject {
        void GetText(TField* Sender, String& AText, bool) {
            if (Sender->DataSet()->FieldByName(u"ID")->AsInteger() == 3) throw Exception(u"nečitateľné");
            AText = Sender->AsString();
        }
    } failing;
    ds->FieldByName(u"Note")->OnGetText = TFieldGetTextEvent(&failing, &TFailing::GetText);
    Mark({2, 3});
    GoTo(4);
    EXPECT_THROW(grid->ExportData(false, 0), Exception);
    EXPECT_EQ(grid->DataSource(), &source);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(Marked(), (std::vector<Integer>{2, 3}));
    EXPECT_THROW(grid->SaveDataToClipboard2(false, 0), Exception);
    EXPECT_EQ(Marked(), (std::vector<Integer>{2, 3}));
    ds->FieldByName(u"Note")->OnGetText = TFieldGetTextEvent();
}

// The dataset's AfterScroll frees the grid's form, or the dataset, at a later firing (each of them in turn) while
// the marked rows are copied or exported: the work goes no further, nothing is copied before the position returns,
// and the grid left over no dataset has its data source back.
TEST_F(ExportGrid, ACopyOrExportWhoseAfterScrollFreesTheFormOrTheDatasetGoesNoFurther) {
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"the second clipboard copy", [&] { grid->SaveDataToClipboard2(false, 0); }},
        {"the export", [&] { grid->ExportData(false, 0); }},
    };
    for (const Case& c : cases) {
        // how often the work fires the handler when nothing is freed
        if (!form) MakeForm();
        if (!ds) MakeData();
        Mark({3, 1});
        GoTo(4);
        dbtests::TLaterCloser counter;
        counter.At = 0;
        ds->AfterScroll = TDataSetNotifyEvent(&counter, &dbtests::TLaterCloser::DataSet);
        c.work();
        ds->AfterScroll = TDataSetNotifyEvent();
        ASSERT_GE(counter.Calls, 2) << c.name;
        for (const bool freesData : {false, true})
            for (Integer at = 2; at <= counter.Calls; ++at) {
                SCOPED_TRACE(testing::Message() << c.name << (freesData ? ", the dataset" : ", the form") << " at " << at);
                if (!form) MakeForm();
                if (!ds) MakeData();
                Mark({3, 1});
                GoTo(4);
                Clipboard()->SetAsText(u"kept");
                std::unique_ptr<TComponent> module;
                dbtests::TLaterCloser closer;
                closer.At = at;
                ds->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
                if (freesData) {
                    module = std::make_unique<TComponent>(nullptr);
                    module->InsertComponent(ds.release());
                    closer.Form = module.release();
                } else {
                    closer.Form = form;
                }
                c.work();
                EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
                // the last firing is the position's return, after the copy
                if (at < counter.Calls) EXPECT_EQ(Clipboard()->AsText(), u"kept");
                if (freesData) {
                    EXPECT_EQ(grid->DataSource(), &source);
                    EXPECT_EQ(source.DataSet(), nullptr);
                    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
                } else {
                    form = nullptr;
                    grid = nullptr;
                    ds->AfterScroll = TDataSetNotifyEvent();
                }
            }
    }
}

// The copies and the export detach the grid from its data, which drops its marks, and mark the rows again at the
// end; marking in code runs the handler once for all its rows.
TEST_F(ExportGrid, ACopyExportOrMarkingWhoseSelectionHandlerFreesTheGridGoesNoFurther) {
    const auto make = [&] {
        delete form;
        form = nullptr;
        MakeForm();
        Mark({3, 1});
        GoTo(4);
    };
    FreeAtEachFiring<TQxDbGridAfterSelectionChangedEvent>(
        {{"the second clipboard copy", [&] { grid->SaveDataToClipboard2(false, 0); }},
         {"the export", [&] { grid->ExportData(false, 0); }},
         {"all marked", [&] { grid->SelectAll(); }},
         {"the marks inverted", [&] { grid->InvertSelectedRows(); }},
         {"none marked", [&] { grid->UnselectAll(); }}},
        make, grid, form, SetSelectionHandler);
}

// Whole numbers beyond what a float holds keep every digit in the text file, the sheet and a cell copy.
TEST_F(ExportGrid, LargeWholeNumbersKeepEveryDigit) {
    TRxMemoryData big;
    big.FieldDefs()->Add(u"Big", ftLargeint);
    big.FieldDefs()->Add(u"Small", ftLargeint);
    big.Open();
    big.Append();
    big.FieldByName(u"Big")->SetAsLargeInt(9007199254740993LL);
    big.FieldByName(u"Small")->SetAsLargeInt(-42);
    big.Post();
    static_cast<TNumericField*>(big.FieldByName(u"Small"))->SetDisplayFormat(u"000,0");
    TDataSource bigSource;
    bigSource.SetDataSet(&big);
    grid->SetDataSource(&bigSource);
    grid->Columns()->Clear();
    AddColumn(u"Big", u"Big");
    AddColumn(u"Small", u"Small");
    grid->ExportData(false, 0);
    const std::string text = ReadFile(grid->LastExportTextFileName());
    EXPECT_NE(text.find("\r\n9007199254740993\t-0042\r\n"), std::string::npos) << text;
    TSheet sheet(grid->LastExportFileName());
    EXPECT_EQ(sheet.Cells["A2"].Value, "9007199254740993");
    EXPECT_EQ(sheet.Cells["B2"].Value, "-42");
    TDBGridOptions o = grid->Options();
    o.Exclude(dgRowSelect);
    grid->SetOptions(o);
    grid->SetSelectedIndex(0);
    grid->CopyCellContentToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), u"9007199254740993");
    grid->SetDataSource(&source);
}

// A sheet reads "_xHHHH_" in a cell's text as the character HHHH: a text that holds such a sequence, or a
// control character, reads back as it was, in the captions too.
TEST_F(ExportGrid, TextsThatLookLikeEscapesReadBackAsTheyWere) {
    auto unescape = [](const std::string& AText) {
        std::string r;
        for (size_t i = 0; i < AText.size(); ++i) {
            if (AText.compare(i, 2, "_x") == 0 && i + 6 < AText.size() && AText[i + 6] == '_' &&
                std::all_of(AText.begin() + long(i) + 2, AText.begin() + long(i) + 6, ::isxdigit)) {
                r += char(std::stoi(AText.substr(i + 2, 4), nullptr, 16));
                i += 6;
            } else {
                r += AText[i];
            }
        }
        return r;
    };
    GoTo(1);
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"a_x0041_b\x01" u"c_x005F_");
    ds->Post();
    grid->Columns()->Items(1)->Title()->SetCaption(u"N_x0042_");
    grid->ExportData(false, 0);
    TSheet sheet(grid->LastExportFileName());
    EXPECT_EQ(unescape(sheet.Cells["B2"].Value), "a_x0041_b\x01" "c_x005F_");
    EXPECT_EQ(unescape(sheet.Cells["B1"].Value), "N_x0042_");
}

// The copies and the export each run in a section of the grid's component profiler named after them.
TEST_F(ExportGrid, CopiesAndTheExportRunInTheirProfilerSections) {
    IPtr<IQxApplicationContext> top = GetTopAppContext();
    Supports<IQxApplicationContextInternals>(top)->RegisterExtension(
        IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(top);
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    Supports<IQxProfilerACeController>(service)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(service);
    handler->Start();
    Mark({1, 2});
    grid->SaveDataToClipboard2(false, 0);
    grid->SaveDataToClipboard(false, 0);  // no data dataset: nothing copied, the section is still there
    TStringList list;
    grid->SaveDataToStrings(false, 1, false, false, 0, &list);
    struct TAll : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } all;
    ds->SetOnFilterRecord(TFilterRecordEvent(&all, &TAll::Accept));
    ds->SetFiltered(true);
    grid->ExportData(false, 0);  // not sequenced: both export sections
    ds->SetFiltered(false);
    ds->SetOnFilterRecord(TFilterRecordEvent());
    handler->Stop();
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(handler);
    Supports<IQxExportStatistics>(service)->ExportStatistics(Supports<IInterface>(out), ogbAreaClassMethod);
    IPtr<IQxMethodsList> methods = Supports<IQxMethodsList>(out);
    std::vector<String> seen;
    for (Integer i = 0; i < methods->GetCount(); ++i) seen.push_back(methods->GetItem(i)->GetDisplayMethod());
    for (const char16_t* section : {u"SaveDataToClipboard", u"SaveDataToClipboard2", u"SaveDataToStrings",
                                    u"ExportData", u"ExportDataNotSequenced"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), String(u"CPNT.TQxDBGrid.") + section), seen.end())
            << ToUtf8(section);
    Dispose<IPtr<IQxProfilerOutput>>::Now(out);
    store->Dispose();
}

// ---- a data dataset: copies by IDs, and deleting ------------------------------------------------------------------
#include "controls/uQCLDialogs.h"
#include "grids/uQxDBGridDelete.h"

namespace {
// IDs as the framework writes them: ten digits.
String Oid(Integer i) {
    const String n = IntToStr(i);
    return String(10 - n.size(), u'0') + n;
}
String Oids(std::initializer_list<Integer> ids, const char16_t* sep = u";") {
    String s;
    for (Integer i : ids) s += (s.empty() ? u"" : sep) + Oid(i);
    return s;
}
std::vector<std::string> DeletedIDs(std::initializer_list<Integer> ids) {
    std::vector<std::string> r;
    for (Integer i : ids) r.push_back(ToUtf8(Oid(i)));
    return r;
}
struct DataGrid : ::testing::Test {
    TTestDataDataSet ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
    TFormScript forms;
    void SetUp() override {
        InitializeuParamsStream();
        InitializeLogs();
        InitializeuDataset();
        CreateTopAppContext();
        InstallGridStyles();
        InitializeQCLDialogs();
        TScriptedDialogs::Install();
        SetFormScript(&forms);
        for (Integer i = 1; i <= 8; ++i) ds.Add(Oid(i), Oid(i), u"Row \"" + IntToStr(i) + u"\"", i);
        ds.Open();
        source.SetDataSet(&ds);
        MakeForm();
    }
    void MakeForm() {
        form = new TForm();
        form->SetBounds(0, 0, 420, 320);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        grid->SetDataSource(&source);
        grid->SetMultiSelect(true);
        for (const char16_t* f : {u"Name", u"Amount"}) {
            auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
            c->SetFieldName(f);
            c->Title()->SetCaption(f);
        }
    }
    void TearDown() override {
        delete form;
        source.SetDataSet(nullptr);
        ds.Close();
        FinalizeQCLDialogs();
        SetFormScript(nullptr);
        RegisterDialogServices(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
        FinalizeuDataset();
        FinalizeLogs();
    }
    void GoTo(Integer amount) { ds.Locate(u"Amount", Variant(amount), 0); }
    Integer Amount() { return ds.FieldByName(u"Amount")->AsInteger(); }
    // The copies of the marked rows and their export (the string list's into AList).
    std::vector<TFreeingWork> Copies(TStringList& AList) {
        return {{"the clipboard copy", [this] { grid->SaveDataToClipboard(false, 0); }},
                {"the second clipboard copy", [this] { grid->SaveDataToClipboard2(false, 0); }},
                {"the string list", [this, &AList] { grid->SaveDataToStrings(false, 1, true, false, 0, &AList); }},
                {"the export", [this] { grid->ExportData(false, 0); }}};
    }
    String IDs() {
        String s;
        grid->FillStringFromSelectedRows(s, false);
        TStringList l;
        l.SetDelimiter(u';');
        l.SetDelimitedText(s);
        l.Sort();
        return l.CommaText();
    }
    std::vector<std::string> Deleted() {
        std::vector<std::string> r;
        for (const auto& c : ds.Log.Calls)
            if (c.rfind("Delete ", 0) == 0) r.push_back(c.substr(7));
        return r;
    }
};
}  // namespace

TEST_F(DataGrid, CopiesByIDsAndAsStringLists) {
    grid->SelectRows(Oids({6, 2}));
    GoTo(4);
    grid->SaveDataToClipboard(false, 0);
    EXPECT_EQ(Clipboard()->AsText(), u"Name\tAmount\r\n\"Row \"\"2\"\"\"\t2\r\n\"Row \"\"6\"\"\"\t6\r\n");
    EXPECT_EQ(Amount(), 4);
    EXPECT_EQ(IDs(), Oids({2, 6}, u","));
    TStringList list;
    grid->SaveDataToStrings(false, 2, false, false, 0, &list);
    EXPECT_EQ(list.CommaText(), u"Name,Amount");
    EXPECT_EQ(IDs(), u"");  // not marked again when not asked to
    grid->SelectRows(Oids({6, 2}));
    grid->SaveDataToStrings(false, 0, true, true, 0, &list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), u"\"Row \"\"2\"\"\"\t2\r\n\"Row \"\"6\"\"\"\t6\r\n");
    // without marks: the current row, and marked afterwards when asked to
    grid->UnselectAll();
    GoTo(3);
    grid->SaveDataToStrings(false, 1, true, false, 0, &list);
    EXPECT_EQ(list.Strings(0), u"Name\tAmount\r\n\"Row \"\"3\"\"\"\t3\r\n");
    EXPECT_EQ(IDs(), Oid(3));
    grid->SaveDataToStrings(false, 1, false, false, 0, nullptr);  // no list: nothing
}

// The dataset's AfterScroll frees the grid's form at a later firing (each of them in turn) while the marked rows
// are sought by their IDs to be copied or listed: the work goes no further and nothing is copied or listed before
// the position returns.
TEST_F(DataGrid, ACopyByIDsWhoseAfterScrollFreesTheFormGoesNoFurther) {
    TStringList list;
    struct Case {
        const char* name;
        std::function<void()> work;
        std::function<bool()> untouched;
    };
    const Case cases[] = {
        {"the clipboard copy", [&] { grid->SaveDataToClipboard(false, 0); },
         [&] { return Clipboard()->AsText() == u"kept"; }},
        {"the string list", [&] { grid->SaveDataToStrings(false, 0, true, false, 0, &list); },
         [&] { return list.Count() == 0; }},
    };
    for (const Case& c : cases) {
        // how often the work fires the handler when nothing is freed
        if (!form) MakeForm();
        grid->SelectRows(Oids({6, 2}));
        GoTo(4);
        dbtests::TLaterCloser counter;
        counter.At = 0;
        ds.AfterScroll = TDataSetNotifyEvent(&counter, &dbtests::TLaterCloser::DataSet);
        c.work();
        ds.AfterScroll = TDataSetNotifyEvent();
        ASSERT_GE(counter.Calls, 2) << c.name;
        for (Integer at = 2; at <= counter.Calls; ++at) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << at);
            if (!form) MakeForm();
            grid->SelectRows(Oids({6, 2}));
            GoTo(4);
            Clipboard()->SetAsText(u"kept");
            list.Clear();
            dbtests::TLaterCloser closer;
            closer.At = at;
            closer.Form = form;
            ds.AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
            c.work();
            EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
            form = nullptr;
            grid = nullptr;
            ds.AfterScroll = TDataSetNotifyEvent();
            // the last firing is the position's return, after the copy
            if (at < counter.Calls) EXPECT_TRUE(c.untouched());
        }
    }
}

// The same over a data dataset, whose copies seek the marked rows by their IDs; marking by IDs in code and under
// a filter (the rows walked one by one) too.
TEST_F(DataGrid, ACopyExportOrMarkingWhoseSelectionHandlerFreesTheGridGoesNoFurther) {
    TInteractionScript script;  // the export shows nothing
    SetInteractionScript(&script);
    struct TAll : TObject {
        void Filter(TDataSet*, bool& accept) { accept = true; }
    } all;
    const auto make = [&] {
        ds.SetOnFilterRecord(TFilterRecordEvent());
        delete form;
        form = nullptr;
        MakeForm();
        grid->SelectRows(Oids({6, 2}));
        GoTo(4);
    };
    TStringList list;
    std::vector<TFreeingWork> works = Copies(list);
    works.insert(works.end(), {{"marked by IDs", [&] { grid->SelectRows(Oids({3, 5})); }},
                               {"all marked", [&] { grid->SelectAll(); }},
                               {"the marks inverted", [&] { grid->InvertSelectedRows(); }},
                               {"marked under a filter", [&] {
                                    ds.SetOnFilterRecord(TFilterRecordEvent(&all, &TAll::Filter));
                                    grid->SelectRows(Oids({3, 5}));
                                }},
                               {"none marked", [&] { grid->UnselectAll(); }}});
    FreeAtEachFiring<TQxDbGridAfterSelectionChangedEvent>(works, make, grid, form, SetSelectionHandler);
    ds.SetOnFilterRecord(TFilterRecordEvent());
    SetInteractionScript(nullptr);
}

// A mark whose item its collection has since freed is dropped as the marks are read, which tells the selection
// handler before the copy, the export or the inversion walks the rows, or the list of the marked items is made.
TEST_F(DataGrid, AWorkOnTheMarksWhoseSelectionHandlerFreesTheGridAsAGoneMarkIsDroppedGoesNoFurther) {
    TInteractionScript script;  // the export shows nothing
    SetInteractionScript(&script);
    const auto make = [&] {
        delete form;
        form = nullptr;
        MakeForm();
        grid->SelectRows(Oids({6, 2, 3}));
        GoTo(3);
        TQxDataItem* gone = ds.CurrentItem();
        GoTo(4);
        ds.Collection()->Remove(gone);  // no dataset event: the grid's marks are not refreshed
        ds.Add(Oid(3), Oid(3), u"Row \"3\"", 3);  // the next round finds the row again
    };
    TStringList list;
    std::vector<TFreeingWork> works = Copies(list);
    works.insert(works.end(), {{"the marks inverted", [&] { grid->InvertSelectedRows(); }},
                               {"the IDs listed", [&] {
                                    std::vector<TQxDataItem*> items;
                                    grid->FillListFromSelectedRows(items, true);
                                }}});
    FreeAtEachFiring<TQxDbGridAfterSelectionChangedEvent>(works, make, grid, form, SetSelectionHandler);
    SetInteractionScript(nullptr);
}

// On a filtered list the rows go in the list's order: a marked row that the filter hides is not reached for,
// so the copies and the export neither carry it nor fail on it.
TEST_F(DataGrid, AMarkedRowTheFilterHidesIsNeitherCopiedNorAnError) {
    struct THide : TObject {
        void Filter(TDataSet* d, bool& accept) { accept = d->FieldByName(u"Amount")->AsInteger() != 6; }
    } hide;
    ds.SetOnFilterRecord(TFilterRecordEvent(&hide, &THide::Filter));
    TInteractionScript script;  // the export shows nothing
    SetInteractionScript(&script);
    const std::pair<const char*, std::function<String()>> cases[] = {
        {"clipboard", [&] { grid->SaveDataToClipboard(false, 0); return Clipboard()->AsText(); }},
        {"strings", [&] {
             TStringList list;
             grid->SaveDataToStrings(false, 1, true, false, 0, &list);
             return list.Count() == 1 ? list.Strings(0) : String();
         }},
        {"export", [&] {
             grid->ExportData(false, 0);
             const std::string file = ReadFile(grid->LastExportTextFileName());
             return FromUtf8(file.substr(file.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        ds.SetFiltered(false);
        grid->UnselectAll();
        grid->SelectRows(Oids({6, 2}));
        ds.SetFiltered(true);
        ASSERT_FALSE(grid->IsDataSetSequenced());
        GoTo(4);
        String text;
        EXPECT_NO_THROW(text = run());
        EXPECT_EQ(text, u"Name\tAmount\r\n\"Row \"\"2\"\"\"\t2\r\n");
        EXPECT_EQ(Amount(), 4);
    }
    SetInteractionScript(nullptr);
    ds.SetFiltered(false);
    ds.SetOnFilterRecord(TFilterRecordEvent());
}

TEST_F(DataGrid, DeletedAndQuestionTextsCountInSlovak) {
    const std::tuple<Integer, const char16_t*, const char16_t*> cases[] = {
        {0, u"Neboli vymazané žiadne záznamy.", u"Naozaj chcete vymazať 0 označených záznamov?"},
        {1, u"Bol vymazaný 1 záznam.", u"Naozaj chcete vymazať 1 označený záznam?"},
        {3, u"Boli vymazané 3 záznamy.", u"Naozaj chcete vymazať 3 označené záznamy?"},
        {5, u"Bolo vymazaných 5 záznamov.", u"Naozaj chcete vymazať 5 označených záznamov?"},
        {21, u"Bolo vymazaných 21 záznamov.", u"Naozaj chcete vymazať 21 označených záznamov?"},
    };
    for (auto [n, deleted, question] : cases) {
        EXPECT_EQ(DeletedRecordsText(n), deleted) << n;
        EXPECT_EQ(DeleteRecordsQuestion(n), question) << n;
    }
}

TEST_F(DataGrid, ARefusedQuestionDeletesNothing) {
    // read-only or without the option: nothing is asked
    grid->SetReadOnly(true);
    grid->DoDelete();
    grid->SetReadOnly(false);
    grid->SetQxOptions({});
    grid->DoDelete();
    EXPECT_TRUE(TScriptedDialogs::Shown.empty());
    grid->SetQxOptions({qgoAllowDelete});
    // the current record: No keeps it, Yes deletes it
    GoTo(2);
    TScriptedDialogs::Answers = {mrNo};
    grid->DoDelete();
    ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_NE(TScriptedDialogs::Shown[0].find(u"|Naozaj chcete vymazať aktuálny záznam?"), String::npos);
    EXPECT_TRUE(Deleted().empty());
    TScriptedDialogs::Answers = {mrYes};
    grid->DoDelete();
    EXPECT_EQ(Deleted(), DeletedIDs({2}));
    // marked rows: No to the question keeps them all
    grid->SelectRows(Oids({3, 5, 7}));
    TScriptedDialogs::Answers = {mrNo};
    grid->DoDelete();
    EXPECT_NE(TScriptedDialogs::Shown.back().find(u"Naozaj chcete vymazať 3 označené záznamy?"), String::npos);
    EXPECT_EQ(Deleted().size(), 1u);
    EXPECT_EQ(ds.Collection()->GetCount(), 7);
}

TEST_F(DataGrid, AltDeleteDeletesThroughTheQuestionUnlessTheGridIsReadOnly) {
    GoTo(2);
    auto altDelete = [&] {
        SetKeyboardShiftState(TShiftState(1u << ssAlt));
        grid->Perform(WM_KEYDOWN, VK_DELETE, 0);
        SetKeyboardShiftState(0);
    };
    grid->SetReadOnly(true);
    altDelete();
    EXPECT_TRUE(TScriptedDialogs::Shown.empty());
    grid->SetReadOnly(false);
    TScriptedDialogs::Answers = {mrYes};
    altDelete();
    ASSERT_EQ(TScriptedDialogs::Shown.size(), 1u);
    EXPECT_EQ(Deleted(), DeletedIDs({2}));
}

TEST_F(DataGrid, ABulkDeleteAsksForSoftRefusalsAndNeverOverridesAHardOne) {
    ds.Item(2)->DeleteOK = false, ds.Item(2)->DeleteMsg = u"Doklad je zaúčtovaný";                            // ID3 soft
    ds.Item(4)->DeleteOK = false, ds.Item(4)->DeleteHard = true, ds.Item(4)->DeleteMsg = u"Doklad je uzavretý";  // ID5 hard
    ds.Item(6)->DeleteOK = false, ds.Item(6)->DeleteMsg = u"Doklad má prílohu";                                // ID7 soft
    grid->SelectRows(Oids({1, 3, 5, 7, 8}));
    TScriptedDialogs::Answers = {mrYes};
    // ID3: Yes deletes it anyway; ID5 is not asked about; ID7: No keeps it; then the result report
    forms.Click(u"btn0").Click(u"btn1").CloseWith(mrOk);
    grid->DoDelete();
    EXPECT_EQ(Deleted(), DeletedIDs({1, 3, 8}));
    EXPECT_EQ(ds.Collection()->GetCount(), 5);
    EXPECT_EQ(forms.PendingSteps(), 0u);
    ASSERT_EQ(forms.Shown().size(), 3u);  // two questions and the report of the hard refusal
    EXPECT_FALSE(ds.OnValidateDelete);
    // Cancel in a question stops the bulk delete after that record
    ds.Item(0)->DeleteOK = false, ds.Item(0)->DeleteMsg = u"Pozor";  // ID2
    grid->SelectRows(Oids({2, 4, 6}));
    TScriptedDialogs::Answers = {mrYes};
    forms.Click(u"btn2");
    grid->DoDelete();
    EXPECT_EQ(Deleted().size(), 3u);
    EXPECT_EQ(ds.Collection()->GetCount(), 5);
    // The application's own delete check serves again once the bulk delete is over.
    struct AppCheck : TObject {
        Integer Calls = 0;
        void Check(TQxDataDataSet*, const String&, bool& APerform) { ++Calls, APerform = false; }
    } app;
    ds.OnValidateDelete = TQxDataDataSetValidateEvent(&app, &AppCheck::Check);
    grid->UnselectAll();
    grid->SelectRows(Oids({4}));
    TScriptedDialogs::Answers = {mrYes};
    grid->DoDelete();
    EXPECT_EQ(Deleted().size(), 4u);
    ASSERT_TRUE(ds.OnValidateDelete);
    ds.Item(0)->DeleteOK = false;
    GoTo(2);
    TScriptedDialogs::Answers = {mrYes};
    grid->DoDelete();
    EXPECT_EQ(app.Calls, 1);
    EXPECT_EQ(Deleted().size(), 4u);
    ds.OnValidateDelete = TQxDataDataSetValidateEvent();
}

// Deleting the marked rows first puts them in the grid's order by walking the dataset: its AfterScroll frees the
// grid's form, or the dataset, at a later firing of that walk. The delete goes no further: no record is deleted
// and nothing of the grid or the dataset is touched afterwards.
TEST_F(ExportGrid, ABulkDeleteWhoseWalkFreesTheFormOrTheDatasetGoesNoFurther) {
    InitializeQCLDialogs();
    TScriptedDialogs::Install();
    for (const bool freesData : {false, true})
        for (Integer at = 0; at <= 3; ++at) {  // 0: none frees
            SCOPED_TRACE(testing::Message() << (freesData ? "the dataset" : "the form") << " at " << at);
            if (!form) MakeForm();
            if (!ds) MakeData();
            grid->SetQxOptions({qgoAllowDelete});
            Mark({3, 1});
            GoTo(4);
            std::unique_ptr<TComponent> module;
            dbtests::TLaterCloser closer;
            closer.At = at;
            ds->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
            TDataSet* const data = ds.get();
            if (at > 0 && freesData) {
                module = std::make_unique<TComponent>(nullptr);
                module->InsertComponent(ds.release());
                closer.Form = module.release();
            } else if (at > 0) {
                closer.Form = form;
            }
            TScriptedDialogs::Answers = {mrYes};
            grid->DoDelete();
            if (at == 0) {
                EXPECT_EQ(data->RecordCount(), 2);
                source.SetDataSet(nullptr);  // the next case starts from all four records
                ds.reset();
                continue;
            }
            EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
            if (freesData) {
                EXPECT_EQ(source.DataSet(), nullptr);
            } else {
                EXPECT_EQ(ds->RecordCount(), 4);
                form = nullptr;
                grid = nullptr;
                ds->AfterScroll = TDataSetNotifyEvent();
            }
        }
}

// The texts of the copied or exported rows come from the fields, whose OnGetText frees the grid or its form at
// each of its firings in turn: the copy or the export goes no further.
TEST_F(ExportGrid, ACopyOrExportWhoseFieldsTextHandlerFreesTheGridOrItsFormGoesNoFurther) {
    const auto set = [this](TQxDBGrid*, TFieldGetTextEvent e) {
        for (const char16_t* f : {u"Name", u"Note"}) ds->FieldByName(f)->OnGetText = e;
    };
    const std::function<void()> make = [&] {
        set(nullptr, TFieldGetTextEvent());  // the last round's handler is gone
        delete form;
        MakeForm();
        Mark({3, 1});
        GoTo(4);
    };
    FreeAtEachFiring<TFieldGetTextEvent>(
        {{"the second clipboard copy", [this] { grid->SaveDataToClipboard2(false, 0); }},
         {"the export", [this] { grid->ExportData(false, 0); }}},
        make, grid, form, set);
    set(nullptr, TFieldGetTextEvent());
}

// A copy or an export walks the marked rows and puts the dataset back on its row afterwards. When the fields'
// OnGetText frees the grid or its form at one of its firings, the walk ends there and the dataset, which other
// controls may show, still goes back to the row it was on.
TEST_F(ExportGrid, ACopyOrExportEndedByAFreedGridLeavesTheDatasetOnItsRow) {
    const auto set = [this](TQxDBGrid*, TFieldGetTextEvent e) { ds->FieldByName(u"Name")->OnGetText = e; };
    const std::function<void()> make = [&] {
        set(nullptr, TFieldGetTextEvent());  // the last round's handler is gone
        delete form;
        MakeForm();
        Mark({3, 1});
        GoTo(4);
    };
    const auto onItsRow = [this] { EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), 4); };
    FreeAtEachFiring<TFieldGetTextEvent>(
        {{"the second clipboard copy", [&] { grid->SaveDataToClipboard2(false, 0); onItsRow(); }},
         {"the export", [&] { grid->ExportData(false, 0); onItsRow(); }}},
        make, grid, form, set);
    set(nullptr, TFieldGetTextEvent());
}

// The copy and the export first put the marked rows in the dataset's order, a walk over its rows. When the
// dataset's AfterScroll frees the grid's form, or raises, at any of its firings (each in turn), there or later, the
// work ends and the dataset, which other controls may show, still goes back to the row it was on.
TEST_F(ExportGrid, ACopyOrExportEndedByAScrollHandlerLeavesTheDatasetOnItsRow) {
    const struct {
        const char* Name;
        std::function<void()> Run;
    } works[] = {
        {"the second clipboard copy", [&] { grid->SaveDataToClipboard2(false, 0); }},
        {"the export", [&] { grid->ExportData(false, 0); }},
    };
    for (const auto& w : works) {
        if (!form) MakeForm();
        Mark({3, 1});
        GoTo(4);
        dbtests::TLaterCloser counter;
        counter.At = 0;
        ds->AfterScroll = TDataSetNotifyEvent(&counter, &dbtests::TLaterCloser::DataSet);
        w.Run();
        ds->AfterScroll = TDataSetNotifyEvent();
        ASSERT_GE(counter.Calls, 2) << w.Name;
        for (const bool raising : {false, true})
            for (Integer at = 1; at <= counter.Calls; ++at) {
                SCOPED_TRACE(testing::Message() << w.Name << (raising ? ", raising" : ", the form freed") << " at " << at);
                if (!form) MakeForm();
                Mark({3, 1});
                GoTo(4);
                dbtests::TLaterCloser closer;
                closer.At = at;
                closer.Raising = raising;
                closer.Form = raising ? nullptr : form;
                ds->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
                try {
                    w.Run();
                } catch (const Exception& e) {
                    EXPECT_TRUE(raising) << ToUtf8(e.Message());
                }
                ds->AfterScroll = TDataSetNotifyEvent();
                EXPECT_EQ(Id(), 4);
                EXPECT_FALSE(ds->ControlsDisabled());
                if (!raising) {
                    EXPECT_EQ(closer.Form, nullptr) << "the handler ran " << closer.Calls << " times";
                    form = nullptr;
                    grid = nullptr;
                }
            }
    }
}

// A computed column shows the Name field, so the field's OnGetText runs for it too (after the field's own column):
// at each of its firings in turn it frees the grid or its form. The copy, the export or the copy of the computed
// cell goes no further into the freed column or grid.
TEST_F(ExportGrid, ACopyOrExportWhoseComputedColumnsFieldTextFreesTheGridOrItsFormGoesNoFurther) {
    const auto set = [this](TQxDBGrid*, TFieldGetTextEvent e) { ds->FieldByName(u"Name")->OnGetText = e; };
    const std::function<void()> make = [&] {
        set(nullptr, TFieldGetTextEvent());  // the last round's handler is gone
        delete form;
        MakeForm();
        auto& x = AddColumn(u"", u"Linked")->ColExtender()->Settings();
        x.Active = true, x.ColumnID = u"NAMECOL", x.FieldName = u"Name", x.DisplayMask = u"#,##0";
        Mark({3, 1});
        GoTo(4);
        TDBGridOptions o = grid->Options();
        o.Exclude(dgRowSelect);
        grid->SetOptions(o);
        grid->SetSelectedIndex(grid->Columns()->Count() - 1);  // the computed cell
    };
    FreeAtEachFiring<TFieldGetTextEvent>({{"the second clipboard copy", [this] { grid->SaveDataToClipboard2(false, 0); }},
                                          {"the export", [this] { grid->ExportData(false, 0); }},
                                          {"the computed cell copied", [this] { grid->CopyCellContentToClipboard(); }}},
                                         make, grid, form, set);
    set(nullptr, TFieldGetTextEvent());
}

// The marked rows deleted one by one: each is gone to and deleted, and the dataset's handlers of the moves and the
// deletes free the grid or its form at each of their firings in turn. The delete goes no further.
TEST_F(ExportGrid, ABulkDeleteWhoseMovesOrDeletesFreeTheGridOrItsFormGoesNoFurther) {
    InitializeQCLDialogs();
    TScriptedDialogs::Install();
    const std::function<void()> make = [this] {
        ds->AfterScroll = ds->AfterDelete = TDataSetNotifyEvent();  // the last round's handler is gone
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        MakeData();
        MakeForm();
        grid->SetQxOptions({qgoAllowDelete});
        Mark({3, 1, 2});
        GoTo(4);
        TScriptedDialogs::Answers = {mrYes};
    };
    FreeAtEachFiring<TDataSetNotifyEvent>({{"the marked rows deleted", [this] { grid->DoDelete(); }}}, make, grid,
                                          form, [this](TQxDBGrid*, TDataSetNotifyEvent e) {
                                              ds->AfterScroll = ds->AfterDelete = e;
                                          });
    ds->AfterScroll = ds->AfterDelete = TDataSetNotifyEvent();
}

// Two marked records deleted while the dataset's controls are off: when they come back, the grid drops both marks,
// each telling the list's handler, which frees the grid or its form at either firing. The second mark is not
// dropped from a freed list.
TEST_F(ExportGrid, MarksOfDeletedRowsDroppedByAHandlerThatFreesTheGridGoNoFurther) {
    const std::function<void()> make = [this] {
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        MakeData();
        MakeForm();
        Mark({3, 1, 2});
        ds->DisableControls();
        for (const Integer id : {1, 2}) {
            GoTo(id);
            ds->Delete();
        }
        ASSERT_EQ(grid->SelectedRows()->Count(), 3);
    };
    FreeAtEachFiring<TNotifyEvent>({{"the controls back on", [this] { ds->EnableControls(); }}}, make, grid, form,
                                   [](TQxDBGrid* g, TNotifyEvent e) { g->SelectedRows()->OnChange = e; });
}

// On a filtered list the marked rows are put in order by the dataset's own walk: its AfterScroll frees the grid's
// form at the 1st, 2nd or 3rd firing of that walk. The copy, or the move to the next or previous marked row, goes
// no further and touches nothing of the grid.
TEST_F(DataGrid, ACopyOrAMoveAmongMarkedRowsOfAFilteredListWhoseOrderingWalkFreesTheFormGoesNoFurther) {
    struct TPass : TObject {
        void Filter(TDataSet*, bool& accept) { accept = true; }
    } pass;
    ds.SetOnFilterRecord(TFilterRecordEvent(&pass, &TPass::Filter));
    ds.SetFiltered(true);
    TStringList list;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"clipboard", [&] { grid->SaveDataToClipboard(false, 0); }},
        {"strings", [&] { grid->SaveDataToStrings(false, 0, true, false, 0, &list); }},
        {"next marked", [&] { grid->GotoNextBookmark(); }},
        {"previous marked", [&] { grid->GotoPrevBookmark(); }},
    };
    for (const auto& [name, run] : cases)
        for (Integer at = 1; at <= 3; ++at) {
            SCOPED_TRACE(testing::Message() << name << " at " << at);
            if (!form) MakeForm();
            grid->SelectRows(Oids({6, 2}));
            GoTo(4);
            dbtests::TLaterCloser closer;
            closer.At = at;
            closer.Form = form;
            ds.AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
            run();
            ds.AfterScroll = TDataSetNotifyEvent();
            EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
            if (!closer.Form) form = nullptr, grid = nullptr;
        }
}
