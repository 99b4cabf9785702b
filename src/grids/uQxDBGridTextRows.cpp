// The grid's visible columns and the current record as tab-separated text lines, and a text written to a file
// in a code page. Cell texts never carry a tab or a line break, so a value cannot shift the columns; a visible
// column without a value still gets its (empty) cell in every row, so the header stays over its cells.
#include <algorithm>
#include <memory>

#include "controls/uDataSetLinks.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridRows.h"
#include "platform/db/DB.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"

namespace {

const String kTab = u"\t";

bool HasLineBreak(const String& AText) { return AText.find_first_of(u"\r\n") != String::npos; }

// Every line break (CR LF, CR or LF) and every tab becomes one blank.
String SingleLine(const String& AText) {
    String r;
    r.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const Char c = AText[i];
        if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') {
            r += u' ';
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == u'\t') {
            r += u' ';
        } else {
            r += c;
        }
    }
    return r;
}

String Quoted(const String& AText) {
    String r = u"\"";
    for (Char c : AText) {
        if (c == u'"') r += u'"';
        r += c;
    }
    return r + u"\"";
}

void TrimTrailingTabs(String& AText) {
    while (!AText.empty() && AText.back() == u'\t') AText.pop_back();
}


constexpr Int64 kFloatExactLimit = Int64(1) << 53;

}  // namespace

bool QxIntegerBeyondFloat(TField* AField) {
    if (!dynamic_cast<TIntegerField*>(AField) || AField->IsNull()) return false;
    const Int64 v = AField->AsLargeInt();
    return v > kFloatExactLimit || v < -kFloatExactLimit;
}

String QxNumericExportText(TNumericField* AField) {
    if (AField->IsNull()) return String();
    const String format = QRLString::SearchReplace(AField->DisplayFormat(), u",", u"", {srAll});
    if (!dynamic_cast<TIntegerField*>(AField)) return QRLFloat::FormatFloat(format, AField->AsFloat());
    // A whole number goes by its own digits: through a float, 9007199254740993 would come out rounded or as
    // "9,00719925474099E15".
    const Int64 v = AField->AsLargeInt();
    const bool digitsOnly =
        std::all_of(format.begin(), format.end(), [](Char c) { return c == u'0' || c == u'#'; });
    if (digitsOnly) {
        const bool negative = v < 0;
        String digits = IntToStr(v);
        if (negative) digits.erase(0, 1);
        const size_t zeros = size_t(std::count(format.begin(), format.end(), u'0'));
        if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), u'0');
        if (v == 0 && zeros == 0 && !format.empty()) digits.clear();  // "#" shows no digit for zero
        return negative ? u"-" + digits : digits;
    }
    if (!QxIntegerBeyondFloat(AField)) return QRLFloat::FormatFloat(format, double(v));
    return IntToStr(v);
}

void TQxDBGrid::BuildHeaderLine(String& AResult, TStrings* AFieldNames, TDataSet* ADataSet) {
    AResult.clear();
    const bool skipImage = !fImageFieldName.empty() && fImages;
    for (Integer i = skipImage ? 1 : 0; i < Columns()->Count(); ++i) {
        TQxColumn* col = Columns()->GetColumn(i);
        if (!col->Visible()) continue;
        AResult += SingleLine(col->Title()->Caption()) + kTab;
        const String fn = col->FieldName();
        String valueName, unitName;
        if (QxSplitCompositeFieldName(fn, valueName, unitName)) {
            AFieldNames->Add(valueName);
            // The unit's cell is there even when the dataset lacks the unit field.
            TField* unit = ADataSet ? ADataSet->FindField(unitName) : nullptr;
            AResult += (unit ? SingleLine(unit->DisplayLabel()) : String()) + kTab;
            AFieldNames->Add(unitName);
        } else if (!fn.empty()) {
            AFieldNames->Add(fn);
        } else {
            // A computed column by its extender's ID; one without a value by its caption, for an empty cell.
            AFieldNames->Add(col->GetIdentificator());
        }
    }
    TrimTrailingTabs(AResult);
}

String TQxDBGrid::ExtenderCellText(TQxColumn* AColumn, TDataSet* ADataSet) {
    TQxColExtender* ext = AColumn->ColExtender();
    const String saved = ext->DisplayMask();
    if (saved.find(u',') != String::npos)
        ext->SetDisplayMask(QRLString::SearchReplace(saved, u",", u"", {srAll}));
    // the field's text handler may free the grid with this column: the text is then all that is left
    const TSurvival alive(ext);
    String text;
    try {
        text = ext->GetDisplayValueAsString(ADataSet);
    } catch (...) {
        if (alive && ext->DisplayMask() != saved) ext->SetDisplayMask(saved);
        throw;
    }
    if (alive && ext->DisplayMask() != saved) ext->SetDisplayMask(saved);
    return text;
}

void TQxDBGrid::BuildRowLine(String& AResult, TStrings* AFieldNames, TDataSet* ADataSet,
                             TQxMultiLineCells* AMultiLineCells, Integer& ARowCounter) {
    AResult.clear();
    // a field's text handler may free the grid with its columns, or the dataset: the line ends there
    const TSurvival self(this), data(ADataSet);
    for (Integer i = 0; i < AFieldNames->Count(); ++i) {
        const String name = AFieldNames->Strings(i);
        String cell;
        if (TField* f = ADataSet->FindField(name)) {
            String text;
            FieldExportText(text, f, ADataSet);
            if (!self || !data) return;
            CellTextForLine(cell, text, AMultiLineCells, ARowCounter, i + 1);
            AResult += cell;
        } else if (TQxColumn* col = Columns()->GetColumnByIdentificator(name)) {
            if (col->ColExtender()->Active()) {
                const String text = ExtenderCellText(col, ADataSet);
                if (!self || !data) return;
                CellTextForLine(cell, text, AMultiLineCells, ARowCounter, i + 1);
            }
            AResult += SingleLine(cell) + kTab;
        } else {
            // The header has a cell for this entry (a composite column's missing value or unit field): the
            // row keeps it empty, so every later value stays under its own heading.
            AResult += kTab;
        }
    }
    TrimTrailingTabs(AResult);
    ++ARowCounter;
}

void TQxDBGrid::BuildRowText(String& AResult, TStrings* AFieldNames, TDataSet* ADataSet) {
    Integer counter = 0;
    BuildRowLine(AResult, AFieldNames, ADataSet, nullptr, counter);
}

void TQxDBGrid::CellTextForLine(String& AResult, const String& AText, TQxMultiLineCells* AMultiLineCells,
                                Integer ARow, Integer ACol) {
    if (AMultiLineCells && HasLineBreak(AText)) AMultiLineCells->push_back({AText, TPoint(ACol, ARow)});
    // The field text's own separating tab stays; tabs and breaks inside the value do not.
    const bool endsWithTab = !AText.empty() && AText.back() == u'\t';
    AResult = SingleLine(endsWithTab ? AText.substr(0, AText.size() - 1) : AText);
    if (endsWithTab) AResult += kTab;
}

void TQxDBGrid::FieldExportText(String& AResult, TField* AField, TDataSet* ADataSet) {
    if (!TComponentHelper::DataProtectionAccessibleByField(this, ADataSet, AField)) {
        AResult = Quoted(u"*****") + kTab;
        return;
    }
    const TFieldType t = AField->DataType();
    if (t == ftDateTime && (AField->IsNull() || CFxDate::IsNullDate(AField->AsDateTime()))) {
        AResult = kTab;
        return;
    }
    if (auto* n = dynamic_cast<TNumericField*>(AField)) {
        AResult = QxNumericExportText(n) + kTab;
        return;
    }
    // Every quoted text doubles its quotes, whatever the field's type.
    AResult = Quoted(AField->Text()) + kTab;
}

void TQxDBGrid::WriteTextFile(const String& AFileName, const String& AText, Integer ACodePage) {
    std::unique_ptr<TEncoding> enc(QRLEncoding::NewEncoding(ACodePage));
    TFileStream stream(AFileName, fmCreate);
    const TBytes pre = enc->GetPreamble();
    if (!pre.empty()) stream.WriteBuffer(pre.data(), Integer(pre.size()));
    const TBytes bytes = enc->GetBytes(AText);
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), Integer(bytes.size()));
}
