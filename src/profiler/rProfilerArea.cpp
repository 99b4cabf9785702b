/*
 * Builds the base detail form, whose content sits on one panel so that it can be moved into
 * another window. A host sets DockTo, shows or hides the panel with ActivateFrameForm and
 * DeactivateFrameForm, and passes statistics through UpdateData.
 */
#include "profiler/rProfilerArea.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TQxProfilerAreaForm::TQxProfilerAreaForm(TComponent* AOwner) : TForm(AOwner) {
    SetBounds(0, 0, 612, 223);
    SetColor(clBtnFace);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    pnFrame = new TPanel(this);
    pnFrame->SetName(u"pnFrame");
    pnFrame->SetParent(this);
    pnFrame->SetAlign(alClient);
    pnFrame->SetBevelOuter(bvNone);
    lblDescription = new TLabel(this);
    lblDescription->SetName(u"lblDescription");
    lblDescription->SetParent(pnFrame);
    // Only the position is fixed; the label keeps its current size.
    lblDescription->SetBounds(12, 9, lblDescription->Width(), lblDescription->Height());
    lblDescription->SetCaption(u"No detail avaliable.");
}

TQxProfilerAreaForm::~TQxProfilerAreaForm() = default;

void TQxProfilerAreaForm::ActivateFrameForm() { pnFrame->SetVisible(true); }
void TQxProfilerAreaForm::DeactivateFrameForm() { pnFrame->SetVisible(false); }

// The check sits in this non-virtual method, so overrides of DoUpdateData reached through it need
// not repeat it.
void TQxProfilerAreaForm::UpdateData(const IPtr<IQxMethodStatistics>& AStatistics) {
    QX_ASSERT(AStatistics);
    DoUpdateData(AStatistics);
}

TWinControl* TQxProfilerAreaForm::DockTo() const { return pnFrame->ParentWin(); }

void TQxProfilerAreaForm::SetDockTo(TWinControl* AValue) {
    pnFrame->SetParent(AValue);
    // The content now lives in the other parent, so the form's own window handle is not needed.
    DestroyHandle();
}

const TPublishedInfo* TQxProfilerAreaForm::QxPublishedInfo() {
    return QxPublish<TQxProfilerAreaForm>([](TPublisher<TQxProfilerAreaForm>& p) {
        // Published by name so that the property can be reached through type information.
        p.Property(u"DockTo", &TQxProfilerAreaForm::DockTo, &TQxProfilerAreaForm::SetDockTo);
    });
}

void RegisterProfilerAreaForm() { RegisterClass<TQxProfilerAreaForm>(); }
