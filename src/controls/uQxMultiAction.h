// The framework's multi action: every run and every run of an item is measured in the profiler's area "ALA",
// and its menu control lets the user pick an item in a choice dialog.
#pragma once

#include "controls/uQCLMultiAction.h"
#include "platform/rtl/Interfaces.h"

class IQxProfiler;

class TQxMultiAction : public TQCLMultiAction {
    QX_CLASS(TQxMultiAction, TQCLMultiAction)
public:
    class TQxMultiMenuControl;

    explicit TQxMultiAction(TComponent* AOwner = nullptr);
    ~TQxMultiAction() override;
    bool Execute() override;
    void ExecuteItem(Integer AIndex, bool AWithoutActionListCheck) override;
    TQCLMultiMenuControl* CreateMultiMenuControl(TComponent* AOwner) override;

private:
    // The area profiler, asked of the application context until it gives one.
    IQxProfiler* Profiler();
    IPtr<IQxProfiler> fProfiler;
};

class TQxMultiAction::TQxMultiMenuControl : public TQCLCustMultiAction::TQCLMultiMenuControl {
    QX_CLASS(TQxMultiMenuControl, TQCLCustMultiAction::TQCLMultiMenuControl)
public:
    using TQCLMultiMenuControl::TQCLMultiMenuControl;
    // The choice dialog over the items; the chosen one runs, a cancel runs nothing.
    void Choice() override;
};

void InitializeQxMultiAction();
