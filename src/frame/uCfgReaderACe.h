// The base of the configuration-section services and the reader of one section of an INI file.
#pragma once

#include <memory>

#include "frame/iCfgReaderACe.h"
#include "frame/iSimpleIOC.h"
#include "system/uAppContextExt.h"

class TMemIniFile;
class TStringList;

class IQxSectionReaderInternals : public IInterface {
public:
    QX_INTERFACE_ID("{5D750985-192C-4E1E-95BA-32C021EF97F6}")
    // Loads the whole file; opening while an image is held is a programming error.
    virtual void Open(const String& AFileName, const String& ASection) = 0;
    virtual void Close() = 0;
    virtual bool Exists(const String& AFileName) = 0;
};

class TQxSettingsReader : public TInterfacedObject, public IQxSectionReaderInternals, public IQxSectionReader {
    QX_CLASS(TQxSettingsReader, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSectionReaderInternals, IQxSectionReader)
public:
    ~TQxSettingsReader() override;

    void Open(const String& AFileName, const String& ASection) override;
    void Close() override;
    bool Exists(const String& AFileName) override;

    String ReadString(const String& AName, const String& ADefault) override;
    Integer ReadInteger(const String& AName, Integer ADefault) override;
    Integer ReadInteger(const String& AName, Integer AMin, Integer AMax, Integer ADefault) override;
    bool ReadBool(const String& AName, bool ADefault) override;
    void ReadSection(TStrings* AValues) override;
    String GetSection() override { return fSection; }

private:
    String fSection;
    std::unique_ptr<TMemIniFile> fIniFile;
};

// The name under which the unit's container holds the reader's factory; exchanging it replaces the
// reader of every configuration-section service.
extern const Char* const SSettingsReaderIOCName; // "{E90047BC-1560-4962-8850-955DDFD97353}"

class TQxConfigSectionACe : public TQxACeWithLogSupport, public IQxCfgSectionACe, public IQxCfgSectionLog {
    QX_CLASS(TQxConfigSectionACe, TQxACeWithLogSupport)
    QX_INTERFACES(TQxACeWithLogSupport, IQxCfgSectionACe, IQxCfgSectionLog)
    QX_ACE_FORWARD(TQxACeWithLogSupport)
public:
    ~TQxConfigSectionACe() override;

    void Reload() override;
    void Reload(const String& AConfigFileName) override;
    void LogConfiguration() override;

    void LogString(const String& AName, const String& AValue) override;
    void LogInteger(const String& AName, Integer AValue) override;
    void LogBool(const String& AName, bool AValue) override;

    String GetConfigFileName();
    Integer GetConfigSectionCount();
    String GetConfigSection(Integer AIndex);

protected:
    void DoInitialize() override;
    void DoDispose() override;

    virtual void LoadValues(IQxSectionReader* /*AReader*/) {}
    virtual void SetDefaultValues() {}
    virtual void LogValues(IQxCfgSectionLog* /*ALog*/) {}
    virtual String GetDefaultConfigFileName() = 0;
    virtual void GetSectionNames(TStrings* AList) = 0;

    // Loads when not loaded; getters run it under the service's lock.
    void EnsureLoaded();
    // A getter: under the lock, loaded first, the field copied while the lock is held.
    template <class T> T LoadedValue(const T& AField) {
        TQxACeLockGuard g(*static_cast<IQxCfgSectionACe*>(this));
        EnsureLoaded();
        return AField;
    }
    // Runs SetDefaultValues; a failure becomes ECfgReaderACe. Concrete classes call it from their
    // constructor, where the virtual call reaches their own defaults.
    void ApplyDefaultValues();

private:
    void ReadConfigSections();

    bool fLoaded = false;
    std::unique_ptr<TStringList> fConfigSections;
    String fConfigFileName;
};

// The unit's container with the reader's factory; nil outside InitializeCfgReaderACe..FinalizeCfgReaderACe.
IPtr<IQxSimpleIOC> CfgReaderIOC();
// Once-only (counted) start-up and its counterpart.
void InitializeCfgReaderACe();
void FinalizeCfgReaderACe();
