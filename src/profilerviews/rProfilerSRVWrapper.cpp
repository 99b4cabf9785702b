/*
 * Names application-server calls for the profiler's list and shows the SQL behind a call in the
 * detail form. A method text is split by the decoder first; its groups then decide what is asked
 * of the persist class descriptor opened from the call's class text. The area and the form each
 * hold their own decoder and descriptor holder. A decoder keeps the groups of its last text only,
 * so Decode has to come before the name, the O/C flag or the action number is read.
 */
#include "profilerviews/rProfilerSRVWrapper.h"

#include "backend/uPersistDescriptors.h"
#include "platform/rtl/StrUtils.h"
#include "scripteditor/uQxSynEdit.h"

namespace rProfilerSRVWrapper {

// The persist layout fills group 1 and the plain layout group 5: "Execute?O3" gives "Execute",
// while "Load" has an empty group 1 and is answered from group 5.
String TQxMethodDecoder::GetMethodName() {
    const String name = Group(1);
    return name.empty() ? Group(5) : name;
}

bool IsPersistCall(const String& AMethodName) {
    return SameText(AMethodName, u"Execute") || SameText(AMethodName, u"BatchExecute") ||
           SameText(AMethodName, u"ReadNext");
}

} // namespace rProfilerSRVWrapper

using namespace rProfilerSRVWrapper;

TQxProfilerDecodingAreaAppServer::TQxProfilerDecodingAreaAppServer() : fMethodDecoder(new TQxMethodDecoder) {}
TQxProfilerDecodingAreaAppServer::~TQxProfilerDecodingAreaAppServer() = default;

String TQxProfilerDecodingAreaAppServer::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    TQxPersistSQLClassDescriptor* d = fDesc.Open(ACallData->GetClass());
    if (!d) return ACallData->GetClass();
    String result = d->Name();
    // The prefix marks calls that run a persist action, so the same class appears with and without
    // "PA." depending on the method.
    if (fMethodDecoder->Decode(ACallData->GetMethod()) && IsPersistCall(fMethodDecoder->GetMethodName()))
        result = u"PA." + result;
    return result;
}

String TQxProfilerDecodingAreaAppServer::GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    String result;
    if (fMethodDecoder->Decode(ACallData->GetMethod())) {
        const String name = fMethodDecoder->GetMethodName();
        if (!IsPersistCall(name)) {
            result = name;
        } else if (TQxPersistSQLClassDescriptor* d = fDesc.Open(ACallData->GetClass())) {
            // For "Execute?O3" this asks for the name of object action 3, and the call's own name
            // follows in brackets; "?C3" asks for class action 3 instead.
            result = fMethodDecoder->GetIsObject() ? d->GetCmdObjectActionName(fMethodDecoder->GetActionNumber())
                                                   : d->GetCmdClassActionName(fMethodDecoder->GetActionNumber());
            result = result + u"(" + name + u")";
        }
    }
    // Reached with nothing when the text did not decode or a persist call's class did not open;
    // the raw text is shown then.
    if (result.empty()) result = ACallData->GetMethod();
    return result;
}

String AppServerCommandText(TQxPersistDescriptorOf& ADesc, IQxMethodDecoder& ADecoder,
                            const IPtr<IQxProfilerMathodCallData>& ACallData) {
    if (!ADecoder.Decode(ACallData->GetMethod())) return String();
    TQxPersistSQLClassDescriptor* d = ADesc.Open(ACallData->GetClass());
    if (!d) return String();
    // Read from the decoder after Decode above has filled its groups; the comparisons below ignore
    // case.
    const String name = ADecoder.GetMethodName();
    if (SameText(name, u"Load") || SameText(name, u"Test")) return d->CmdSelect();
    if (SameText(name, u"ObjectCount")) return d->CmdAllIDs();
    if (SameText(name, u"Insert")) return d->CmdInsert();
    if (SameText(name, u"Save")) return d->CmdUpdate();
    if (SameText(name, u"Delete")) return d->CmdDelete();
    if (SameText(name, u"Action"))
        return ADecoder.GetIsObject() ? d->GetCmdObjectAction(ADecoder.GetActionNumber())
                                      : d->GetCmdClassAction(ADecoder.GetActionNumber());
    return String();
}

namespace rProfilerSRVWrapper {

TQxProfilerAppServerAreaForm::TQxProfilerAppServerAreaForm(TComponent* AOwner) : TQxProfilerAreaForm(AOwner) {
    lblDescription->SetVisible(false);
    synText = new TQxSynEdit(this);
    synText->SetName(u"synText");
    synText->SetParent(pnFrame);
    synText->SetAlign(alClient);
    synText->Font()->SetName(u"Courier New");
    synText->Font()->SetHeight(-11);
    synText->Gutter()->SetShowLineNumbers(true);
    synText->SetBorderStyle(bsNone);
}

TQxProfilerAppServerAreaForm::~TQxProfilerAppServerAreaForm() = default;

// Has to run before DoUpdateData, which dereferences both members without a check.
void TQxProfilerAppServerAreaForm::DoInitializeForm() {
    fDesc = std::make_unique<TQxPersistDescriptorOf>();
    fMethodDecoder = IPtr<IQxMethodDecoder>(new TQxMethodDecoder);
}

TWinControl* TQxProfilerAppServerAreaForm::GetFocusControl() { return synText; }

void TQxProfilerAppServerAreaForm::DoUpdateData(const IPtr<IQxMethodStatistics>& AStatistics) {
    // An empty answer is set too, so the SQL of the call shown before does not stay in the editor.
    synText->SetText(AppServerCommandText(*fDesc, *fMethodDecoder, AStatistics->GetMethodCallData()));
}

} // namespace rProfilerSRVWrapper
