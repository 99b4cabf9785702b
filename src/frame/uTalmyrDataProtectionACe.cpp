#include "frame/uTalmyrDataProtectionACe.h"

#include "platform/rtl/StringList.h"

TQxTalmyrDataProtectionACe::TQxTalmyrDataProtectionACe() { ApplyDefaultValues(); }

void TQxTalmyrDataProtectionACe::SetDefaultValues() {
    fCacheLifeSpan = 36000;
}

void TQxTalmyrDataProtectionACe::LoadValues(IQxSectionReader* AReader) {
    fCacheLifeSpan = AReader->ReadInteger(u"CacheLifeSpan", 36000);
}

void TQxTalmyrDataProtectionACe::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogInteger(u"CacheLifeSpan", GetCacheLifeSpan());
}

void TQxTalmyrDataProtectionACe::GetSectionNames(TStrings* AList) { AList->Add(u"DataProtection"); }
