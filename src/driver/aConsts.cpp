/*
 * Maps each encoding ordinal to its declared name and its code page. InitializeaConsts must run
 * before the first cell is asked for, and FinalizeaConsts empties it again.
 */
#include "driver/aConsts.h"

#include "runtime/iLocalization.h"

namespace {

// Both tables are indexed by the ordinal of TQxHBDEncoding, so a new or moved member needs the
// same change in each.
std::array<Integer, HBDEncodingCount> gCodePages{0, 65001, 28592, 852, 895, 1200};

const std::array<const char16_t*, HBDEncodingCount> cNames{u"hbdWINDOWS_1250", u"hbdUTF_8", u"hbdISO_8859_2",
                                                           u"hbdCP_852",       u"hbdCP_895", u"hbdUTF_16"};

} // namespace

String HBDEncodingName(Integer AOrdinal) {
    QX_ASSERT(AOrdinal >= 0 && AOrdinal < HBDEncodingCount);
    return cNames[static_cast<size_t>(AOrdinal)];
}

Integer HBDEncodingCodePage(Integer AOrdinal) {
    QX_ASSERT(AOrdinal >= 0 && AOrdinal < HBDEncodingCount);
    const Integer codePage = gCodePages[static_cast<size_t>(AOrdinal)];
    // 0 would silently mean "whatever the machine uses"
    QX_ASSERT_MSG(codePage != 0, u"InitializeaConsts has not run");
    return codePage;
}

void InitializeaConsts() { gCodePages[hbdWINDOWS_1250] = CFxLocalization::CodePage(); }

void FinalizeaConsts() { gCodePages[hbdWINDOWS_1250] = 0; }
