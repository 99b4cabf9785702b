// The application object of DLL projects: a DLL runs in its host's process and has no message loop or
// forms of its own. Initialize and Run do nothing; everything else is refused with ENotImplmented.
#pragma once

#include "frame/iDLLApplication.h"
#include "frame/iQRLApplication.h"
#include "system/uInterfacedObjects.h"

extern const char16_t* const SMethodNotImplementedInDLLApplication; // "Method not implemented in DLLApplication"

class TQxDLLApplication : public TQRLInterfacedObject, public IQxApplication {
    QX_CLASS(TQxDLLApplication, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxApplication)
public:
    // The interface forwards to the virtual operations below, so that a descendant can replace any of them.
    String GetTitle() override { return DoGetTitle(); }
    void SetTitle(const String& AValue) override { DoSetTitle(AValue); }
    HWND GetHandle() override { return DoGetHandle(); }
    void Initialize() override { DoInitialize(); }
    bool GetMainFormOnTaskBar() override { return DoGetMainFormOnTaskBar(); }
    void SetMainFormOnTaskBar(bool AValue) override { DoSetMainFormOnTaskBar(AValue); }
    bool GetTerminated() override { return DoGetTerminated(); }
    TComponent* CreateForm(TComponentClass InstanceClass) override { return DoCreateForm(InstanceClass); }
    void ProcessMessages() override { DoProcessMessages(); }
    void Terminate() override { DoTerminate(); }
    void Run() override { DoRun(); }
    bool GetShowMainForm() override { return DoGetShowMainForm(); }
    void SetShowMainForm(bool AValue) override { DoSetShowMainForm(AValue); }
    String GetExeName() override { return DoGetExeName(); }
    void ShowException(Exception* E) override { DoShowException(E); }
    TForm* GetMainForm() override { return DoGetMainForm(); }
    void CreateHandle() override { DoCreateHandle(); }
    TExceptionEvent GetOnException() override { return DoGetOnException(); }
    void SetOnException(const TExceptionEvent& AValue) override { DoSetOnException(AValue); }
    // not virtual: refused as well
    TMessageEvent GetOnMessage() override;
    void SetOnMessage(const TMessageEvent& AValue) override;

protected:
    // In slot order.
    virtual TExceptionEvent DoGetOnException();
    virtual void DoSetOnException(const TExceptionEvent& AValue);
    virtual String DoGetTitle();
    virtual void DoSetTitle(const String& AValue);
    virtual HWND DoGetHandle();
    virtual void DoInitialize() {}
    virtual bool DoGetMainFormOnTaskBar();
    virtual void DoSetMainFormOnTaskBar(bool AValue);
    virtual bool DoGetTerminated();
    virtual TComponent* DoCreateForm(TComponentClass InstanceClass);
    virtual void DoProcessMessages();
    virtual void DoTerminate();
    virtual void DoRun() {}
    virtual bool DoGetShowMainForm();
    virtual void DoSetShowMainForm(bool AValue);
    virtual String DoGetExeName();
    virtual void DoShowException(Exception* E);
    virtual TForm* DoGetMainForm();
    virtual void DoCreateHandle();

    [[noreturn]] static void RaiseNotImplemented();
};
