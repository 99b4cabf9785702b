/*
 * Reads, builds and unpacks zip archives through libzip, either in a file or in a caller's stream.
 * An Open call sets the handle that the other operations need; additions are held in memory by
 * libzip and reach the file or stream only in Close, which the destructor also calls. A stream
 * archive works on a copy of the stream's bytes, and Close copies the result back, so the stream
 * must outlive the open archive. Lookups and additions bring names to forward slashes first, and
 * extraction checks each stored name before it touches the disk.
 */
#include "driver/uZipFile.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "runtime/uCoreFunc.h"
#include "system/uFileUtils.h"

namespace {

const char16_t* const cItemError = u"Nastala chyba pri práci so súborom %s.";
const char16_t* const cExtractError = u"Nie je možné rozbaliť súbor %s.";

// An archive without items, as libzip does not write one on its own.
const uint8_t cEmptyArchive[22] = {'P', 'K', 5, 6};

// Zip items are stored with "/" between folders, so "a\b.txt" and "a/b.txt" have to mean the same
// item.
String NormalName(const String& AName) {
    String r = AName;
    for (Char& c : r)
        if (c == u'\\') c = u'/';
    return r;
}

// A stored name that would leave the target folder (absolute, "..", a drive) is refused.
bool IsSafeItemName(const String& AName) {
    if (AName.empty() || AName[0] == u'/') return false;
    size_t start = 0;
    while (start <= AName.size()) {
        size_t end = AName.find(u'/', start);
        if (end == String::npos) end = AName.size();
        const String part = AName.substr(start, end - start);
        // The whole part is compared, so "a/../b" is refused while "a..b" passes. The colon covers
        // "C:x" and the zero character a name that a C function would cut short.
        if (part == u".." || part.find(u':') != String::npos || part.find(Char(0)) != String::npos) return false;
        start = end + 1;
    }
    return true;
}

// The platform's DateTimeToFileDate of a local time: 0 before 1980.
Integer UnixToDosDateTime(time_t AUnix) {
    struct tm t{};
    // tm_year counts from 1900, so 80 is 1980, the first year this format can hold.
    if (!localtime_r(&AUnix, &t) || t.tm_year < 80) return 0;
    // The day takes the low 5 bits, the month the next 4 and the year since 1980 the rest. 15
    // March 2024 is 44 << 9 | 3 << 5 | 15 = 22639.
    const uint32_t date = static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // Seconds are stored in steps of two to fit 5 bits: 10:30:20 is 10 << 11 | 30 << 5 | 10 =
    // 21450, and 10:30:21 gives the same number.
    const uint32_t time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    return static_cast<Integer>((date << 16) | time);
}

// Starts at position 0 wherever the caller left the stream, and leaves it at the end.
TBytes ReadWholeStream(TStream* AStream) {
    TBytes data(static_cast<size_t>(AStream->Size()));
    AStream->SetPosition(0);
    if (!data.empty()) AStream->ReadBuffer(data.data(), static_cast<Int64>(data.size()));
    return data;
}

// libzip frees a buffer it owns with free().
void* MallocCopy(const TBytes& AData) {
    // Callers handle empty data themselves, because malloc(0) may return null and would look like
    // a lack of memory here.
    void* p = std::malloc(AData.size());
    if (!p) throw EOutOfMemory(u"Out of memory");
    std::memcpy(p, AData.data(), AData.size());
    return p;
}

} // namespace

TQxZipFile::~TQxZipFile() {
    try {
        // An exception must not leave a destructor, so a failed save ends in Discard.
        TQxZipFile::Close();
    } catch (...) {
        Discard();
    }
}

zip* TQxZipFile::Archive() {
    QX_ASSERT(fZipFile);
    return fZipFile;
}

void TQxZipFile::RaiseError(const String& AItemName) { throw EZipFile(Format(cItemError, {AItemName})); }

void TQxZipFile::RaiseExtractError(const String& AItemName) {
    throw EExtractZipFile(Format(cExtractError, {AItemName}));
}

// Drops unsaved changes and releases whatever is held, so it can be called in a half-open state
// too. The archive name and the password are kept.
void TQxZipFile::Discard() {
    if (fZipFile) zip_discard(fZipFile);
    if (fStreamSource) zip_source_free(fStreamSource);
    fZipFile = nullptr;
    fStreamSource = nullptr;
    fStream = nullptr;
    fCreated = false;
    fChanged = false;
}

String TQxZipFile::GetPassword() {
    Archive();
    return fPassword;
}

void TQxZipFile::SetPassword(const String& Value) {
    zip* za = Archive();
    const std::string pw = ToUtf8(Value);
    // libzip takes a null pointer, not an empty string, as "no password".
    if (zip_set_default_password(za, Value.empty() ? nullptr : pw.c_str()) != 0) RaiseError(fArchiveName);
    // Stored only after libzip accepted it. The field outlives Close, so the next Open can apply
    // it again.
    fPassword = Value;
}

String TQxZipFile::GetFileName(Integer Index) {
    zip* za = Archive();
    if (Index < 0 || Index >= GetFileCount())
        throw EListError(Format(u"List index out of bounds (%d)", {Index}));
    // The flag lets libzip work out how the name was encoded and return it as UTF-8, which
    // FromUtf8 then expects.
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(Index), ZIP_FL_ENC_GUESS);
    if (!name) RaiseError(fArchiveName);
    return FromUtf8(name);
}

Integer TQxZipFile::GetFileCount() {
    const zip_int64_t n = zip_get_num_entries(Archive(), 0);
    return n < 0 ? 0 : static_cast<Integer>(n);
}

Integer TQxZipFile::GetModifiedDateTime(Integer Index) {
    zip* za = Archive();
    // A bad index gives 0 here, the same answer as an unknown time, whereas GetFileName raises.
    if (Index < 0 || Index >= GetFileCount()) return 0;
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_MTIME)) return 0;
    return UnixToDosDateTime(st.mtime);
}

Int64 TQxZipFile::GetUncompressSize(Integer Index) {
    zip* za = Archive();
    if (Index < 0 || Index >= GetFileCount()) return 0;
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(Index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
    return static_cast<Int64>(st.size);
}

void TQxZipFile::Open(const String& AZipFileName, TQxZipFileOpenMode AOpenMode) {
    QX_ASSERT(AOpenMode == zfomRead || AOpenMode == zfomReadWrite || AOpenMode == zfomWrite);
    // Saves and closes the previous archive first. If that raises, the new one is not opened.
    Close();
    int flags = 0;
    // A missing file is opened as a new archive in every mode, while an existing one is emptied
    // only by zfomWrite.
    const bool exists = FileExists(AZipFileName);
    if (!exists)
        flags = ZIP_CREATE | ZIP_TRUNCATE;
    else if (AOpenMode == zfomRead)
        flags = ZIP_RDONLY;
    else if (AOpenMode == zfomWrite)
        flags = ZIP_CREATE | ZIP_TRUNCATE;
    int error = 0;
    zip* za = zip_open(ToUtf8(AZipFileName).c_str(), flags, &error);
    if (!za) throw EZipFile(Format(cItemError, {AZipFileName}));
    fZipFile = za;
    fArchiveName = AZipFileName;
    fCreated = !exists || AOpenMode == zfomWrite;
    fChanged = false;
    // Each libzip handle starts without a password, so the one remembered from before is set
    // again.
    if (!fPassword.empty()) SetPassword(fPassword);
}

void TQxZipFile::Open(TStream* AZipFileStream) {
    QX_ASSERT(AZipFileStream);
    Close();
    const TBytes data = ReadWholeStream(AZipFileStream);
    zip_error_t error;
    zip_error_init(&error);
    // An empty stream stands for a new archive. Otherwise the last argument 1 hands the copied
    // buffer to libzip, which frees it together with the source.
    zip_source_t* src = data.empty() ? zip_source_buffer_create(nullptr, 0, 0, &error)
                                     : zip_source_buffer_create(MallocCopy(data), data.size(), 1, &error);
    if (!src) {
        zip_error_fini(&error);
        throw EZipFile(Format(cItemError, {String()}));
    }
    // kept past zip_close, to read back what was written into it
    zip_source_keep(src);
    zip* za = zip_open_from_source(src, data.empty() ? ZIP_CREATE : 0, &error);
    zip_error_fini(&error);
    // A failed open does not take over the source, so its original reference has to be released as
    // well as the kept one.
    if (!za) {
        zip_source_free(src); // the kept reference
        zip_source_free(src);
        throw EZipFile(Format(cItemError, {String()}));
    }
    fZipFile = za;
    fStreamSource = src;
    fStream = AZipFileStream;
    fArchiveName.clear();
    fCreated = data.empty();
    fChanged = false;
    if (!fPassword.empty()) SetPassword(fPassword);
}

void TQxZipFile::Close() {
    if (!fZipFile) return;
    // Asked before zip_close, because the handle is gone once that succeeds.
    const bool writeEmpty = fCreated && zip_get_num_entries(fZipFile, 0) == 0;
    const bool changed = fChanged;
    if (zip_close(fZipFile) != 0) {
        // A failed zip_close leaves the handle allocated, so it has to be discarded. The archive
        // name survives that and can still be put into the message.
        Discard();
        RaiseError(fArchiveName);
    }
    fZipFile = nullptr;
    // what is left to do must not leave the object half-open when it raises
    zip_source* src = fStreamSource;
    TStream* stream = fStream;
    fStreamSource = nullptr;
    fStream = nullptr;
    fCreated = false;
    fChanged = false;
    // Releases the kept reference on every way out, including the early return and the exceptions
    // below.
    std::unique_ptr<zip_source, void (*)(zip_source*)> keep(src, [](zip_source* s) {
        if (s) zip_source_free(s);
    });
    if (stream) {
        TBytes out;
        if (writeEmpty)
            out.assign(std::begin(cEmptyArchive), std::end(cEmptyArchive));
        else if (changed) {
            // After zip_close the source holds the finished archive, which is read back before the
            // caller's stream is touched. A failure while reading therefore leaves the stream as
            // it was.
            if (zip_source_open(src) != 0) RaiseError(fArchiveName);
            uint8_t buf[65536];
            zip_int64_t n;
            while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
            zip_source_close(src);
            if (n < 0) RaiseError(fArchiveName);
        } else
            return;
        stream->SetPosition(0);
        stream->WriteBuffer(out);
        // Cuts off the rest of a longer old content: 300 bytes written over 500 must leave a
        // stream of 300.
        stream->SetSize(static_cast<Int64>(out.size()));
    } else if (writeEmpty) {
        TFileStream f(fArchiveName, fmCreate);
        f.WriteBuffer(cEmptyArchive, sizeof cEmptyArchive);
    }
}

Integer TQxZipFile::IndexOf(const String& AFileName) {
    const String name = NormalName(AFileName);
    const Integer count = GetFileCount();
    // An exact match anywhere wins over an earlier one that differs in case. With the items
    // "A.txt" and "a.txt", "a.txt" gives 1 and "A.TXT" gives 0, the first similar one.
    Integer sameText = -1;
    for (Integer i = 0; i < count; ++i) {
        const String stored = GetFileName(i);
        if (stored == name) return i;
        // Windows names: letter case does not tell items apart
        if (sameText < 0 && CFxString::AnsiSame(stored, name)) sameText = i;
    }
    return sameText;
}

void TQxZipFile::Read(const String& AFileName, TStream* AStream) {
    QX_ASSERT(AStream);
    zip* za = Archive();
    const Integer index = IndexOf(AFileName);
    if (index < 0) RaiseError(AFileName);
    const String name = GetFileName(index);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!f) RaiseExtractError(name);
    // Closes the item even when writing to the caller's stream raises.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
    uint8_t buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) AStream->WriteBuffer(buf, n);
    // a CRC mismatch shows at the end of the data
    if (n < 0) RaiseExtractError(name);
}

void TQxZipFile::Read(Integer AIndex, TStream* AStream) { Read(GetFileName(AIndex), AStream); }

void TQxZipFile::AddBytes(TBytes&& AData, const String& AArchiveFileName, Int64 AUnixTime) {
    zip* za = Archive();
    const String name = NormalName(AArchiveFileName);
    if (name.empty() || IndexOf(name) >= 0) RaiseError(name); // an item is never replaced silently
    // libzip takes no buffer of length 0 into its care
    zip_source_t* src = AData.empty() ? zip_source_buffer(za, nullptr, 0, 0)
                                      : zip_source_buffer(za, MallocCopy(AData), AData.size(), 1);
    if (!src) RaiseError(name);
    // On success the archive owns the source. On failure it still belongs to this method and is
    // freed below.
    const zip_int64_t index = zip_file_add(za, ToUtf8(name).c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        RaiseError(name);
    }
    // Set as soon as the item is in the archive, so that Close copies it to the stream even if a
    // later step here raises.
    fChanged = true;
    if (AUnixTime > 0) zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), static_cast<time_t>(AUnixTime), 0);
    // Encryption is set for each item separately; the default password of the archive serves only
    // for reading.
    if (!fPassword.empty()) {
        const zip_uint16_t method =
            zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
        if (zip_file_set_encryption(za, static_cast<zip_uint64_t>(index), method, ToUtf8(fPassword).c_str()) != 0)
            RaiseError(name);
    }
}

void TQxZipFile::Add(const String& FileName, const String& ArchiveFileName) {
    // Checks that an archive is open before the file is read into memory.
    Archive();
    TBytes data;
    {
        // Other programs may not write to the file while it is read. The block closes it straight
        // afterwards, and since the bytes are copied, the file need not exist any more at Close.
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        data = ReadWholeStream(&f);
    }
    // the item keeps the file's own time of change
    Int64 unixTime = 0;
    struct stat st{};
    if (::stat(ToUtf8(FileName).c_str(), &st) == 0) unixTime = static_cast<Int64>(st.st_mtime);
    // Without an archive name the item gets the bare file name: "/in/a.txt" is stored as "a.txt".
    AddBytes(std::move(data), ArchiveFileName.empty() ? ExtractFileName(NormalName(FileName)) : ArchiveFileName,
             unixTime);
}

void TQxZipFile::Add(TStream* Data, const String& ArchiveFileName) {
    Archive();
    if (!Data) RaiseError(ArchiveFileName);
    AddBytes(ReadWholeStream(Data), ArchiveFileName, static_cast<Int64>(std::time(nullptr)));
}

void TQxZipFile::ExtractItem(Integer AIndex, const String& APath, bool ACreateSubdirs) {
    const String stored = NormalName(GetFileName(AIndex));
    if (!IsSafeItemName(stored)) RaiseExtractError(stored);
    // An item whose name ends in "/" is a folder and has no data. The check above has already
    // refused an empty name, so back() is valid.
    const bool isFolder = stored.back() == u'/';
    const String base = IncludeTrailingPathDelimiter(APath);
    if (isFolder) {
        if (ACreateSubdirs && !ForceDirectories(base + stored)) RaiseExtractError(stored);
        return;
    }
    // Without subfolders only the last part of the name counts, so "a/b.txt" lands directly in
    // APath as "b.txt".
    const String target = ACreateSubdirs ? base + stored : base + ExtractFileName(stored);
    if (ACreateSubdirs && !ForceDirectories(ExtractFilePath(target))) RaiseExtractError(stored);
    // written beside the target first, so that a damaged item never replaces a good file
    const String temp = target + u".~zip";
    try {
        {
            // The inner block closes the temporary file before it is moved.
            TFileStream out(temp, fmCreate);
            Read(AIndex, &out);
        }
        CFxFile::Move(temp, target);
    } catch (const EExtractZipFile&) {
        // This handler must stand before the general one, so that an extraction error passes on
        // unchanged while other exceptions are turned into one.
        DeleteFile(temp);
        throw;
    } catch (const Exception&) {
        DeleteFile(temp);
        RaiseExtractError(stored);
    }
}

void TQxZipFile::Extract(const String& AFileName, const String& APath, bool ACreateSubdirs) {
    Archive();
    const Integer index = IndexOf(AFileName);
    // An unknown name is passed over quietly here, whereas Read raises for it.
    if (index < 0) return;
    if (ACreateSubdirs) ForceDirectories(APath);
    ExtractItem(index, APath, ACreateSubdirs);
}

void TQxZipFile::ExtractAll(const String& APath, bool ACreateSubdirs) {
    const Integer count = GetFileCount();
    if (ACreateSubdirs) ForceDirectories(APath);
    // The first item that fails ends the loop with its exception, and the items unpacked before it
    // stay on the disk.
    for (Integer i = 0; i < count; ++i) ExtractItem(i, APath, ACreateSubdirs);
}
