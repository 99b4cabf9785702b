/*
 * Makes the packed method text of a persist action readable, as a short name for the area and as a
 * full text in an SQL editor. Both paths decode the text first, then open the descriptor by the
 * call's class text and ask it for an object or class action by number. The decoder keeps the
 * parts of its last Decode, so they must be used before the next one. The form and the area hold
 * separate decoders and descriptors.
 */
#include "profilerviews/rProfilerPSAWrapper.h"

#include "backend/uPersistDescriptors.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLPanel.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/SynHighlighterSQL.h"
#include "scripteditor/uQxSynEdit.h"

namespace rProfilerPSAWrapper {

TQxProfilerPSAAreaForm::TQxProfilerPSAAreaForm(TComponent* AOwner) : TQxProfilerAreaForm(AOwner) {
    lblDescription->SetVisible(false);
    pnBottom = new TQCLPanel(this);
    pnBottom->SetName(u"pnBottom");
    pnBottom->SetParent(pnFrame);
    pnBottom->SetAlign(alClient);
    pnBottom->SetBevelOuter(bvNone);
    pnBottom->SetCaption(String());
    synSQL = new TSynSQLSyn(this);
    synSQL->SetName(u"synSQL");
    cbxWordWrap = new TQCLCheckBox(this);
    cbxWordWrap->SetName(u"cbxWordWrap");
    cbxWordWrap->SetParent(pnBottom);
    cbxWordWrap->SetAlign(alBottom);
    cbxWordWrap->SetCaption(u"Zalamovanie riadkov");
    cbxWordWrap->OnClick = TNotifyEvent(this, &TQxProfilerPSAAreaForm::cbxWordWrapClick);
    synText = new TQxSynEdit(this);
    synText->SetName(u"synText");
    synText->SetParent(pnBottom);
    // Fills whatever the check box, aligned to the bottom of the same panel, leaves free.
    synText->SetAlign(alClient);
    synText->Font()->SetName(u"Courier New");
    // A negative height sets the size of the characters themselves, without the internal leading.
    synText->Font()->SetHeight(-13);
    synText->Gutter()->SetShowLineNumbers(true);
    synText->SetBorderStyle(bsNone);
    synText->SetHighlighter(synSQL);
}

TQxProfilerPSAAreaForm::~TQxProfilerPSAAreaForm() = default;

// Must run before DoUpdateData, which uses both objects without a null check.
void TQxProfilerPSAAreaForm::DoInitializeForm() {
    fDesc = std::make_unique<TQxPersistDescriptorOf>();
    fMethodDecoder = IPtr<IQxMethodDecoder>(new TQxMethodDecoder);
}

TWinControl* TQxProfilerPSAAreaForm::GetFocusControl() { return synText; }

void TQxProfilerPSAAreaForm::DoUpdateData(const IPtr<IQxMethodStatistics>& AStatistics) {
    IPtr<IQxProfilerMathodCallData> call = AStatistics->GetMethodCallData();
    String text;
    // A text that does not decode leaves the editor empty, so nothing of the previous call stays
    // on show.
    if (fMethodDecoder->Decode(call->GetMethod())) {
        // Without a descriptor the command stays empty, but the parameters are still shown.
        if (TQxPersistSQLClassDescriptor* d = fDesc->Open(call->GetClass()))
            text = fMethodDecoder->GetIsObject() ? d->GetCmdObjectAction(fMethodDecoder->GetActionNumber())
                                                 : d->GetCmdClassAction(fMethodDecoder->GetActionNumber());
        const String data = fMethodDecoder->GetData();
        // Empty data has to be skipped: FormatPersistActionParams would turn it into a lone colon
        // and a line break.
        if (!data.empty()) {
            // A command that is only this marker, in either case, gives way to the parameters;
            // without parameters it stays visible.
            if (SameText(Trim(text), u"{SQL}")) text = String();
            if (!text.empty()) text += u"\r\n";
            text += FormatPersistActionParams(data);
        }
    }
    synText->SetText(text);
}

void TQxProfilerPSAAreaForm::cbxWordWrapClick(TObject*) {
    synText->SetWordWrap(cbxWordWrap->Checked());
    // a wrapped text never needs the horizontal bar
    synText->SetScrollBars(ssNone);
    synText->SetScrollBars(cbxWordWrap->Checked() ? ssVertical : ssBoth);
}

} // namespace rProfilerPSAWrapper

TQxProfilerDecodingAreaPSA::TQxProfilerDecodingAreaPSA()
    : fMethodDecoder(new rProfilerPSAWrapper::TQxMethodDecoder) {}

TQxProfilerDecodingAreaPSA::~TQxProfilerDecodingAreaPSA() = default;

String TQxProfilerDecodingAreaPSA::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String raw = ACallData->GetClass();
    if (TQxPersistSQLClassDescriptor* d = fDesc.Open(raw)) return d->Name();
    return raw;
}

String TQxProfilerDecodingAreaPSA::GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    String result;
    if (fMethodDecoder->Decode(ACallData->GetMethod())) {
        if (TQxPersistSQLClassDescriptor* d = fDesc.Open(ACallData->GetClass()))
            result = fMethodDecoder->GetIsObject() ? d->GetCmdObjectActionName(fMethodDecoder->GetActionNumber())
                                                   : d->GetCmdClassActionName(fMethodDecoder->GetActionNumber());
        // An action named "Insert" with the method "Exec" shows as "Insert(Exec)"; with no action
        // name it is just "Exec".
        if (!result.empty())
            result = result + u"(" + fMethodDecoder->GetMethodName() + u")";
        else
            result = fMethodDecoder->GetMethodName();
    }
    // Covers both a failed decode and a decoded but empty method name.
    if (result.empty()) result = ACallData->GetMethod();
    return result;
}

String FormatPersistActionParams(const String& AText) {
    String result;
    size_t start = 0;
    bool first = true;
    for (;;) {
        // "A=1", character 30 and "B" give "A:" over "1", the dashes, then "B:" over an empty
        // value. A separator at the very end yields one more, empty item.
        const size_t end = AText.find(Char(30), start);
        const String item = AText.substr(start, end == String::npos ? String::npos : end - start);
        if (!first) result += u"\r\n" + String(80, u'-') + u"\r\n";
        first = false;
        // Only the first "=" divides, so "x=a=b" has the value "a=b".
        const size_t eq = item.find(u'=');
        const String name = eq == String::npos ? item : item.substr(0, eq);
        const String value = eq == String::npos ? String() : item.substr(eq + 1);
        result += name + u":\r\n" + value;
        if (end == String::npos) break;
        start = end + 1;
    }
    return result;
}
