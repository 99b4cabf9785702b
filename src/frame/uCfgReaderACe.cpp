/*
 * Loads configuration sections from an INI file on demand and writes their values to the log. A
 * getter of a section service calls EnsureLoaded(), which sets the defaults, takes a reader from
 * the unit's container and passes it to LoadValues() once for each section.
 * InitializeCfgReaderACe() must have run before the first load, because the container supplies the
 * reader. The loaded flag, section list and file name belong to each service and are used under
 * its lock by the getters, Reload() and LogConfiguration().
 */
#include "frame/uCfgReaderACe.h"

#include <mutex>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "frame/uSimpleIOC.h"
#include "system/iQRLFileUtils.h"

const Char* const SSettingsReaderIOCName = u"{E90047BC-1560-4962-8850-955DDFD97353}";

namespace {
// Guards both the start-up count and the container pointer.
std::mutex gUnitLock;
Integer gUnitCount = 0;
IPtr<IQxSimpleIOC> gIOC;
} // namespace

IPtr<IQxSimpleIOC> CfgReaderIOC() {
    std::lock_guard<std::mutex> g(gUnitLock);
    return gIOC;
}

// Only the first call builds the container; later ones just raise the count, so two calls need two
// FinalizeCfgReaderACe() calls before it is released.
void InitializeCfgReaderACe() {
    std::lock_guard<std::mutex> g(gUnitLock);
    if (gUnitCount++ > 0) return;
    gIOC = NewSimpleIOC();
    gIOC->RegisterType(SSettingsReaderIOCName, [] {
        // The reader inherits from two interfaces, so the cast selects the one through which it
        // becomes an IInterface.
        return IPtr<IInterface>(static_cast<IQxSectionReader*>(new TQxSettingsReader));
    });
}

void FinalizeCfgReaderACe() {
    std::lock_guard<std::mutex> g(gUnitLock);
    // A surplus call at count 0 returns at once and never makes the count negative.
    if (gUnitCount == 0 || --gUnitCount > 0) return;
    gIOC = nullptr;
}

// --- TQxSettingsReader ---------------------------------------------------------------------------------------

TQxSettingsReader::~TQxSettingsReader() = default;

void TQxSettingsReader::Open(const String& AFileName, const String& ASection) {
    QX_ASSERT(!fIniFile);
    fSection = ASection;
    fIniFile = std::make_unique<TMemIniFile>(AFileName);
}

// Releases the file image but keeps fSection, so GetSection() still answers the last section
// opened.
void TQxSettingsReader::Close() { fIniFile.reset(); }

bool TQxSettingsReader::Exists(const String& AFileName) { return QRLFile::Exists(AFileName); }

String TQxSettingsReader::ReadString(const String& AName, const String& ADefault) {
    QX_ASSERT(static_cast<bool>(fIniFile));
    return fIniFile->ReadString(fSection, AName, ADefault);
}

Integer TQxSettingsReader::ReadInteger(const String& AName, Integer ADefault) {
    QX_ASSERT(static_cast<bool>(fIniFile));
    return fIniFile->ReadInteger(fSection, AName, ADefault);
}

// A value outside the range is moved to the nearer bound, not replaced by the default: with 1 to
// 60, 0 gives 1 and 90 gives 60. The default is clamped in the same way.
Integer TQxSettingsReader::ReadInteger(const String& AName, Integer AMin, Integer AMax, Integer ADefault) {
    Integer v = ReadInteger(AName, ADefault);
    if (v < AMin) v = AMin;
    if (v > AMax) v = AMax;
    return v;
}

bool TQxSettingsReader::ReadBool(const String& AName, bool ADefault) {
    QX_ASSERT(static_cast<bool>(fIniFile));
    return fIniFile->ReadBool(fSection, AName, ADefault);
}

void TQxSettingsReader::ReadSection(TStrings* AValues) {
    QX_ASSERT(static_cast<bool>(fIniFile));
    fIniFile->ReadSection(fSection, AValues);
}

// --- TQxConfigSectionACe -------------------------------------------------------------------------------------

TQxConfigSectionACe::~TQxConfigSectionACe() = default;

// The section names are collected once here and reused by every later reload. Clearing fLoaded
// makes the next getter read the file.
void TQxConfigSectionACe::DoInitialize() {
    TQxACeWithLogSupport::DoInitialize();
    fLoaded = false;
    fConfigSections = std::make_unique<TStringList>();
    GetSectionNames(fConfigSections.get());
}

void TQxConfigSectionACe::DoDispose() {
    fConfigSections.reset();
    TQxACeWithLogSupport::DoDispose();
}

// Turns a failure of either exception family into ECfgReaderACe and keeps its message in the new
// text.
void TQxConfigSectionACe::ApplyDefaultValues() {
    try {
        SetDefaultValues();
    } catch (const Exception& E) {
        throw ECfgReaderACe(Format(u"Nie je možné nastaviť východiskové hodnoty.\r\n%s", {E.Message()}));
    } catch (const std::exception& E) {
        throw ECfgReaderACe(Format(u"Nie je možné nastaviť východiskové hodnoty.\r\n%s", {FromUtf8(E.what())}));
    }
}

void TQxConfigSectionACe::EnsureLoaded() {
    if (fLoaded) return;
    try {
        // Defaults come first, so keys that the file lacks, or a file that does not exist, leave
        // defined values.
        ApplyDefaultValues();
        ReadConfigSections();
    } catch (const Exception& E) {
        throw ECfgReaderACe(Format(u"Nie je možné načítať konfiguráciu.\r\n%s", {E.Message()}));
    } catch (const std::exception& E) {
        throw ECfgReaderACe(Format(u"Nie je možné načítať konfiguráciu.\r\n%s", {FromUtf8(E.what())}));
    }
    // Set only after a complete load; after a failure the next getter tries again.
    fLoaded = true;
}

void TQxConfigSectionACe::ReadConfigSections() {
    const String fileName = GetConfigFileName();
    // The local reference keeps the container alive during the read, even if the unit is finalized
    // meanwhile.
    IPtr<IQxSimpleIOC> ioc = CfgReaderIOC();
    QX_ASSERT(static_cast<bool>(ioc));
    IPtr<IQxSectionReaderInternals> reader = IOCNew<IQxSectionReaderInternals>(*ioc, SSettingsReaderIOCName);
    QX_ASSERT(static_cast<bool>(reader));
    // A missing file is no error. The defaults then count as loaded, so a file created later is
    // noticed only after Reload().
    if (!reader->Exists(fileName)) return;
    IPtr<IQxSectionReader> sectionReader = Supports<IQxSectionReader>(reader);
    QX_ASSERT(static_cast<bool>(sectionReader));
    // All sections load into the same fields. Where LoadValues() passes the current field as the
    // default, a later section overrides an earlier one only for the keys it contains.
    for (Integer i = 0; i < GetConfigSectionCount(); ++i) {
        reader->Open(fileName, GetConfigSection(i));
        try {
            LoadValues(sectionReader.get());
        } catch (...) {
            reader->Close();
            throw;
        }
        // The next Open() asserts that no image is held, so each section must be closed before the
        // following one.
        reader->Close();
    }
}

// Loads at once instead of waiting for a getter, so a read failure reaches the caller here.
void TQxConfigSectionACe::Reload() {
    TQxACeLockGuard g(*static_cast<IQxCfgSectionACe*>(this));
    fLoaded = false;
    EnsureLoaded();
}

void TQxConfigSectionACe::Reload(const String& AConfigFileName) {
    TQxACeLockGuard g(*static_cast<IQxCfgSectionACe*>(this));
    fConfigFileName = AConfigFileName;
    // Takes the lock a second time on the same thread, so the lock has to be re-entrant. The new
    // file name also stays in force for later reloads.
    Reload();
}

String TQxConfigSectionACe::GetConfigFileName() {
    return fConfigFileName.empty() ? GetDefaultConfigFileName() : fConfigFileName;
}

// Answers 0 before initialization and after disposal, when there is no list, so loops over the
// sections do nothing.
Integer TQxConfigSectionACe::GetConfigSectionCount() { return fConfigSections ? fConfigSections->Count() : 0; }

String TQxConfigSectionACe::GetConfigSection(Integer AIndex) { return fConfigSections->Strings(AIndex); }

void TQxConfigSectionACe::LogConfiguration() {
    TQxACeLockGuard g(*static_cast<IQxCfgSectionACe*>(this));
    Log(llEnter, u"LogConfiguration()");
    try {
        LogFmt(llSeriousText, u"FileName: %s", {GetConfigFileName()});
        for (Integer i = 0; i < GetConfigSectionCount(); ++i) LogFmt(llSeriousText, u"Section: %s", {GetConfigSection(i)});
        Log(llSeriousText, u"-----");
        // The service passes itself as the log target, so the values come back through
        // LogString(), LogInteger() and LogBool().
        LogValues(this);
        Log(llSeriousText, u"-----");
    } catch (...) {
        // Closes the llEnter entry on failure too, which keeps the log's nesting balanced.
        Log(llLeave, String());
        throw;
    }
    Log(llLeave, String());
}

void TQxConfigSectionACe::LogString(const String& AName, const String& AValue) {
    LogFmt(llSeriousText, u"%s: %s", {AName, AValue});
}

void TQxConfigSectionACe::LogInteger(const String& AName, Integer AValue) {
    LogFmt(llSeriousText, u"%s: %d", {AName, AValue});
}

void TQxConfigSectionACe::LogBool(const String& AName, bool AValue) {
    LogFmt(llSeriousText, u"%s: %s", {AName, String(AValue ? u"Áno" : u"Nie")});
}
