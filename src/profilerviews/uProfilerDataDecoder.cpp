#include "profilerviews/uProfilerDataDecoder.h"

#include "platform/rtl/NumText.h"
#include "system/iQRLRegEx.h"

TQxCustomDataDecoder::TQxCustomDataDecoder() = default;
TQxCustomDataDecoder::~TQxCustomDataDecoder() = default;

bool TQxCustomDataDecoder::Decode(const String& AValue) {
    if (!fRegex) {
        fRegex = std::make_unique<TQxRegEx>();
        InitRegEx();
    }
    fRegex->SetSubject(AValue);
    return fRegex->Match();
}

String TQxCustomDataDecoder::Group(Integer AIndex) {
    if (!fRegex || !fRegex->FoundMatch() || AIndex > fRegex->SubExpressionCount()) return String();
    return fRegex->GetSubExpressions(AIndex);
}

Integer TQxCustomDataDecoder::GroupNumber(Integer AIndex) { return DecoderNumber(Group(AIndex), -1); }

Integer DecoderNumber(const String& AText, Integer ADefault) {
    Integer value = 0;
    return TryStrToInt(AText, value) ? value : ADefault;
}
