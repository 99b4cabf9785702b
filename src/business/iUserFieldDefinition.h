// What the host's business layer tells about user fields: the definition behind a field's description, and
// the classes whose user fields live in a replacement class.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// The host's user-field definition (a field description's UserFieldDef2).
class IQxUserFieldDefinition : public IInterface {
public:
    QX_INTERFACE_ID("{C5A5C76D-1EF2-11D6-BFB7-0020AFF92537}")
    // 1 to 3: a code list.
    virtual Integer GetUserFieldKind() = 0;
    // The code list's texts, one per line, the first one for the first code.
    virtual String GetCodeListText() = 0;
    virtual Integer GetFirstCode() = 0;
};

// A service of the top application context: an object when the business class has a replacement.
class IQxBusinessClassReplacement : public IInterface {
public:
    QX_INTERFACE_ID("{85E8A93C-648F-42E2-834B-18721DBBAC5A}")
    virtual IPtr<IInterface> GetReplacement(const TGUID& AClassID) = 0;
};

// The class that carries the "X_" and "Y_" user fields of a replaced class.
constexpr TGUID CLSID_QxUserFieldsReplacementClass = QxGuid("{E22CC88F-B402-4C0B-801C-B8B45BE13BB0}");
