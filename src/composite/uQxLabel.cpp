/*
 * Shows the result of an expression, evaluated on the dataset's current business object, as the
 * caption. CreateDataLink swaps a field link for one that merely notifies, or back, according to
 * whether fExpression is empty. The link's events come back through DataChange to Evaluate, which
 * builds the evaluator on first use; its report channel is held until the destructor drops it.
 */
#include "composite/uQxLabel.h"

#include "business/iBusinessObjects.h"
#include "datasets/iDataSet.h"
#include "expressions/iQRReportChannels.h"
#include "expressions/uEvalObj.h"
#include "platform/db/DB.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "runtime/iDisposable.h"

TQxDBExpressionLink::TQxDBExpressionLink() { SetVisualControl(true); }

const TPublishedInfo* TQxLabel::QxPublishedInfo() {
    return QxPublish<TQxLabel>([](TPublisher<TQxLabel>& p) {
        p.Property(u"Expression", &TQxLabel::Expression, &TQxLabel::SetExpression);
        p.Property(u"EvaluateOnRecordChange", &TQxLabel::EvaluateOnRecordChange, &TQxLabel::SetEvaluateOnRecordChange)
            .Default(false);
        p.Property(u"OnGetObjectSpace", &TQxLabel::OnGetObjectSpace, &TQxLabel::OnGetObjectSpace);
    });
}

TQxLabel::TQxLabel(TComponent* AOwner) : TQCLLabel(AOwner) {}

TQxLabel::~TQxLabel() {
    // A channel is created only for an evaluator made with an object space, so both are tested. It
    // is dropped while the evaluator still lives, because ReportChannel tells which one to drop.
    if (fEvaluator && fObjectSpace) {
        const IPtr<IQxApplicationContext> app = fObjectSpace->GetAppContext();
        if (IPtr<IQxReportChannels> channels = Supports<IQxReportChannels>(app))
            channels->DropChannel(fEvaluator->ReportChannel());
    }
    fEvaluator.reset();
}

void TQxLabel::SetExpression(const String& Value) {
    if (Value == fExpression) return;
    fExpression = Value;
    CreateDataLink();
    Evaluate();
}

void TQxLabel::SetDataField(const String& Value) {
    // Cleared before the base call, so that CreateDataLink, if run from there, picks the field
    // branch.
    fExpression.clear();
    TQCLLabel::SetDataField(Value);
}

void TQxLabel::CreateDataLink() {
    // Remembered before the old link is freed, since the source is reached through the link; a new
    // link gets it back at the end.
    TDataSource* source = DataLink() ? DataLink()->DataSource() : nullptr;
    // only a link made here takes the source over: the link kept has it already (linking it again would ask
    // for a link again, without end)
    bool made = false;
    if (!fExpression.empty()) {
        // Only a field link is replaced. An expression link stays when one expression follows
        // another, with its events already set.
        if (dynamic_cast<TQxFieldDataLink*>(DataLink())) FreeDataLink();
        if (DataLink()) return;
        made = true;
        auto* link = new TQxDBExpressionLink();
        SetDataLink(link);
        link->OnDataSetChanged = TNotifyEvent(this, &TQxLabel::DataChange);
        link->OnActiveChanged = TNotifyEvent(this, &TQxLabel::DataChange);
        if (fEvaluateOnRecordChange) link->OnRecordChanged = TFieldNotifyEvent(this, &TQxLabel::EvaluateOnRecord);
    } else {
        if (dynamic_cast<TQxDBExpressionLink*>(DataLink())) FreeDataLink();
        made = !DataLink();
        TQCLLabel::CreateDataLink();
    }
    if (source && made) SetDataSource(source);
}

void TQxLabel::DataChange(TObject* Sender) {
    // the new caption resizes the label, whose handlers may free it
    const TSurvival alive(this);
    TQCLLabel::DataChange(Sender);
    if (alive) Evaluate();
}

void TQxLabel::DoUpdate() {
    const TSurvival alive(this);
    TQCLLabel::DoUpdate();
    if (alive) Evaluate();
}

IPtr<IQxObjectSpace> TQxLabel::GetObjectSpace() {
    // A space once found is kept; after a failed search the next call asks again.
    if (!fObjectSpace) fObjectSpace = CFxCmplTalmyr::FindObjectSpace(OnGetObjectSpace, {this, DataSource()});
    return fObjectSpace;
}

TQxObjectEvaluator* TQxLabel::GetEvaluator() {
    if (fEvaluator) return fEvaluator.get();
    fEvaluator = std::make_unique<TQxObjectEvaluator>();
    if (const IPtr<IQxObjectSpace> space = GetObjectSpace()) {
        const IPtr<IQxReportChannels> channels = Supports<IQxReportChannels>(space->GetAppContext());
        if (!channels) throw EIntfCastError(u"Interface not supported");
        fEvaluator->SetReportChannel(channels->CreateChannel(space));
    }
    return fEvaluator.get();
}

void TQxLabel::Evaluate() {
    // With a blank expression the caption set by the base class or by hand stays as it is.
    if (Trim(fExpression).empty() || !IsDataLinkBound()) return;
    TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
    IPtr<IQxBusinessObject> object;
    if (auto* objects = dynamic_cast<IQxObjectDataSetCurrent*>(dataSet)) object = objects->GetCurrentObject();
    if (object) {
        String text;
        GetEvaluator()->EvalDisplay(object, nullptr, fExpression, String()).ResultString(text);
        SetCaption(text);
        return;
    }
    // No current object: the value of an earlier record must not stay on show.
    SetCaption(String());
}

void RegisterQxLabel() { RegisterClass<TQxLabel>(); }
