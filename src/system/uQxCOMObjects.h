// The framework's COM objects: the runtime library's destroying guard over the platform's COM object, the
// framework's identification interfaces and self-holding, and the way from an interface back to the
// framework object behind it.
#pragma once

#include <memory>

#include "platform/rtl/ComObj.h"
#include "system/uInterfacedObjects.h"

class IQxCOMObject : public IInterface {
public:
    QX_INTERFACE_ID("{4ADA26F5-ACF9-11D1-950D-0000E8D78F59}")
    // The class identifier of the factory that made the object.
    virtual TGUID GetCOMCLSID() = 0;
};

// A release that arrives while the object is being destroyed returns 0 and does nothing.
class TQRLCOMObject : public TComObject {
    QX_CLASS(TQRLCOMObject, TComObject)
public:
    // An exception of the release is written to the debugger output and raised again.
    Integer ObjRelease() override;
    virtual String GetDebugInfo();
    virtual bool IsValidObject() { return true; }
    // The class's own short name equals AClassName exactly (case-sensitive).
    bool FastClassNameIs(const String& AClassName) const { return ClassName() == AClassName; }

protected:
    bool fDestroying = false;
};

class TQxCOMObject : public TQRLCOMObject, public IQxHeldObject, public IQxCOMObject, public IQxInstance {
    QX_CLASS(TQxCOMObject, TQRLCOMObject)
    QX_INTERFACES(TQRLCOMObject, IQxHeldObject, IQxCOMObject, IQxInstance)
public:
    ~TQxCOMObject() override;
    // However often Hold runs, the object keeps exactly one reference to itself.
    void Hold() override;
    // Drops the self-reference; may destroy the object as its last step.
    void Unhold() override;
    TObject* GetInstance() override { return this; }
    TGUID GetCOMCLSID() override;

private:
    std::unique_ptr<TQxInterfaceHolder> fHolder;
};

class CFxCOMObjects {
public:
    CFxCOMObjects() = delete;
    // Nil for nil; EIntfCastError when the object does not answer IQxInstance, EInvalidCast when it is not a
    // TQxCOMObject.
    static TQxCOMObject* Interface2Instance(IInterface* AInterface);
    template <class T> static TQxCOMObject* Interface2Instance(const IPtr<T>& AInterface) {
        return Interface2Instance(static_cast<IInterface*>(AInterface.get()));
    }
};
