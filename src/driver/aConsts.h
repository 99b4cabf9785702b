// Constants of the home-banking driver library: the code pages of the bank's files.
#pragma once

#include <array>

#include "platform/rtl/SysUtils.h"

// Stored in the settings as its ordinal.
enum TQxHBDEncoding : uint8_t { hbdWINDOWS_1250, hbdUTF_8, hbdISO_8859_2, hbdCP_852, hbdCP_895, hbdUTF_16 };

constexpr Integer HBDEncodingCount = 6;

// The member's name as declared ("hbdWINDOWS_1250", ...); ordinals outside the enumeration fail an assertion.
String HBDEncodingName(Integer AOrdinal);
// The code page each member converts with. The first cell holds the default ANSI code page once
// InitializeaConsts has run; asking for it before fails an assertion, as does an ordinal outside the
// enumeration.
Integer HBDEncodingCodePage(Integer AOrdinal);

// Fills the first cell of the code-page table from the framework's default ANSI code page.
void InitializeaConsts();
void FinalizeaConsts();
