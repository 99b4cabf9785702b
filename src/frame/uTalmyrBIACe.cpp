#include "frame/uTalmyrBIACe.h"

#include "frame/iTalmyrClientACe.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/uCoreFunc.h"

TQxTalmyrBIACE::TQxTalmyrBIACE() { ApplyDefaultValues(); }

void TQxTalmyrBIACE::SetDefaultValues() {
    fJREPath = String(u"jre.win") + PathDelim;
    fEnabled = true;
    fPort = 8081;
    fServerName.clear();
    fProtocol = u"http";
    fServerPath.clear();
    fAdditionJavaParam.clear();
    fAutoStart = true;
    fAutoClean = true;
}

String TQxTalmyrBIACE::NormalizeProtocol(const String& AValue) {
    const String v = AnsiLowerCase(Trim(AValue));
    return v == u"http" || v == u"https" ? v : String(u"http");
}

String TQxTalmyrBIACE::NormalizePath(const String& AValue) {
    String v = Trim(AValue);
    if (!StrIsBlank(v) && v[0] == u'/') v.erase(0, 1);
    if (!StrIsBlank(v) && v.back() != u'/') v += u'/';
    return v;
}

void TQxTalmyrBIACE::LoadValues(IQxSectionReader* AReader) {
    fJREPath = AReader->ReadString(u"JREPath", fJREPath);
    fEnabled = AReader->ReadBool(u"Enabled", fEnabled);
    fPort = AReader->ReadInteger(u"Port", fPort);
    fServerName = AReader->ReadString(u"ServerName", fServerName);
    fProtocol = NormalizeProtocol(AReader->ReadString(u"Protocol", fProtocol));
    fServerPath = NormalizePath(AReader->ReadString(u"Path", fServerPath));
    fAdditionJavaParam = AReader->ReadString(u"AdditionalJavaParam", fAdditionJavaParam);
    fAutoStart = AReader->ReadBool(u"AutoStart", fAutoStart);
    fAutoClean = AReader->ReadBool(u"AutoClean", fAutoClean);
}

void TQxTalmyrBIACE::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogString(u"JREPath", GetJREPath());
    ALog->LogBool(u"Enabled", GetEnabled());
    ALog->LogInteger(u"Port", GetPort());
    ALog->LogString(u"ServerName", GetServerName());
    ALog->LogString(u"Protocol", GetProtocol());
    ALog->LogString(u"Path", GetServerPath());
    ALog->LogString(u"AdditionalJavaParam", GetAdditionalJavaParam());
    ALog->LogBool(u"AutoStart", GetAutoStart());
    ALog->LogBool(u"AutoClean", GetAutoClean());
}

void TQxTalmyrBIACE::GetSectionNames(TStrings* AList) { AList->Add(u"ZelvorBI"); }

String TQxTalmyrBIACE::GetServerName() {
    TQxACeLockGuard g(*static_cast<IQxCfgSectionACe*>(this));
    EnsureLoaded();
    if (fServerName.empty()) {
        // kept until the next load of this service
        if (IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(GetAppContext()))
            fServerName = client->GetServerName();
    }
    return fServerName;
}

String TQxTalmyrBIACE::GetServer() {
    return GetProtocol() + u"://" + GetServerName() + u":" + IntToStr(GetPort()) + u"/" + GetServerPath();
}
