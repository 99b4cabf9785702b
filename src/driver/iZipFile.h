// The zip archive as the framework uses it: items listed, read, added and extracted by name.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class TStream;

enum TQxZipFileOpenMode : uint8_t {
    zfomRead,      // the file opened read-only
    zfomReadWrite, // read and write
    zfomWrite      // the archive created anew
};

QX_EXCEPTION(EZipFile, Exception)
QX_EXCEPTION(EExtractZipFile, EZipFile)

// Every operation but Open and Close needs an open archive (assertion otherwise). Item names use "/";
// a "\" in a name asked for is taken as "/".
class IQxZipFile : public IInterface {
public:
    QX_INTERFACE_ID("{92413AAB-9C85-48DC-ADBD-B94D357A5FD0}")
    virtual String GetPassword() = 0;
    // Used to read encrypted items and to encrypt the items added afterwards.
    virtual void SetPassword(const String& Value) = 0;
    virtual String GetFileName(Integer Index) = 0;
    virtual Integer GetFileCount() = 0;
    // The DOS file date-time of the item's last change; 0 for an index outside the items.
    virtual Integer GetModifiedDateTime(Integer Index) = 0;
    // 0 for an index outside the items.
    virtual Int64 GetUncompressSize(Integer Index) = 0;
    // An existing file is opened in AOpenMode; a missing one is created whatever AOpenMode says.
    virtual void Open(const String& AZipFileName, TQxZipFileOpenMode AOpenMode) = 0;
    // The archive held in the stream (an empty stream starts a new one); Close writes changes back into it.
    virtual void Open(TStream* AZipFileStream) = 0;
    // Saves and closes an open archive; nothing without one.
    virtual void Close() = 0;
    virtual void Read(const String& AFileName, TStream* AStream) = 0;
    virtual void Read(Integer AIndex, TStream* AStream) = 0;
    // Adds the disk file under ArchiveFileName (its own name without folder when that is empty).
    virtual void Add(const String& FileName, const String& ArchiveFileName) = 0;
    // Adds the whole content of Data.
    virtual void Add(TStream* Data, const String& ArchiveFileName) = 0;
    virtual Integer IndexOf(const String& AFileName) = 0;
    // Into the folder APath: with ACreateSubdirs under the stored path (missing folders created), else
    // by the file name alone. An absent item is ignored.
    virtual void Extract(const String& AFileName, const String& APath, bool ACreateSubdirs) = 0;
    virtual void ExtractAll(const String& APath, bool ACreateSubdirs) = 0;

    String Password() { return GetPassword(); }
    Integer FileCount() { return GetFileCount(); }
};
