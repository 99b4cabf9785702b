// The zip archive wrapper over libzip.
#pragma once

#include "driver/iZipFile.h"

struct zip;
struct zip_source;

class TQxZipFile : public TInterfacedObject, public IQxZipFile {
    QX_CLASS(TQxZipFile, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxZipFile)
public:
    TQxZipFile() = default;
    // Closes (and so saves) an open archive; a failure to save is dropped here.
    ~TQxZipFile() override;

    String GetPassword() override;
    void SetPassword(const String& Value) override;
    String GetFileName(Integer Index) override;
    Integer GetFileCount() override;
    Integer GetModifiedDateTime(Integer Index) override;
    Int64 GetUncompressSize(Integer Index) override;
    void Open(const String& AZipFileName, TQxZipFileOpenMode AOpenMode) override;
    void Open(TStream* AZipFileStream) override;
    void Close() override;
    void Read(const String& AFileName, TStream* AStream) override;
    void Read(Integer AIndex, TStream* AStream) override;
    void Add(const String& FileName, const String& ArchiveFileName) override;
    void Add(TStream* Data, const String& ArchiveFileName) override;
    Integer IndexOf(const String& AFileName) override;
    void Extract(const String& AFileName, const String& APath, bool ACreateSubdirs) override;
    void ExtractAll(const String& APath, bool ACreateSubdirs) override;

private:
    zip* Archive();
    [[noreturn]] void RaiseError(const String& AItemName);
    [[noreturn]] void RaiseExtractError(const String& AItemName);
    void AddBytes(TBytes&& AData, const String& AArchiveFileName, Int64 AUnixTime);
    void ExtractItem(Integer AIndex, const String& APath, bool ACreateSubdirs);
    void Discard();

    zip* fZipFile = nullptr;           // the open archive
    zip_source* fStreamSource = nullptr; // the buffer behind an archive opened from a stream
    TStream* fStream = nullptr;        // that stream, not owned
    String fArchiveName;
    String fPassword;
    bool fCreated = false; // a new archive: written on Close even without items
    bool fChanged = false;
};
