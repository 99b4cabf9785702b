// The detail form of a profiler area: its panel is moved into the profiling form, which shows one method's
// statistics there. The base shows only "No detail avaliable.".
#pragma once

#include "platform/vcl/Forms.h"
#include "profiler/iProfilerOutput.h"

class TPanel;
class TLabel;
class TQxProfilerAreaForm;

class IQxProfilerAreaFrame : public IInterface {
public:
    QX_INTERFACE_ID("{3015C73B-2C28-4F9A-8261-6AE942500DED}")
    virtual TForm* CreateForm(TComponent* AOwner) = 0;
};

// A detail-form class: makes a form of that class with the given owner.
using TQxProfilerAreaFormClass = TQxProfilerAreaForm* (*)(TComponent* AOwner);

class TQxProfilerAreaForm : public TForm {
    QX_CLASS(TQxProfilerAreaForm, TForm)
    QX_PUBLISHED
public:
    explicit TQxProfilerAreaForm(TComponent* AOwner);
    ~TQxProfilerAreaForm() override;

    void ActivateFrameForm();
    void DeactivateFrameForm();
    // Statistics must be given; the base shows nothing new.
    void UpdateData(const IPtr<IQxMethodStatistics>& AStatistics);
    virtual TWinControl* GetFocusControl() { return nullptr; }
    // The control that holds the panel; setting it moves the panel there and drops the form's own window.
    TWinControl* DockTo() const;
    void SetDockTo(TWinControl* AValue);

    TPanel* pnFrame = nullptr;
    TLabel* lblDescription = nullptr;

protected:
    friend class TQxProfilerAreaFrame;
    virtual void DoInitializeForm() {}
    virtual void DoUpdateData(const IPtr<IQxMethodStatistics>&) {}

    IPtr<IQxProfilerAreaFrame> fProfilerArea;
};

template <class F> TQxProfilerAreaForm* NewProfilerAreaForm(TComponent* AOwner) { return new F(AOwner); }

// Makes the area form known by class name (its frame forms are read from form files).
void RegisterProfilerAreaForm();
