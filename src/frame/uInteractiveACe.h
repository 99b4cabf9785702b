// The interactive service: created non-interactive, interactive from its initialisation on.
#pragma once

#include <atomic>

#include "frame/iInteractiveACe.h"
#include "system/uAppContext.h"

QX_EXCEPTION(ECannotShowWindow, Exception)

class TQxInteractiveACe : public TQxApplicationContextExtension, public IQxInteractiveACe {
    QX_CLASS(TQxInteractiveACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxInteractiveACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    bool GetIsInteractive() override { return fIsInteractive; }
    // Within this class only DoInitialize sets the flag to true again.
    void SetToNonInteractive() override { fIsInteractive = false; }
    bool GetSuppressMessages() override { return fSuppressMessages; }
    // Only stored for callers to ask; CheckCanShowWindow does not consult it.
    void SetSuppressMessages(bool AValue) override { fSuppressMessages = AValue; }
    void CheckCanShowWindow(const String& AWindowInfo, const IPtr<IQxCannotShowFormErrorMessage>& AForm) override;

protected:
    void DoInitialize() override;

private:
    // False until DoInitialize has run, so CheckCanShowWindow raises before that. Atomic, so one
    // thread can switch the state while another reads it, without a lock.
    std::atomic<bool> fIsInteractive{false};
    std::atomic<bool> fSuppressMessages{false};
};
