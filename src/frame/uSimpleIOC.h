// The IOC container: a sorted, case-insensitive list of names, each with its registered factory and the
// factory that Exchange puts in front of it.
#pragma once

#include "frame/iSimpleIOC.h"

template <class T> class IQxStrings;

class TQxDeprecatedIOC : public TInterfacedObject, public IQxSimpleIOC {
    QX_CLASS(TQxDeprecatedIOC, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSimpleIOC)
public:
    class TItem : public TObject {
        QX_CLASS(TItem, TObject)
    public:
        TIOCFunc Proc;
        TIOCFunc OverrideProc;
    };

    TQxDeprecatedIOC();
    ~TQxDeprecatedIOC() override;

    void RegisterType(const String& AName, const TIOCFunc& AProc) override;
    IPtr<IInterface> New(const String& AName) override;
    void Exchange(const String& AName, const TIOCFunc& AProc) override;
    void RestoreAll() override;

private:
    static void Validate(const String& AName, const TIOCFunc& AProc);
    IPtr<IQxStrings<TItem*>> fList;
};

class TQxSimpleIOC : public TQxDeprecatedIOC {
    QX_CLASS(TQxSimpleIOC, TQxDeprecatedIOC)
public:
    void RegisterType(const String& AName, const TIOCFunc& AProc) override;
    IPtr<IInterface> New(const String& AName) override;
    void Exchange(const String& AName, const TIOCFunc& AProc) override;
    void RestoreAll() override;
};

// A new empty container.
IPtr<IQxSimpleIOC> NewSimpleIOC();
