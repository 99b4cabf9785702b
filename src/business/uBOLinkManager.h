// Business-object links: which host component (a link manager) manages the links between objects of a source
// class and a target class is registered in the repository under "\BOLinkManagers"; CQxBOLinkManager finds
// the one for a pair of classes and creates it through the host's component factory.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// The host's link manager. The module only creates it and hands it on, so it calls none of its operations.
class IQxBOLinkManager : public IInterface {
public:
    QX_INTERFACE_ID("{4D0379F1-FD9A-42DB-8441-7E09BF83D3D9}")
};

// One registered link manager.
class TQxBOLinkManagerRecord : public TObject {
    QX_CLASS(TQxBOLinkManagerRecord, TObject)
public:
    TGUID fCLSID;       // the link manager component
    TGUID fSourceCLSID; // the class of the source objects
    TGUID fTargetCLSID; // the class of the target objects
};

class CQxBOLinkManager {
public:
    CQxBOLinkManager() = delete;
    // The link manager registered for the pair, made by the top application context's component factory.
    // QxError 19402 when none is registered; EIntfCastError when the context has no component factory or the
    // component is no link manager.
    static IPtr<IQxBOLinkManager> New(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID);
    // The class ID of the link manager registered for the pair (QxError 19402 when there is none). The table
    // is read from the repository on first use, under the lock that guards it.
    static TGUID FindLinkManagerClass(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID);
    // Forgets the table; the next lookup reads the repository again.
    static void FreeCache();
};

void InitializeuBOLinkManager();
// Frees the table.
void FinalizeuBOLinkManager();
