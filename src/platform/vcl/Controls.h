// The visual library's control base, as far as the framework below the visual classes needs it: a
// component with a parent control, a name and the Enabled state. The visual library grows it.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"

// A control sits in its parent control, which frees it when it goes (as the platform's windowed controls
// free their children). The owner (who frees it otherwise) is independent of the parent.
class TControl : public TComponent {
    QX_CLASS(TControl, TComponent)
    QX_PUBLISHED
public:
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;

    TControl* Parent() const { return fParent; }
    virtual void SetParent(TControl* value);
    Integer ControlCount() const { return static_cast<Integer>(fControls.size()); }
    TControl* Controls(Integer index) const;

    bool Enabled() const { return fEnabled; }
    virtual void SetEnabled(bool value);

    // Component streams: the children of a control are its child controls owned by the root.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetParentComponent() const override { return fParent; }
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* value) override;
    void SetChildOrder(TComponent* child, Integer order) override;

private:
    TControl* fParent = nullptr;
    std::vector<TControl*> fControls;
    bool fEnabled = true;
};
