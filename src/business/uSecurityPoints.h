// User rights: the security interfaces that the host's security services implement, and the module's
// permission decision for an operation on a security point, which a script hook may override.
#pragma once

#include "frame/iTalmyr.h"
#include "platform/rtl/Interfaces.h"

class TStrings;

class IQxSecurityCommon : public IInterface {
public:
    QX_INTERFACE_ID("{A1ABB544-40B8-11D1-BB67-0020AFF92537}")
    virtual String GetID() = 0;
    virtual void Delete() = 0;
    virtual void Save() = 0;
};

class IQxSecurityClass : public IQxSecurityCommon {
public:
    QX_INTERFACE_ID("{610004E1-460F-11D1-BB67-0020AFF92537}")
    virtual String Get_Name() = 0;
    virtual Integer Get_OperationCount() = 0;
    virtual String Get_Operation(Integer AIndex) = 0;
    virtual void Set_Name(const String& AValue) = 0;
    virtual void Set_OperationCount(Integer AValue) = 0;
    virtual void Set_Operation(Integer AIndex, const String& AValue) = 0;
    // The operation's position in the list; negative when the class has no such operation.
    virtual Integer GetOperationID(const TGUID& AOperation) = 0;
};

class IQxSecurityPoint : public IQxSecurityClass {
public:
    QX_INTERFACE_ID("{F7F89C60-846E-11D2-9915-00E0ED0111A9}")
    virtual String Get_GroupName() = 0;
    virtual void Set_GroupName(const String& AValue) = 0;
};

class IQxSecurityPrivilege : public IQxSecurityCommon {
public:
    QX_INTERFACE_ID("{610004E5-460F-11D1-BB67-0020AFF92537}")
    virtual String Get_Name() = 0;
    virtual void Set_Name(const String& AValue) = 0;
};

// The enumeration callback of the definition manager: a class procedure and its class reference.
using TQxSecurityEnumFuncClass = void (*)(const IPtr<IQxSecurityCommon>& INTF, const IPtr<IInterface>& EnumData);

class TQxSecurityEnumFunc {
public:
    TQxSecurityEnumFunc() = delete;
    // Appends INTF to EnumData, which must be a platform interface list (EIntfCastError otherwise).
    static void SecurityEnumFunc(const IPtr<IQxSecurityCommon>& INTF, const IPtr<IInterface>& EnumData);
};

class IQxSecurityDefinitionManager : public IInterface {
public:
    QX_INTERFACE_ID("{E201C560-3EFA-11D4-A0B8-001060902721}")
    virtual void EnumClasses(TQxSecurityEnumFuncClass EnumFunc, const IPtr<IInterface>& EnumData) = 0;
    virtual void EnumPoints(TQxSecurityEnumFuncClass EnumFunc, const IPtr<IInterface>& EnumData) = 0;
    virtual void EnumPrivileges(TQxSecurityEnumFuncClass EnumFunc, const IPtr<IInterface>& EnumData) = 0;
    virtual IPtr<IQxSecurityClass> CreateClass(const String& ClassID) = 0;
    virtual IPtr<IQxSecurityClass> GetClass(const String& ClassID) = 0;
    virtual void GetMaskedOperations(const String& ClassID, Integer Mask, TStrings* Operations) = 0;
    virtual IPtr<IQxSecurityPoint> CreatePoint(const String& PointID) = 0;
    // Nil when the point does not exist.
    virtual IPtr<IQxSecurityPoint> GetPoint(const String& PointID) = 0;
    virtual void GetPointMaskedOperations(const String& PointID, Integer Mask, TStrings* Operations) = 0;
    virtual IPtr<IQxSecurityPrivilege> CreatePrivilege(const String& PrivilegeID) = 0;
    virtual IPtr<IQxSecurityPrivilege> GetPrivilege(const String& PrivilegeID) = 0;
};

class IQxSecurityManager : public IInterface {
public:
    QX_INTERFACE_ID("{FFE401E0-406E-11D4-A0B8-001060902721}")
    virtual void ChangePassword(const String& ALoginName, const String& AOldPassword, const String& ANewPassword) = 0;
    virtual bool LogOn(const String& LoginName, const String& Password, TQxInteractiveLogin AInteractive,
                       String& LoginID, String& LoggedUserName) = 0;
    virtual void LogOut(const String& LoginID) = 0;
    virtual bool AccessCheck(const String& LoginID, const String& ClassProgID, const String& ObjectProgID,
                             Integer AccessMask) = 0;
    virtual bool PointAccessCheck(const String& LoginID, const String& PointProgID, Integer AccessMask) = 0;
    virtual bool PrivilegeCheck(const String& LoginID, const String& PrivilegeProgID) = 0;
    virtual Integer GetAccessMask(const String& LoginID, const String& ClassProgID, const String& ObjectProgID) = 0;
    virtual Integer GetPointAccessMask(const String& LoginID, const String& PointProgID) = 0;
    virtual bool GetTableAcces(const String& LoginID, const String& TableName, bool IsExecute) = 0;
    virtual void FreeMasksFromMemory(const String& LoginID, const String& ClassProgID) = 0;
    virtual String GetUserID(const String& LoginID) = 0;
    virtual String GetUserName(const String& UserID) = 0;
    virtual String GetUserLoginName(const String& UserID) = 0;
    virtual String GetUserEMail(const String& UserID) = 0;
    virtual String GetGroupName(const String& GroupID) = 0;
    virtual String GetObjectName(const String& AClassProgID, const String& AObjectProgID) = 0;
    virtual String GetWhyNotAccess(const String& LoginID, const String& ClassProgID, const String& ObjectProgID,
                                   Integer AccessMask) = 0;
    virtual String GetPointWhyNotAccess(const String& LoginID, const String& PointProgID, Integer AccessMask) = 0;
    virtual String GetAccessibleObjects(const String& LoginID, const String& ClassProgID, Integer Mask) = 0;
    virtual void GetUsers(TStrings* AStrings) = 0;
    virtual void GetGroups(TStrings* AStrings) = 0;
    virtual void GetUsersLoginNames(TStrings* AStrings) = 0;
    virtual String GetUserPhoneNumber(const String& UserID, Integer TelNumber) = 0;
    virtual String VerifyUser(const String& LoginName, const String& APassword, TQxInteractiveLogin AInteractive,
                              String& LoggedUserName) = 0;
    virtual void GetUsersNames(TStrings* AStrings) = 0;
};

// The event through which a script may override a permission decision.
constexpr const char16_t* CanBasePerformOperationHook = u"_CanBasePerformOperation_Hook";

// The access bit of an operation's position: bit n for position n, 1 for position 0 or below; 0 (no bit)
// for a position beyond the 32 bits of an access mask.
Integer OperationAccessBit(Integer AIndex);

// The point of the packed GUID; QxHiddenError 3105 "SecurityPointNotFound" when the host has none.
IPtr<IQxSecurityPoint> FindSecurityPoint(const IPtr<IQxSecurityDefinitionManager>& ADefinitionManager,
                                         const TGUID& APointGUID);
// The operation's position on the point (APointID packed or in braces); negative when the point lacks it.
Integer GetOperationIndex(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation);
// "group->point->operation caption"; empty when anything on the way fails.
String FormatSecurityPointOperation(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation);

// Whether the context's user may perform the operation on the point. Only listed operations are restricted:
// an operation the point does not list and a point the host does not define are allowed without asking the
// security manager. An access bit the mask cannot hold and any failure of the host deny. The hook "_CanBasePerformOperation_Hook" then receives [packed operation,
// decision, description] and may change the decision. A lost backend connection (ETCPDisconnected) reaches
// the caller without the hook. AWhyNot tells why an operation is denied (empty when it is allowed).
bool CanPerformOperation(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation);
bool CanPerformOperation(const IPtr<IQxContext>& AContext, const String& APointID, const TGUID& AOperation,
                         String& AWhyNot);
bool CanPerformOperation(const IPtr<IQxContext>& AContext, const TGUID& APointGUID, const TGUID& AOperation);
bool CanPerformOperation(const IPtr<IQxContext>& AContext, const TGUID& APointGUID, const TGUID& AOperation,
                         String& AWhyNot);
