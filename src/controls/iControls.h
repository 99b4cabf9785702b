// The framework's views of windowed controls, page controls and tab sheets, and the markers the control
// helpers ask for. Controls implement them by inheriting them; the helpers find them with the language's
// cast (QxControlIntf).
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"

class TControl;
class TWinControl;
class IQCLTabSheet;

class IQxWinControl : public IInterface {
public:
    QX_INTERFACE_ID("{862EFB89-FCB8-415C-AA17-52B744FC7C35}")
    virtual TWinControl* GetParent() = 0;
    virtual void SetParent(TWinControl* AParent) = 0;
    virtual TWinControl* GetControl() = 0;
    virtual String TabbedParentPath() = 0;
    virtual bool IsOnVisiblePage() = 0;
};

class IQCLPageControl : public IQxWinControl {
public:
    QX_INTERFACE_ID("{F217E5FE-77CA-4D16-8DD8-4E2DAAF06533}")
    virtual bool QxSetActivePage(IQCLTabSheet* APage) = 0;
    virtual IQCLTabSheet* GetActivePage() = 0;
    virtual void SetActivePage(IQCLTabSheet* AValue) = 0;
};

class IQCLTabSheet : public IQxWinControl {
public:
    QX_INTERFACE_ID("{09E563F5-C024-482B-96B3-FA47733459FD}")
    virtual IQCLPageControl* GetPageControl() = 0;
};

// Carried by the site form; the control helpers name a control on it by it.
class IQxSiteFormMarker : public IInterface {
public:
    QX_INTERFACE_ID("{04CFBAA0-357B-4136-9C54-8843FD67869E}")
};

// Carried by the forms of the host's sites: the lookups and grids ask for this one, which is not the helpers'
// marker above (a host form may carry either alone).
class IQxHostSiteFormMarker : public IInterface {
public:
    QX_INTERFACE_ID("{196D25CE-7F31-420C-AA85-BCC30A3ED60D}")
};

// A container that is hidden until something in it must be reached.
class IQxHiddenContainer : public IInterface {
public:
    QX_INTERFACE_ID("{961F76E5-B64C-4950-88DD-3F83187BD1F1}")
    virtual void ShowContainer() = 0;
};

// A control that aligns its children its own way: told before and after its alignment is switched off.
class IQCLControlOverrideAlign : public IInterface {
public:
    QX_INTERFACE_ID("{4A83DAC1-9F8A-464B-80DA-C5445B742494}")
    virtual void BeforeDisableAlign() = 0;
    virtual void AfterEnableAlign() = 0;
};

// A container whose background its children show (the panel's colour kinds).
class IQCLCustPanelBackgroundColor : public IInterface {
public:
    QX_INTERFACE_ID("{54A433A6-D528-479A-8132-ADDD50C2EE6A}")
    virtual TColor GetBackgroundColor() = 0;
};

// The interface I of an object that implements it by inheritance; nil otherwise.
template <class I, class T> I* QxControlIntf(T* AObject) { return dynamic_cast<I*>(AObject); }
