/*
 * Turns repository descriptors into persistent streams and back. A derived descriptor's ReadData,
 * WriteData and ClearData call the base version first and then handle their own fields, so a
 * stream holds the base part followed by the derived part. Nothing in the stream names a field:
 * reads have to follow the writes in order and type, or the values after the mismatch are misread.
 * Modules and sites put their identity into a member before opening, because the key is built from
 * it.
 */
#include "backend/uRepObj.h"

#include <vector>

#include "controls/iQCLGraphic.h"
#include "controls/uQCLBitmap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "runtime/iQRLGuids.h"
#include "system/uQRLMemoryStream.h"

namespace {

// Text that is not a valid packed GUID, the empty text included, becomes the null GUID and is not
// passed to Unpack, so a bad bitmap reference does not stop the rest of the descriptor from
// loading.
TGUID UnpackOrNullInRepObj(const String& APacked) {
    return QRLGuid::IsValidPackedGUID(APacked) ? QRLGuid::Unpack(APacked) : TGUID{};
}

// A date value of the persistent stream: its tag, then the days as a double.
void WriteDateValue(TQxWriter* AWriter, TDateTime AValue) {
    // The tag goes first because ReadDateValue checks it before it takes the raw bytes of the
    // value.
    AWriter->WriteValue(vaDate);
    AWriter->Write(&AValue, sizeof AValue);
}

TDateTime ReadDateValue(TQxReader* AReader) {
    AReader->CheckValue(vaDate);
    TDateTime r = 0;
    AReader->Read(&r, sizeof r);
    return r;
}

// The GUID's memory layout: 32-, 16- and 16-bit fields little-endian, then 8 bytes.
void WriteGuidRaw(TQxWriter* AWriter, const TGUID& AValue) {
    uint8_t b[16];
    // Shifting out single bytes fixes the order whatever the machine's own byte order: D1 =
    // 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(AValue.D1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<uint8_t>(AValue.D2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<uint8_t>(AValue.D3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = AValue.D4[i];
    AWriter->Write(b, 16);
}

TGUID ReadGuidRaw(TQxReader* AReader) {
    uint8_t b[16];
    AReader->Read(b, 16);
    TGUID g;
    // Each byte is widened to 32 unsigned bits before the shift; a plain byte would be promoted to
    // a signed int, and a top byte of 0x80 or more shifted by 24 would run into the sign bit. The
    // two 16-bit fields need no such cast, since their result fits an int.
    g.D1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
    return g;
}

} // namespace

// ---- TQxCustomBitmapsDescriptor

void TQxCustomBitmapsDescriptor::ReadData(TQxReader* Reader) {
    TQxVersionStreamedDescriptor::ReadData(Reader);
    Reader->ReadListBegin();
    size_t index = 0;
    // The loop runs to the end of the list and not to a fixed count, so the reader stands at the
    // list end whatever number of entries was stored. An entry that is absent leaves its slot as
    // it was.
    while (!Reader->EndOfList()) {
        const String packed = Reader->ReadString();
        // only the large and the small entry exist; further ones are read past
        if (index < 2) fBitmaps[index] = UnpackOrNullInRepObj(packed);
        ++index;
    }
    Reader->ReadListEnd();
}

void TQxCustomBitmapsDescriptor::WriteData(TQxWriter* Writer) {
    TQxVersionStreamedDescriptor::WriteData(Writer);
    Writer->WriteListBegin();
    // Position in the list is what tells the two apart: ReadData puts the first entry into slot 0,
    // bkLarge, and the second into slot 1, bkSmall. A null GUID is packed and written too, so that
    // the small one never moves up.
    Writer->WriteString(QRLGuid::Pack(fBitmaps[bkLarge]));
    Writer->WriteString(QRLGuid::Pack(fBitmaps[bkSmall]));
    Writer->WriteListEnd();
}

void TQxCustomBitmapsDescriptor::ClearData() {
    TQxVersionStreamedDescriptor::ClearData();
    fBitmaps[bkLarge] = TGUID{};
    fBitmaps[bkSmall] = TGUID{};
}

// ---- TQxCustomBitmapsDetailedDescriptor

void TQxCustomBitmapsDetailedDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomBitmapsDescriptor::ReadData(Reader);
    fCaption = Reader->ReadString();
    fDescription = Reader->ReadString();
    fHint = Reader->ReadString();
}

void TQxCustomBitmapsDetailedDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomBitmapsDescriptor::WriteData(Writer);
    Writer->WriteString(fCaption);
    Writer->WriteString(fDescription);
    Writer->WriteString(fHint);
}

void TQxCustomBitmapsDetailedDescriptor::ClearData() {
    TQxCustomBitmapsDescriptor::ClearData();
    fCaption.clear();
    fDescription.clear();
    fHint.clear();
}

// ---- TQxAppModulDescriptor

String TQxAppModulDescriptor::DescriptorKey() { return Format(u"\\APP_MODULES\\%s", {fName}); }

// Opens the module called AName. fName has to be set before OpenParams, because DescriptorKey
// builds the key from it: "Abc" gives "\APP_MODULES\Abc". Only an exception brings the old name
// back; a false result leaves the new name in place.
bool TQxAppModulDescriptor::Open(const String& AName, TQxTypeOpen TypeOpen) {
    const String name = fName;
    fName = AName;
    try {
        return OpenParams(TypeOpen, ROOT, DescriptorKey());
    } catch (...) {
        // a refused open keeps the module the descriptor had
        fName = name;
        throw;
    }
}

void TQxAppModulDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomBitmapsDetailedDescriptor::ReadData(Reader);
    // The class ID is part of the stream here, as the key holds just the name.
    fClassID = ReadGuidRaw(Reader);
    fAutor = Reader->ReadString();
    fVisibleModule = Reader->ReadBoolean();
    uint8_t serviceType = 0;
    Reader->Read(&serviceType, 1);
    // The byte is checked while it is still a plain number: 0 to 2 are service types, while 3 or
    // more goes to PropValueError instead of becoming an enum value that no branch knows.
    if (serviceType > stUnloadAfterExecute) Reader->PropValueError();
    fServiceType = static_cast<TQxServiceType>(serviceType);
    fPreRequisite = Reader->ReadString();
    fHasSetup = Reader->ReadBoolean();
    fDefaultPage = Reader->ReadString();
    fDefaultPosition = Reader->ReadInteger();
    fDefaultPath = Reader->ReadString();
}

void TQxAppModulDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomBitmapsDetailedDescriptor::WriteData(Writer);
    WriteGuidRaw(Writer, fClassID);
    Writer->WriteString(fAutor);
    Writer->WriteBoolean(fVisibleModule);
    // Copied to a byte of its own so that exactly one byte is written, matching the one-byte read
    // in ReadData.
    const uint8_t serviceType = fServiceType;
    Writer->Write(&serviceType, 1);
    Writer->WriteString(fPreRequisite);
    Writer->WriteBoolean(fHasSetup);
    Writer->WriteString(fDefaultPage);
    Writer->WriteInteger(fDefaultPosition);
    Writer->WriteString(fDefaultPath);
}

// fName is left alone: it belongs to the key, not to the stored data.
void TQxAppModulDescriptor::ClearData() {
    TQxCustomBitmapsDetailedDescriptor::ClearData();
    fClassID = TGUID{};
    fAutor.clear();
    fServiceType = stStandard;
    fPreRequisite.clear();
    fVisibleModule = false;
    fDefaultPage.clear();
    fDefaultPosition = 0;
    fDefaultPath.clear();
}

// ---- TQxSiteDescriptor

String TQxSiteDescriptor::DescriptorKey() { return Format(u"\\SITES\\%s", {QRLGuid::Pack(fClassID)}); }

// Works as the module's Open does, with the class ID as identity: the member is set first because
// DescriptorKey packs it into the key, and an exception restores the earlier ID.
bool TQxSiteDescriptor::Open(const TGUID& AClassID, TQxTypeOpen TypeOpen) {
    const TGUID classID = fClassID;
    fClassID = AClassID;
    try {
        return OpenParams(TypeOpen, ROOT, DescriptorKey());
    } catch (...) {
        // a refused open keeps the site the descriptor had
        fClassID = classID;
        throw;
    }
}

// The class ID is not read, since it comes from the key by way of Open. The field order is the
// site's own and differs from the module's, so the two bodies cannot be exchanged.
void TQxSiteDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomBitmapsDetailedDescriptor::ReadData(Reader);
    fVisible = Reader->ReadBoolean();
    fDefaultPage = Reader->ReadString();
    FPrivileges = Reader->ReadString();
    fDefaultPosition = Reader->ReadInteger();
    fDefaultPath = Reader->ReadString();
}

void TQxSiteDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomBitmapsDetailedDescriptor::WriteData(Writer);
    Writer->WriteBoolean(fVisible);
    Writer->WriteString(fDefaultPage);
    Writer->WriteString(FPrivileges);
    Writer->WriteInteger(fDefaultPosition);
    Writer->WriteString(fDefaultPath);
}

void TQxSiteDescriptor::ClearData() {
    TQxCustomBitmapsDetailedDescriptor::ClearData();
    fVisible = false;
    fDefaultPage.clear();
    FPrivileges.clear();
    fDefaultPosition = 0;
    fDefaultPath.clear();
}

// ---- TQxBitmapDescriptor

TQxBitmapDescriptor::TQxBitmapDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxPersistCustomDescriptor(AAppContext), fData(std::make_unique<TQRLMemoryStream>()) {}

// Defined here and not in the header because destroying the unique_ptr needs the complete TStream,
// which the header itself only forward-declares.
TQxBitmapDescriptor::~TQxBitmapDescriptor() = default;

void TQxBitmapDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    // Emptied first, or a shorter picture would keep the tail of the longer one held before.
    fData->SetSize(Int64(0));
    fData->SetPosition(0);
    const Integer size = Reader->ReadInteger();
    if (size < 0) Reader->PropValueError();
    // copied in blocks, so that a damaged size cannot ask for memory the stream does not hold
    std::vector<uint8_t> block(static_cast<size_t>(std::min(size, 1 << 16)));
    // A size of 150000 is read as 65536, 65536 and 18928 bytes. A size of 0 gives an empty block
    // and no pass, leaving fData empty. Afterwards fData stands at its end, so whoever reads it
    // next has to rewind.
    for (Integer left = size; left > 0;) {
        const Integer n = std::min(left, static_cast<Integer>(block.size()));
        Reader->Read(block.data(), n);
        fData->WriteBuffer(block.data(), n);
        left -= n;
    }
}

void TQxBitmapDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    const Int64 size = fData->Size();
    // The length is stored as a 32-bit Integer; without this check the cast below would cut a
    // larger size.
    if (size > 0x7FFFFFFF) throw ERangeError(u"Range check error");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Callers get the stream through Data() and may have left it at any position, while ReadBuffer
    // starts from the current one.
    fData->SetPosition(0);
    if (size > 0) fData->ReadBuffer(bytes.data(), size);
    Writer->WriteInteger(static_cast<Integer>(size));
    if (size > 0) Writer->Write(bytes.data(), size);
}

void TQxBitmapDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    fData->SetSize(Int64(0));
}

void TQxBitmapDescriptor::GetDataAsIcon(TIcon* AIcon) {
    QX_ASSERT(AIcon != nullptr);
    fData->SetPosition(0);
    // The version settles what to do with data that neither probe recognises: in version 1 it goes
    // to the bitmap loader, in version 2 to the icon loader.
    if ((ReadVersion() == 1 && !QCLGraphic::IsItIco(fData.get())) || QCLGraphic::IsItBmp(fData.get())) {
        TQxBitmap bitmap;
        bitmap.LoadFromStream(fData.get());
        TQxBitmap::ConvertBitmapToIcon(&bitmap, AIcon);
    } else {
        AIcon->LoadFromStream(fData.get());
    }
}

// ---- TQxAboutJwDescriptor

bool TQxAboutJwDescriptor::Open(TQxTypeOpen ATypeOpen) { return TQxVersionStreamedDescriptor::Open(String(), ATypeOpen); }

// The singleton's own key is the one an empty ID names, which the version-streamed Delete refuses.
bool TQxAboutJwDescriptor::Delete() {
    // Repository() is used between BeginRepository and EndRepository, and both the normal and the
    // failing way out call EndRepository. The root key is set before DeleteKey so that the key is
    // looked up below the descriptor's own root.
    BeginRepository();
    try {
        TQxRepository* repository = Repository();
        repository->SetRootKey(GetDescriptorRootKey());
        const bool r = repository->DeleteKey(KeyOf(String()));
        EndRepository();
        return r;
    } catch (...) {
        EndRepository();
        throw;
    }
}

void TQxAboutJwDescriptor::ReadData(TQxReader* Reader) {
    TQxVersionStreamedDescriptor::ReadData(Reader);
    // Streams below version 3 hold no system ID and those below 5 no line, so both get their
    // defaults first; a descriptor used again would otherwise show the numbers of its previous
    // read.
    fSystemID = -1;
    fLine = 0;
    fVersion = Reader->ReadString();
    fSystem = Reader->ReadString();
    fLocalization = Reader->ReadString();
    fUserLang = Reader->ReadString();
    const Integer v = ReadVersion();
    // Version 2 stored the database alone and version 3 the system ID alone; from version 4 on
    // both are there, in this order. A version 5 stream thus gives DB, system ID and line, and
    // ends before the date.
    if (v == 2) fDB = Reader->ReadString();
    if (v == 3) fSystemID = Reader->ReadInteger();
    if (v > 3) {
        fDB = Reader->ReadString();
        fSystemID = Reader->ReadInteger();
    }
    if (v > 4) fLine = Reader->ReadInteger();
    if (v > 5) fDateOfRelease = ReadDateValue(Reader);
}

// Writes the version 6 layout whatever version was read. A new field belongs at the end, together
// with a higher Version() and a matching condition in ReadData; put anywhere else it would shift
// the fields of streams already stored.
void TQxAboutJwDescriptor::WriteData(TQxWriter* Writer) {
    TQxVersionStreamedDescriptor::WriteData(Writer);
    Writer->WriteString(fVersion);
    Writer->WriteString(fSystem);
    Writer->WriteString(fLocalization);
    Writer->WriteString(fUserLang);
    Writer->WriteString(fDB);
    Writer->WriteInteger(fSystemID);
    Writer->WriteInteger(fLine);
    WriteDateValue(Writer, fDateOfRelease);
}

void TQxAboutJwDescriptor::ClearData() {
    TQxVersionStreamedDescriptor::ClearData();
    fVersion.clear();
    fSystem.clear();
    fLocalization.clear();
    fUserLang.clear();
    fDB.clear();
    fSystemID = -1;
    fLine = 0;
    fDateOfRelease = 0;
}

// The two intermediate bitmap classes get no ID; the four concrete descriptors do. As the IDs are
// persistent, a number in use should not pass to another class.
void InitializeuRepObj() {
    RegisterPersistentClass(24, TQxAppModulDescriptor::StaticPersistentClass());
    RegisterPersistentClass(61, TQxSiteDescriptor::StaticPersistentClass());
    RegisterPersistentClass(83, TQxBitmapDescriptor::StaticPersistentClass());
    RegisterPersistentClass(86, TQxAboutJwDescriptor::StaticPersistentClass());
}
