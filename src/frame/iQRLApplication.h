// The application object as a project drives it: title, main form, forms, message loop and the
// exception and message events.
#pragma once

#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class TComponent;
class TForm;
class TMsg;
using HWND = NativeUInt;
// The class reference of a component class (its class record).
using TComponentClass = TClass;
using TExceptionEvent = TMethodEvent<TObject*, Exception*>;
using TMessageEvent = TMethodEvent<TMsg&, bool&>;

class IQxApplication : public IInterface {
public:
    QX_INTERFACE_ID("{E6E57671-5793-4E63-A1E0-DD83DCEA2ADF}")
    virtual String GetTitle() = 0;
    virtual void SetTitle(const String& AValue) = 0;
    virtual HWND GetHandle() = 0;
    virtual void Initialize() = 0;
    virtual bool GetMainFormOnTaskBar() = 0;
    virtual void SetMainFormOnTaskBar(bool AValue) = 0;
    virtual bool GetTerminated() = 0;
    virtual TComponent* CreateForm(TComponentClass InstanceClass) = 0;
    virtual void ProcessMessages() = 0;
    virtual void Terminate() = 0;
    virtual void Run() = 0;
    virtual bool GetShowMainForm() = 0;
    virtual void SetShowMainForm(bool AValue) = 0;
    virtual String GetExeName() = 0;
    virtual void ShowException(Exception* E) = 0;
    virtual TForm* GetMainForm() = 0;
    virtual void CreateHandle() = 0;
    virtual TExceptionEvent GetOnException() = 0;
    virtual void SetOnException(const TExceptionEvent& AValue) = 0;
    virtual TMessageEvent GetOnMessage() = 0;
    virtual void SetOnMessage(const TMessageEvent& AValue) = 0;
};
