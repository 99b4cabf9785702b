/*
 * Names calls made over the backend connection and shows their transferred data as a hex dump. The
 * area turns a packed class text into a name through two kinds of descriptor, and a method text
 * into object, method and operation through the decoder. The form decodes the method text again
 * for its data group and lays the bytes out in a string grid, whose column count fixes how many
 * bytes a row holds.
 */
#include "profilerviews/rProfilerTCPWrapper.h"

#include "backend/uPersistDescriptors.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLStringGrid.h"
#include "platform/rtl/NumText.h"
#include "platform/vcl/Graphics.h"
#include "runtime/iQRLGuids.h"
#include "system/iQRLBuffers.h"

namespace rProfilerTCPWrapper {

String TQxMethodDecoder::GetOperationName() {
    switch (GetOperation()) {
    case 1: return u"CreateObject";
    case 2: return u"DropObject";
    case 3: return u"CallMethod";
    case 4: return u"CastObject";
    case 5: return u"Ping";
    case 6: return u"Result";
    case 7: return u"Check";
    // Also reached for -1, which GetOperation answers when the digits do not convert to an
    // Integer.
    default: return u"Unknown";
    }
}

TQxProfilerTCPAreaForm::TQxProfilerTCPAreaForm(TComponent* AOwner) : TQxProfilerAreaForm(AOwner) {
    lblDescription->SetVisible(false);
    pnBottom = new TQCLPanel(this);
    pnBottom->SetName(u"pnBottom");
    pnBottom->SetParent(pnFrame);
    pnBottom->SetAlign(alClient);
    pnBottom->SetBevelOuter(bvNone);
    pnBottom->SetCaption(String());
    grdData = new TQCLStringGrid(this);
    grdData->SetName(u"grdData");
    grdData->SetParent(pnBottom);
    grdData->SetAlign(alClient);
    // One offset column, 24 byte columns and one text column; ShowHexData derives its row length
    // from this count.
    grdData->SetColCount(26);
    grdData->SetDefaultColWidth(20);
    grdData->SetDefaultRowHeight(20);
    grdData->SetFixedCols(0);
    grdData->SetFixedRows(0);
    grdData->SetRowCount(1);
    grdData->Font()->SetName(u"Consolas");
    grdData->Font()->SetHeight(-11);
    grdData->SetRowHeights(0, 30);
    grdData->SetClickSort(false);
    TGridOptions options = grdData->Options();
    options.Exclude(goColSizing);
    // The set was changed in a local copy, so it has to be written back to take effect.
    grdData->SetOptions(options);
}

void TQxProfilerTCPAreaForm::DoInitializeForm() {
    fMethodDecoder = IPtr<IQxMethodDecoder>(new TQxMethodDecoder);
    // measured on a bitmap: the grid's canvas draws only while it paints
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(grdData->Font());
    const Integer w = measure.Canvas()->TextWidth(u"M");
    // Nine characters are the eight offset digits and the colon. One "M" stands for each character
    // because the font has a fixed width.
    grdData->SetColWidths(0, 9 * w + 10);
    grdData->SetColWidths(grdData->ColCount() - 1, grdData->ColCount() * w + 8);
}

TWinControl* TQxProfilerTCPAreaForm::GetFocusControl() { return grdData; }

void TQxProfilerTCPAreaForm::DoUpdateData(const IPtr<IQxMethodStatistics>& AStatistics) {
    String data;
    if (fMethodDecoder->Decode(AStatistics->GetMethodCallData()->GetMethod())) data = fMethodDecoder->GetData();
    // A text that does not decode passes empty data on, which hides the dump.
    ShowHexData(data);
}

void TQxProfilerTCPAreaForm::ShowHexData(const String& AHexStr) {
    TBytes bytes;
    QRLBuffer::HexToBin(AHexStr, bytes);
    const Integer n = Integer(bytes.size());
    // The grid sits on this panel, so without bytes both disappear and the early return leaves the
    // old cells unseen.
    pnBottom->SetVisible(n > 0);
    if (n == 0) return;
    const Integer perRow = grdData->ColCount() - 2;
    // Rounded up for a part-filled last row: 50 bytes at 24 a row give 2 + 1 = 3 rows.
    grdData->SetRowCount(n / perRow + (n % perRow ? 1 : 0));
    for (Integer r = 0; r < grdData->RowCount(); ++r) {
        // The offset of the row's first byte: row 2 starts at 48 and shows "00000030:".
        grdData->SetCells(0, r, IntToHex(r * perRow, 8) + u":");
        String text;
        for (Integer c = 1; c <= perRow; ++c) {
            const Integer p = r * perRow + c - 1;
            if (p < n) {
                grdData->SetCells(c, r, IntToHex(bytes[size_t(p)], 2));
                text += bytes[size_t(p)] == 0 ? Char(u'.') : Char(bytes[size_t(p)]);
            } else {
                // The grid is reused between calls, so cells past the last byte are blanked to
                // remove an earlier dump's values.
                grdData->SetCells(c, r, String());
            }
        }
        grdData->SetCells(perRow + 1, r, text);
    }
}

} // namespace rProfilerTCPWrapper

TQxProfilerDecodingAreaTCP::TQxProfilerDecodingAreaTCP() : fMethodDecoder(new rProfilerTCPWrapper::TQxMethodDecoder) {}
TQxProfilerDecodingAreaTCP::~TQxProfilerDecodingAreaTCP() = default;

String TQxProfilerDecodingAreaTCP::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String raw = ACallData->GetClass();
    // Only a valid packed GUID is opened. The class descriptor is tried before the persist one,
    // and an empty name counts as not found, so the raw text remains the last resort.
    if (QRLGuid::IsValidPackedGUID(raw)) {
        if (TQxClassDescriptor* d = fDesc.Open(raw); d && !d->Name().empty()) return d->Name();
        if (TQxPersistSQLClassDescriptor* d = fPersistClassDesc.Open(raw); d && !d->Name().empty()) return d->Name();
    }
    return raw;
}

String TQxProfilerDecodingAreaTCP::GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String raw = ACallData->GetMethod();
    // The decoder's method name already holds the object, so "Obj?Load?3?4F" reads
    // "Obj.Load.CallMethod".
    if (fMethodDecoder->Decode(raw)) return fMethodDecoder->GetMethodName() + u"." + fMethodDecoder->GetOperationName();
    return raw;
}
