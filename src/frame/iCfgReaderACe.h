// Interfaces of the configuration-section services: services whose values are defaults overridden by
// the keys of one section of a configuration file.
#pragma once

#include "system/iAppContext.h"

class TStrings;

QX_EXCEPTION(ECfgReaderACe, Exception)

class IQxCfgSectionACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{C00999F2-5CEA-4AAB-8649-DE643E9346A4}")
    // Reads the configuration again now, from the current file.
    virtual void Reload() = 0;
    // Makes AConfigFileName the file of the service (empty: the default file) and reads it again now.
    virtual void Reload(const String& AConfigFileName) = 0;
    virtual void LogConfiguration() = 0;
};

class IQxCfgSectionLog : public IInterface {
public:
    QX_INTERFACE_ID("{BCCBC6C9-0753-4DC3-8617-F68F8B4E771E}")
    virtual void LogString(const String& AName, const String& AValue) = 0;
    virtual void LogInteger(const String& AName, Integer AValue) = 0;
    virtual void LogBool(const String& AName, bool AValue) = 0;
};

// Reads from the open section; missing keys and values that do not parse give the default.
class IQxSectionReader : public IInterface {
public:
    QX_INTERFACE_ID("{662A3101-E875-4BEC-B36E-1033ED7BA077}")
    virtual String ReadString(const String& AName, const String& ADefault) = 0;
    virtual Integer ReadInteger(const String& AName, Integer ADefault) = 0;
    // Reads with ADefault, then clamps the result (the default too) to AMin..AMax.
    virtual Integer ReadInteger(const String& AName, Integer AMin, Integer AMax, Integer ADefault) = 0;
    virtual bool ReadBool(const String& AName, bool ADefault) = 0;
    virtual void ReadSection(TStrings* AValues) = 0;
    virtual String GetSection() = 0;
};
