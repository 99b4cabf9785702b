// Repository descriptors of the application's visible objects: application modules and sites with their
// captions, hints, bitmaps and default places, the bitmaps themselves (handed out as icons), and the
// singleton that records the product version and localization the repository belongs to.
#pragma once

#include "backend/uPersistDescriptors.h"

// Forward declarations are enough here, as the header handles both types through pointers alone.
class TIcon;
class TStream;

// The values index fBitmaps and give the order of the stored list, so renumbering them would swap
// the large and small pictures of existing descriptors.
enum TQxBitmapKind : uint8_t { bkLarge, bkSmall };
// Stored as one byte, so existing values must keep their numbers. ReadData takes
// stUnloadAfterExecute as the upper limit; a value added after it needs that limit raised too.
enum TQxServiceType : uint8_t { stStandard, stResident, stUnloadAfterExecute };
using TQxBitmapIds = TGUID[2];

// The bitmap GUIDs (large, small), stored as a list of packed texts.
class TQxCustomBitmapsDescriptor : public TQxVersionStreamedDescriptor {
    QX_CLASS(TQxCustomBitmapsDescriptor, TQxVersionStreamedDescriptor)
public:
    using TQxVersionStreamedDescriptor::TQxVersionStreamedDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    // AKind is used as an array index without a check and must be one of the two enum values. A
    // null GUID means that no bitmap is set.
    TGUID GetBitmap(TQxBitmapKind AKind) const { return fBitmaps[AKind]; }
    void SetBitmap(TQxBitmapKind AKind, const TGUID& Value) { fBitmaps[AKind] = Value; }

protected:
    void ClearData() override;

private:
    // Value-initialised, so both GUIDs are null before the first read.
    TQxBitmapIds fBitmaps{};
};

// Adds the texts shown with the bitmaps. They follow the bitmap list in the stream, and the module
// and site fields come after them.
class TQxCustomBitmapsDetailedDescriptor : public TQxCustomBitmapsDescriptor {
    QX_CLASS(TQxCustomBitmapsDetailedDescriptor, TQxCustomBitmapsDescriptor)
public:
    using TQxCustomBitmapsDescriptor::TQxCustomBitmapsDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;

    // The text getters return references into the descriptor; a setter, ReadData or ClearData
    // changes the text behind them, so a caller who needs the old text has to copy it.
    const String& Caption() const { return fCaption; }
    void SetCaption(const String& AValue) { fCaption = AValue; }
    const String& Description() const { return fDescription; }
    void SetDescription(const String& AValue) { fDescription = AValue; }
    const String& Hint() const { return fHint; }
    void SetHint(const String& AValue) { fHint = AValue; }

protected:
    void ClearData() override;

private:
    String fCaption;
    String fDescription;
    String fHint;
};

// An application module, kept under "\APP_MODULES\" and its name.
class TQxAppModulDescriptor : public TQxCustomBitmapsDetailedDescriptor {
    QX_DESCRIPTOR_CLASS(TQxAppModulDescriptor, TQxCustomBitmapsDetailedDescriptor)
public:
    using TQxCustomBitmapsDetailedDescriptor::TQxCustomBitmapsDetailedDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    // Depends on fName, so its result changes with Open.
    String DescriptorKey() override;
    bool SupportsNonNativeClient() override { return true; }
    // Declaring this overload hides the inherited Open functions; the using-declaration below
    // makes them callable again.
    bool Open(const String& AName, TQxTypeOpen TypeOpen);
    using TQxCustomBitmapsDetailedDescriptor::Open;

    // There is no setter, because the name is the key: it changes through Open, which also reads
    // the place it names.
    const String& Name() const { return fName; }
    const TGUID& ClassID() const { return fClassID; }
    // Unlike the site's, the module's class ID can be set, since it is stored data and plays no
    // part in the key.
    void SetClassID(const TGUID& AValue) { fClassID = AValue; }
    const String& Autor() const { return fAutor; }
    void SetAutor(const String& AValue) { fAutor = AValue; }
    TQxServiceType ServiceType() const { return fServiceType; }
    void SetServiceType(TQxServiceType AValue) { fServiceType = AValue; }
    bool VisibleModule() const { return fVisibleModule; }
    void SetVisibleModule(bool AValue) { fVisibleModule = AValue; }
    const String& PreRequisite() const { return fPreRequisite; }
    void SetPreRequisite(const String& AValue) { fPreRequisite = AValue; }
    bool HasSetup() const { return fHasSetup; }
    void SetHasSetup(bool AValue) { fHasSetup = AValue; }
    const String& DefaultPage() const { return fDefaultPage; }
    void SetDefaultPage(const String& AValue) { fDefaultPage = AValue; }
    Integer DefaultPosition() const { return fDefaultPosition; }
    void SetDefaultPosition(Integer AValue) { fDefaultPosition = AValue; }
    const String& DefaultPath() const { return fDefaultPath; }
    void SetDefaultPath(const String& AValue) { fDefaultPath = AValue; }

protected:
    void ClearData() override;

private:
    // Not written to the stream; it is the last part of the key.
    String fName;
    TGUID fClassID{};
    String fAutor;
    TQxServiceType fServiceType = stStandard;
    bool fVisibleModule = false;
    String fPreRequisite;
    bool fHasSetup = false;
    String fDefaultPage;
    Integer fDefaultPosition = 0;
    String fDefaultPath;
};

// A site, kept under "\SITES\" and its packed class ID.
class TQxSiteDescriptor : public TQxCustomBitmapsDetailedDescriptor {
    QX_DESCRIPTOR_CLASS(TQxSiteDescriptor, TQxCustomBitmapsDetailedDescriptor)
public:
    using TQxCustomBitmapsDetailedDescriptor::TQxCustomBitmapsDetailedDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override;
    bool SupportsNonNativeClient() override { return true; }
    // The site is found by its class ID. As with the module, the inherited overloads have to be
    // brought back by a using-declaration.
    bool Open(const TGUID& AClassID, TQxTypeOpen TypeOpen);
    using TQxCustomBitmapsDetailedDescriptor::Open;

    // Read-only, as the ID forms the key; setting it without Open would point the loaded data at
    // another site's key.
    const TGUID& ClassID() const { return fClassID; }
    const String& DefaultPage() const { return fDefaultPage; }
    void SetDefaultPage(const String& AValue) { fDefaultPage = AValue; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool AValue) { fVisible = AValue; }
    const String& Privileges() const { return FPrivileges; }
    void SetPrivileges(const String& AValue) { FPrivileges = AValue; }
    Integer DefaultPosition() const { return fDefaultPosition; }
    void SetDefaultPosition(Integer AValue) { fDefaultPosition = AValue; }
    const String& DefaultPath() const { return fDefaultPath; }
    void SetDefaultPath(const String& AValue) { fDefaultPath = AValue; }

protected:
    void ClearData() override;

private:
    // Identity of the site, kept out of the stream. While it is null, DescriptorKey packs the null
    // GUID.
    TGUID fClassID{};
    String fDefaultPage;
    bool fVisible = false;
    String FPrivileges;
    Integer fDefaultPosition = 0;
    String fDefaultPath;
};

// A bitmap or icon kept under "\BITMAPS\" and its packed GUID.
class TQxBitmapDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxBitmapDescriptor, TQxPersistCustomDescriptor)
public:
    // Creates the empty memory stream at once, so Data() gives a stream even before anything has
    // been read.
    explicit TQxBitmapDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxBitmapDescriptor() override;

    // Replaces the whole content of Data and leaves its position at the end.
    void ReadData(TQxReader* Reader) override;
    // A Data larger than 2147483647 bytes raises ERangeError.
    void WriteData(TQxWriter* Writer) override;
    // Gives the parent key alone. Modules and sites build their identity into this text, whereas
    // the GUID of a bitmap is not added here.
    String DescriptorKey() override { return u"\\BITMAPS"; }
    // GetDataAsIcon tells old data from new by this number, as its fallback differs between 1 and
    // 2; raising it means looking at that choice again.
    Integer Version() override { return 2; }

    // A version-1 stream is a bitmap unless it holds an icon; a version-2 stream an icon unless it holds a
    // bitmap. AIcon must be given.
    void GetDataAsIcon(TIcon* AIcon);
    // The stream stays owned by the descriptor and must not be deleted by the caller. Reading,
    // writing and icon conversion all move its position, so set it before use and expect it to
    // have changed after such a call.
    TStream* Data() const { return fData.get(); }

protected:
    void ClearData() override;

private:
    // Holds the picture's bytes without their length, which WriteData puts in front.
    std::unique_ptr<TStream> fData;
};

// The version and localization of the product that the repository belongs to; one key, "ABOUTJW",
// below the root.
class TQxAboutJwDescriptor : public TQxVersionStreamedDescriptor {
    QX_DESCRIPTOR_CLASS(TQxAboutJwDescriptor, TQxVersionStreamedDescriptor)
public:
    using TQxVersionStreamedDescriptor::TQxVersionStreamedDescriptor;

    // Accepts the layouts of older versions as well; the fields that a stream contains depend on
    // ReadVersion().
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    // Has no leading backslash and no identity part, since there is a single record.
    String DescriptorKey() override { return u"ABOUTJW"; }
    TQxRootKey GetDescriptorRootKey() override { return ROOT; }
    // The stream version; the product's version text is GetVersion.
    Integer Version() override { return 6; }
    // Passes an empty ID to the inherited Open, because the singleton has none. No
    // using-declaration follows, so the overloads that take an ID stay hidden for this type.
    bool Open(TQxTypeOpen ATypeOpen);
    // Does its own repository work instead of calling the inherited Delete, and returns what
    // DeleteKey returns.
    bool Delete();

    const String& GetVersion() const { return fVersion; }
    void SetVersion(const String& AValue) { fVersion = AValue; }
    const String& System() const { return fSystem; }
    void SetSystem(const String& AValue) { fSystem = AValue; }
    const String& Localization() const { return fLocalization; }
    void SetLocalization(const String& AValue) { fLocalization = AValue; }
    const String& UserLang() const { return fUserLang; }
    void SetUserLang(const String& AValue) { fUserLang = AValue; }
    const String& DB() const { return fDB; }
    void SetDB(const String& AValue) { fDB = AValue; }
    // It is -1 after ClearData and after reading a stream older than version 3.
    Integer SystemID() const { return fSystemID; }
    void SetSystemID(Integer AValue) { fSystemID = AValue; }
    Integer Line() const { return fLine; }
    void SetLine(Integer AValue) { fLine = AValue; }
    TDateTime DateOfRelease() const { return fDateOfRelease; }
    void SetDateOfRelease(TDateTime AValue) { fDateOfRelease = AValue; }

protected:
    void ClearData() override;

private:
    String fVersion;
    String fSystem;
    String fLocalization;
    String fUserLang;
    String fDB;
    Integer fSystemID = 0;
    Integer fLine = 0;
    // Stored with a type tag, and present in streams from version 6 on.
    TDateTime fDateOfRelease = 0;
};

// Registers the classes' persistent class IDs (24, 61, 83, 86).
void InitializeuRepObj();
