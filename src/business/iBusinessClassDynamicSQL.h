// The stored version of one business object, read straight from its table through the host's fixed
// dynamic-SQL statement, so that an object held in memory can be refreshed when it was changed meanwhile.
#pragma once

#include "platform/rtl/Interfaces.h"

class IQxObjectSpace;
class TQxInputRowBuffer;
class TQxCustomRowBuffer;

// A statement of a host class object: its input parameters, the run and the row it yields.
class IQxDynamicSQLCommand : public IInterface {
public:
    QX_INTERFACE_ID("{6B0F3E52-94C1-4A7D-8E26-1D5C9A7B3F40}")
    virtual TQxInputRowBuffer* GetInput() = 0;
    virtual bool HasData() = 0;
    virtual TQxCustomRowBuffer* GetOutput() = 0;
    virtual void Execute(bool AOpen) = 0;
};

// The host's class object of the dynamic-SQL business class.
class IQxDynamicSQLClassObject : public IInterface {
public:
    QX_INTERFACE_ID("{D4A7C1E9-3B52-4F08-9A6E-72C5B1D0E3F8}")
    virtual void NewCommand(IPtr<IQxDynamicSQLCommand>& ACommand, Integer ANumber, bool AOpen) = 0;
};

// The class objects of an object space.
class IQxObjectSpaceClasses : public IInterface {
public:
    QX_INTERFACE_ID("{72FC3661-AC39-11D1-950D-0000E8D78F59}")
    virtual void GetClassObject(IPtr<IInterface>& AClassObject, const TGUID& AClassID) = 0;
};

class CFxDynammicSqlClass {
public:
    CFxDynammicSqlClass() = delete;
    // The dynamic-SQL business class and its statement that reads an object's version.
    static const TGUID CDynamicSqlClassID;
    static constexpr Integer CObjectVersionStatement = 13;

    // False (AObjVersion untouched) when the table has no row of AId.
    static bool GetObjectVersion(const IPtr<IQxObjectSpace>& AObjectSpace, const String& ATableName, const String& AId,
                                 Integer& AObjVersion);
    // The table of the persistent class's descriptor (empty when it has none), then as above.
    static bool GetObjectVersion(const IPtr<IQxObjectSpace>& AObjectSpace, const TGUID& APersistClsid, const String& AId,
                                 Integer& AObjVersion);
};
