// User-defined rolls: the list form a user defines over a business class, kept in the repository under
// "\DEFROLLS". Writing a roll makes sure of its dynamic SQL, its program point and the relation between
// them; deleting it deletes them again.
#pragma once

#include "backend/uDynamicSQLDescriptors.h"

class TQxDefRollDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxDefRollDescriptor, TQxPersistCustomDescriptor)
    QX_PUBLISHED
public:
    using TQxPersistCustomDescriptor::TQxPersistCustomDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    Integer Version() override { return 4; }
    String DescriptorKey() override { return u"\\DEFROLLS"; }
    TQxRootKey GetDescriptorRootKey() override { return ROOT; }
    // Writes the roll, then makes sure of its dynamic SQL, program point and relation. A write that fails
    // raises; the dependent objects are still made when only the roll's own value could not be written.
    void Flush() override;
    // Deletes the relation, the program point and the dynamic SQL, then the roll's own key.
    bool Delete();
    using TQxPersistCustomDescriptor::Delete;

    bool System = false;
    String BOName;
    String BOUserName;
    String DynSQLName;
    String SiteUserDescription;
    String RollUserName;
    String SiteUserName;
    String ProgPointName;
    String RollName;
    String SiteName;
    String SiteDefaultPage;
    Integer SiteDefaultPosition = 0;
    TGUID BOCLSID;
    TGUID SiteCLSID;
    TGUID ProgPointID;
    TGUID DynSQLID;
    TGUID BitmapID;
    bool HideSystemFields = false;
    String SiteDefaultPath;
    String BOWebAPICollectionName;

    String BOCLSIDPacked() const;
    String SiteCLSIDPacked() const;
    String ProgPointIDPacked() const;
    String DynSQLIDPacked() const;
    String BitmapIDPacked() const;

protected:
    void ClearData() override;

private:
    void MakeSureOfDynSQL();
};

// Registers the roll descriptor for the persistent-object streams.
void InitializeuRollDescriptors();
