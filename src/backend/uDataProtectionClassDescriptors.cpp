/*
 * Keeps the data-protection settings of one class in the repository: the base descriptor's data
 * followed by a name. Open and Delete both build their key through KeyFor, so the same pattern and
 * class ID lead to the same entry. ReadData and WriteData must handle the base part and the name
 * in the same order, or stored data is misread.
 */
#include "backend/uDataProtectionClassDescriptors.h"

#include "persist/uPersistent.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iQRLGuids.h"

void TQxDataProtectionClassDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    fName = Reader->ReadString();
}

void TQxDataProtectionClassDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    Writer->WriteString(fName);
}

void TQxDataProtectionClassDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    fName.clear();
}

String TQxDataProtectionClassDescriptor::KeyFor(const TGUID& AClassID, const String& AKey) {
    return Format(AKey, {QRLGuid::Pack(AClassID)});
}

bool TQxDataProtectionClassDescriptor::Open(const TGUID& AClassID, TQxTypeOpen ATypeOpen, const String& AKey) {
    const String key = KeyFor(AClassID, AKey);
    // the class is the descriptor's ID, as after the GUID-based open: without it nothing would be read
    const String id = TQxVersionStreamedDescriptor::ID();
    SetID(QRLGuid::Pack(AClassID));
    bool r;
    try {
        r = OpenParams(ATypeOpen, ROOT, key);
    } catch (...) {
        // a refused open keeps the ID the descriptor had
        SetID(id);
        throw;
    }
    // A false result empties the ID, whereas an exception restores the earlier one. After an
    // unsuccessful open the caller must not expect the previous ID to be there.
    if (!r) SetID(String());
    return r;
}

bool TQxDataProtectionClassDescriptor::Delete(const TGUID& AClassID, const String& AKey) {
    const String key = KeyFor(AClassID, AKey);
    BeginRepository();
    try {
        TQxRepository* repository = Repository();
        repository->SetRootKey(ROOT);
        const bool r = repository->DeleteKey(key);
        EndRepository();
        return r;
    } catch (...) {
        EndRepository();
        throw;
    }
}

void InitializeuDataProtectionClassDescriptors() {
    RegisterPersistentClass(199700, TQxDataProtectionClassDescriptor::StaticPersistentClass());
}
