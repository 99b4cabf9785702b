// The data-protection settings of a business class: one versioned descriptor per class, kept under
// "\CLASSES_ROOT\DataProtection" by its packed class ID or under a key pattern the caller gives.
#pragma once

#include "backend/uPersistDescriptors.h"

class TQxDataProtectionClassDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxDataProtectionClassDescriptor, TQxPersistCustomDescriptor)
public:
    using TQxPersistCustomDescriptor::TQxPersistCustomDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    Integer Version() override { return 1; }
    String DescriptorKey() override { return u"\\CLASSES_ROOT\\DataProtection"; }

    // AKey is a format pattern whose "%s" takes the packed class ID (under ROOT); a pattern with a
    // second placeholder raises the format error. The class becomes the descriptor's ID.
    bool Open(const TGUID& AClassID, TQxTypeOpen ATypeOpen, const String& AKey);
    bool Delete(const TGUID& AClassID, const String& AKey);
    using TQxPersistCustomDescriptor::Delete;
    using TQxPersistCustomDescriptor::Open;

    const String& Name() const { return fName; }
    void SetName(const String& AValue) { fName = AValue; }

protected:
    void ClearData() override;

private:
    static String KeyFor(const TGUID& AClassID, const String& AKey);

    String fName;
};

// Registers the persistent class ID 199700.
void InitializeuDataProtectionClassDescriptors();
