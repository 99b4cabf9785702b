// The marked rows (or the current row) of the data grid as a spreadsheet: an .xlsx file with the captions in
// the first row, every value of its own type with the column's number format and fitted column widths, opened
// with the desktop's handler when a person is there; beside it the tab-separated UTF-8 text file of the rows.
#include "grids/uQxDBGridExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "controls/uQCLDialogs.h"
#include "controls/uQxWaitWin.h"
#include "datasets/uDataDataSet.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridRows.h"
#include "platform/db/DB.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/StrUtils.h"
#include "controls/uDataSetLinks.h"
#include "platform/rtl/System.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "runtime/uQRLStringList.h"
#include "system/uFileUtils.h"

namespace {

// Widths are fitted to the longest text of a column, never wider than this.
constexpr double kMaxColumnWidth = 100;
// What one sheet of the file format holds.
constexpr size_t kMaxSheetRows = 1048576, kMaxSheetColumns = 16384, kMaxCellText = 32767;

// Serves EscapedUtf8 alone; both letter cases count, so "_x00e9_" is taken for an escape just as
// "_x00E9_" is.
bool IsHex(Char c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// A sheet reads "_xHHHH_" in a text as the character HHHH (that is how control characters are written), so a
// text that holds such a sequence itself gets its "_" written as "_x005F_" to read back unchanged.
std::string EscapedUtf8(const String& AText) {
    // The test i + 6 < size makes sure all seven characters of "_xHHHH_" are there before they are
    // read. Only "_x005F" is added in the branch, because the "_" itself follows in the common
    // append: "_x0041_" becomes "_x005F_x0041_". The loop moves on by one character, so a closing
    // "_" that also opens the next sequence is escaped as well.
    String r;
    r.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == u'_' && i + 6 < AText.size() && AText[i + 1] == u'x' && AText[i + 6] == u'_' &&
            IsHex(AText[i + 2]) && IsHex(AText[i + 3]) && IsHex(AText[i + 4]) && IsHex(AText[i + 5]))
            r += u"_x005F";
        r += AText[i];
    }
    return ToUtf8(r);
}

// A text the file format's cell can hold: a longer one is cut, never split inside a character.
std::string CellUtf8(const String& AText) {
    // The limit is applied to the text before escaping, so the cut cannot fall inside an added
    // "_x005F_".
    if (AText.size() <= kMaxCellText) return EscapedUtf8(AText);
    size_t n = kMaxCellText;
    // When the last kept unit is the first half of a surrogate pair, it is dropped too, which
    // leaves 32766 units instead of 32767.
    if (AText[n - 1] >= 0xD800 && AText[n - 1] <= 0xDBFF) --n;
    return EscapedUtf8(AText.substr(0, n));
}

// What the sheet knows of one column, at the same index as its entry in the field names. Longest
// starts with the caption, grows while the cells are written and gives the width at the end.
struct TSheetColumn {
    String Caption;
    String Format;  // empty: general
    TQxSheetCell::TKind Kind = TQxSheetCell::ckText;
    size_t Longest = 0;
};

// Both CR and LF reset the count, so "\r\n" needs no case of its own: "ab\r\ncdef" gives 4. An
// empty text gives 0.
size_t LongestLine(const String& AText) {
    size_t longest = 0, cur = 0;
    for (Char c : AText) {
        if (c == u'\r' || c == u'\n') {
            cur = 0;
        } else {
            longest = std::max(longest, ++cur);
        }
    }
    return longest;
}

// Reads a number back from a displayed text. Plain and no-break spaces go first because they may
// group the digits, so "1 234" is read as "1234". The conversion is then tried without a given
// separator, with a dot and with a comma, and the first success wins. A text of nothing but spaces
// is no number.
bool ParseNumber(String AText, double& AValue) {
    AText = QRLString::SearchReplace(AText, u" ", u"", {srAll});
    AText = QRLString::SearchReplace(AText, u"\u00A0", u"", {srAll});
    if (AText.empty()) return false;
    return QRLFloat::TryStrToFloat(AText, AValue) || QRLFloat::TryStrToFloat(AText, AValue, u".") ||
           QRLFloat::TryStrToFloat(AText, AValue, u",");
}

// Used both for the column's format and for measuring its width, so the two agree. Any type other
// than a plain date or a plain time gets the full date and time.
String DateFormatOf(TFieldType AType) {
    if (AType == ftDate) return u"dd.mm.yyyy";
    if (AType == ftTime) return u"hh:mm:ss";
    return u"dd.mm.yyyy hh:mm:ss";
}

}  // namespace

// Builds a new format from the first section only, the part before ";". A comma anywhere in it
// asks for grouped thousands, and the zeros after the point give the fixed decimals:
// "#,##0.00;-#,##0.00" becomes "#,##0.00", and "0.0#" becomes "0.0" since "#" is not counted. An
// empty display format gives "@", the sheet's text format, so callers with a number test for that
// first.
String ConvertDisplayFormatToExcelFormat(const String& ADisplayFormat) {
    if (ADisplayFormat.empty()) return u"@";
    const String part = ADisplayFormat.substr(0, ADisplayFormat.find(u';'));
    String result = part.find(u',') != String::npos ? u"#,##0" : u"0";
    const size_t point = part.find(u'.');
    if (point != String::npos) {
        const auto zeros = std::count(part.begin() + static_cast<std::ptrdiff_t>(point) + 1, part.end(), u'0');
        if (zeros > 0) result += u"." + String(size_t(zeros), u'0');
    }
    return result;
}

// True only when a desktop session can show a window: no interaction script is at work, CI is not
// set, and an X11 or Wayland display is named. A variable that is set but empty counts as not set.
bool SpreadsheetViewerAvailable() {
    if (InteractionScript()) return false;
    const char* ci = std::getenv("CI");
    if (ci && *ci) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The large-selection question is the clipboard's; the rows are gathered as the clipboard does.
void TQxDBGrid::ExportData(bool AWithQuestion, Integer ALimit) {
    TQxGridProfilerSection section(this, u"ExportData");
    TQRLStringList ids;
    const bool sequenced = IsDataSetSequenced();
    ExportDataRows(&ids, AWithQuestion, ALimit, sequenced);
}

// Gathers the rows, reads each into a text line and a row of typed cells, and hands both to
// OpenInSpreadsheet. With a data dataset the rows are known by the IDs put into AList, otherwise
// by bookmarks, and that choice runs through the whole method.
void TQxDBGrid::ExportDataRows(TStrings* AList, bool AWithQuestion, Integer ALimit, bool ASequenced) {
    std::unique_ptr<TQxGridProfilerSection> section;
    // Held by pointer so that the section, opened only in this case, still lasts to the end of the
    // method.
    if (!ASequenced) section = std::make_unique<TQxGridProfilerSection>(this, u"ExportDataNotSequenced");
    TDataSet* ds = GridDataSet();
    if (!ds) return;
    TQxDataDataSet* dds = DataDataSet();
    // Taken before the rows are gathered, as without marks the list may hold just the current row,
    // which must not end up marked.
    const bool anyMarked = SelectedRows()->Count() > 0;
    if (!ConfirmLargeSelection(AWithQuestion, ALimit)) return;
    std::vector<TBytes> bookmarks;
    TQxGridRowsWalk walk(this, ds, ASequenced, true);
    // the moves' handlers may free the dataset, or the grid with its form: nothing is exported then
    const TSurvival self(this), data(ds);
    if (dds)
        FillSortedStringsFromSelectedRows(AList);
    else
        FillSortedListFromSelectedRows(bookmarks);  // the rows as the grid shows them
    if (!self || !data) return;
    // The marks come back also when the export fails half way (rows gone meanwhile stay unmarked).
    if (anyMarked) {
        if (dds) {
            std::vector<String> keep;
            for (Integer i = 0; i < AList->Count(); ++i) keep.push_back(AList->Strings(i));
            walk.RemarkIDs(std::move(keep));
        } else {
            walk.RemarkBookmarks(bookmarks);
        }
    }
    if (!walk.Detach()) return;

    // The names are filled together with the header line, and their order fixes the order of the
    // cells in every row and of the columns in the sheet.
    TQRLStringList fieldNames;
    String header;
    BuildHeaderLine(header, &fieldNames, ds);
    String text = header + u"\r\n";
    TQxMultiLineCells multiLine;
    // Row 1 of the sheet holds the captions, so the data start at 2.
    Integer rowCounter = 2;
    std::vector<std::vector<TQxSheetCell>> rows;
    const Integer total = dds ? AList->Count() : Integer(bookmarks.size());
    StartWaitWinProgress(String(), u"Načítam dáta", total, 0);
    // Closes the wait window on every way out, exceptions included.
    struct TStop {
        ~TStop() { StopWaitWin(100); }
    } stop;
    // the fields' text handlers may free the dataset, or the grid with its form: nothing is exported then
    const auto gone = [&] { return !self || !data; };
    // Exports the record the dataset stands on, so the caller must have moved there first. If the
    // dataset or the grid goes while a row is read, the lambda returns before the row's cells are
    // stored.
    auto exportRow = [&] {
        String line;
        BuildRowLine(line, &fieldNames, ds, &multiLine, rowCounter);
        if (gone()) return;
        text += line + u"\r\n";
        std::vector<TQxSheetCell> cells;
        for (Integer i = 0; i < fieldNames.Count(); ++i) {
            TQxSheetCell cell;
            const String name = fieldNames.Strings(i);
            // A dataset field takes precedence over a computed column. A name that matches neither
            // still adds its untouched cell, otherwise the later values of the row would slide
            // under the wrong captions.
            if (TField* f = ds->FindField(name)) {
                // This test comes before any read of the value, so a field the user may not see
                // shows only asterisks, even when it is null.
                if (!TComponentHelper::DataProtectionAccessibleByField(this, ds, f)) {
                    cell.Kind = TQxSheetCell::ckText, cell.Text = u"*****";
                } else if (f->IsNull()) {
                } else if (QxIntegerBeyondFloat(f)) {
                    // a sheet's number holds no more digits than a float: such a whole number goes as text
                    cell.Kind = TQxSheetCell::ckText, cell.Text = IntToStr(f->AsLargeInt());
                } else if (dynamic_cast<TNumericField*>(f)) {
                    cell.Kind = TQxSheetCell::ckNumber, cell.Number = f->AsFloat();
                } else if (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime) {
                    // A null date gets no value, but a time field is exempt from the test:
                    // midnight is the value 0 and still a real time.
                    if (!CFxDate::IsNullDate(f->AsDateTime()) || f->DataType() == ftTime)
                        cell.Kind = TQxSheetCell::ckDate, cell.Number = f->AsDateTime();
                } else {
                    // A spreadsheet cell breaks its lines with LF alone.
                    cell.Kind = TQxSheetCell::ckText;
                    cell.Text = QRLString::SearchReplace(f->Text(), u"\r\n", u"\n", {srAll});
                    if (gone()) return;
                }
            } else if (TQxColumn* col = Columns()->GetColumnByIdentificator(name)) {
                if (col->ColExtender()->Active()) {
                    cell.Kind = TQxSheetCell::ckText, cell.Text = ExtenderCellText(col, ds);
                    if (gone()) return;
                    // A computed column yields only text. It becomes a number when it has a
                    // display mask and its text parses; an expression with "$DATE" is kept as
                    // text, so that a date is not mistaken for a number.
                    const bool isDate = UpperCase(col->GetExpression()).find(u"$DATE") != String::npos;
                    double v = 0;
                    if (!isDate && !StrIsBlank(col->ColExtender()->DisplayMask()) && ParseNumber(cell.Text, v))
                        cell.Kind = TQxSheetCell::ckNumber, cell.Number = v;
                }
            }
            cells.push_back(cell);
        }
        rows.push_back(std::move(cells));
        StepWaitWin();
    };
    if (dds) {
        // An ID that is no longer found is passed over without a row.
        for (Integer i = 0; i < AList->Count() && !gone(); ++i)
            if (dds->SeekID(AList->Strings(i)) && !gone()) exportRow();
    } else {
        // The index moves only past a valid bookmark. Erasing one brings the next into its place:
        // of A, B, C with B gone, C slides to index 1 and is exported there.
        for (size_t i = 0; i < bookmarks.size() && !gone();) {
            if (ds->BookmarkValid(bookmarks[i])) {
                ds->GotoBookmark(bookmarks[i]);
                if (!gone()) exportRow();
                ++i;
            } else {
                bookmarks.erase(bookmarks.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // The rows read so far are dropped, and no file is written.
    if (gone()) return;
    OpenInSpreadsheet(&fieldNames, header, text, ds, rows);
}

// Writes the text file first, then builds the sheet from the typed cells, and last opens it.
// ADataSet is used only for the types and formats of the fields; the values all come from ARows.
void TQxDBGrid::OpenInSpreadsheet(TStrings* AFieldNames, const String& AHeader, const String& AText,
                                  TDataSet* ADataSet, const std::vector<std::vector<TQxSheetCell>>& ARows) {
    // The grid keeps both temporary files referenced until the next export, because the viewer
    // runs in the background and may read the sheet after this method has returned.
    fExportFiles.clear();
    IPtr<IQxTempFile> textFile = CFxTempFile::NewWithExt(u"xls");
    IPtr<IQxTempFile> sheetFile = CFxTempFile::NewWithExt(u"xlsx");
    fExportFiles.push_back(IPtr<IInterface>(textFile));
    fExportFiles.push_back(IPtr<IInterface>(sheetFile));
    fLastExportTextFileName = textFile->GetFullFileName();
    // 65001 is the code page number of UTF-8.
    WriteTextFile(fLastExportTextFileName, AText, 65001);

    // The columns: captions from the header line (one per field-name entry), kinds and formats by the fields.
    std::vector<TSheetColumn> columns(size_t(AFieldNames->Count()));
    {
        // Starts with one empty caption so that back() is valid from the first character; each tab
        // opens the next. Entries beyond the captions found keep an empty one.
        std::vector<String> captions(1);
        for (Char ch : AHeader)
            if (ch == u'\t')
                captions.emplace_back();
            else
                captions.back() += ch;
        for (size_t i = 0; i < columns.size(); ++i) {
            TSheetColumn& c = columns[i];
            if (i < captions.size()) c.Caption = captions[i];
            c.Longest = LongestLine(c.Caption);
            const String name = AFieldNames->Strings(Integer(i));
            if (TField* f = ADataSet->FindField(name)) {
                if (auto* n = dynamic_cast<TNumericField*>(f)) {
                    c.Kind = TQxSheetCell::ckNumber;
                    // A number without a display format stays general: a text format would hide its value.
                    if (!n->DisplayFormat().empty()) c.Format = ConvertDisplayFormatToExcelFormat(n->DisplayFormat());
                } else if (f->DataType() == ftString || f->DataType() == ftWideString) {
                    // The text format keeps a value such as "00123" as typed when somebody edits
                    // the cell in the sheet.
                    c.Format = u"@";
                } else if (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime) {
                    c.Kind = TQxSheetCell::ckDate;
                    c.Format = DateFormatOf(f->DataType());
                }
            } else if (TQxColumn* col = Columns()->GetColumnByIdentificator(name)) {
                // A "$DATE" expression leaves the column general, matching the cells, which stay
                // text. For other active computed columns an empty mask gives the text format "@".
                if (col->ColExtender()->Active() &&
                    UpperCase(col->GetExpression()).find(u"$DATE") == String::npos)
                    c.Format = ConvertDisplayFormatToExcelFormat(col->ColExtender()->DisplayMask());
            }
        }
    }

    // The added 1 is the caption row, so 1048575 data rows fit. The check comes before the
    // workbook is created, while the text file has already been written.
    if (ARows.size() + 1 > kMaxSheetRows || columns.size() > kMaxSheetColumns)
        throw Exception(Format(u"Tabuľkový súbor pojme najviac %d riadkov a %d stĺpcov.",
                               {Integer(kMaxSheetRows - 1), Integer(kMaxSheetColumns)}));
    fLastExportFileName = sheetFile->GetFullFileName();
    const std::string path = ToUtf8(fLastExportFileName);
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) throw Exception(u"Nie je možné vytvoriť súbor " + fLastExportFileName);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Seznam");
    // A cell takes a single format, so each column needs two with the same number format: a plain
    // one and one that also wraps lines. The workbook owns them, and they are not freed here.
    std::vector<lxw_format*> formats(columns.size(), nullptr), wrapped(columns.size(), nullptr);
    for (size_t i = 0; i < columns.size(); ++i) {
        formats[i] = workbook_add_format(wb);
        if (!columns[i].Format.empty()) format_set_num_format(formats[i], ToUtf8(columns[i].Format).c_str());
        wrapped[i] = workbook_add_format(wb);
        if (!columns[i].Format.empty()) format_set_num_format(wrapped[i], ToUtf8(columns[i].Format).c_str());
        format_set_text_wrap(wrapped[i]);
        worksheet_write_string(ws, 0, lxw_col_t(i), CellUtf8(columns[i].Caption).c_str(), nullptr);
    }
    for (size_t r = 0; r < ARows.size(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (size_t i = 0; i < ARows[r].size() && i < columns.size(); ++i) {
            const TQxSheetCell& cell = ARows[r][i];
            const lxw_col_t col = lxw_col_t(i);
            switch (cell.Kind) {
            case TQxSheetCell::ckBlank: break;
            case TQxSheetCell::ckNumber:
            case TQxSheetCell::ckDate: {
                worksheet_write_number(ws, row, col, cell.Number, formats[i]);
                // This text is only measured, never written. For a date the pattern stands in for
                // the value, as both have the same length: "dd.mm.yyyy" and a real date take 10
                // characters.
                String shown = cell.Kind == TQxSheetCell::ckDate
                                   ? DateFormatOf(ADataSet->FindField(AFieldNames->Strings(Integer(i)))
                                                      ? ADataSet->FindField(AFieldNames->Strings(Integer(i)))->DataType()
                                                      : ftDateTime)
                                   : QRLFloat::FormatFloat(u"0.##########", cell.Number);
                // Makes room for the thousands separators the format will show: "1234567" has 7
                // characters, gets 2 more, and so matches the 9 of "1,234,567".
                if (cell.Kind == TQxSheetCell::ckNumber && columns[i].Format.find(u',') != String::npos)
                    shown += String(shown.size() / 3, u' ');
                columns[i].Longest = std::max(columns[i].Longest, shown.size());
                break;
            }
            case TQxSheetCell::ckText: {
                // Line breaks show in a cell only with wrapping on, and the width then follows the
                // longest line instead of the whole text.
                const bool multi = cell.Text.find_first_of(u"\r\n") != String::npos;
                worksheet_write_string(ws, row, col, CellUtf8(cell.Text).c_str(), multi ? wrapped[i] : formats[i]);
                columns[i].Longest = std::max(columns[i].Longest, LongestLine(cell.Text));
                break;
            }
            }
        }
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        // A tenth more and two extra units leave room around the text: 12 characters give
        // ceil(13.2) + 2 = 16, while 200 would give 222 and are held at 100.
        const double width = std::min(kMaxColumnWidth, std::ceil(double(columns[i].Longest) * 1.1) + 2);
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), width, formats[i]);
    }
    // The library writes the file only here and frees the workbook with its sheet and formats, so
    // none of those pointers may be used afterwards, and the viewer can be started only after this
    // call.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw Exception(u"Nie je možné uložiť súbor " + fLastExportFileName + u": " + String(FromUtf8(lxw_strerror(err))));

    if (SpreadsheetViewerAvailable()) {
        // The path stands in single quotes for the shell, so a quote inside it is written as '\''
        // (close, escaped quote, reopen).
        const String cmd = u"xdg-open '" + QRLString::SearchReplace(fLastExportFileName, u"'", u"'\\''", {srAll}) +
                           u"' >/dev/null 2>&1 &";
        // The opening command ends in "&", so its status does not tell whether xdg-open exists.
        // That is why its presence is asked for first, in a call of its own.
        if (std::system("command -v xdg-open >/dev/null 2>&1") != 0 || std::system(ToUtf8(cmd).c_str()) != 0)
            ShowMsg(u"Chyba", u"Nebol nájdený žiaden tabuľkový procesor.", QRLMessageBox::mdError,
                    QCLDialog::GetParentForm(this), false, 0);
    }
}
