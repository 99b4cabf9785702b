// The platform's hash of Bob Jenkins (lookup3, hashlittle): a running 32-bit value folded over byte blocks.
#pragma once

#include "platform/rtl/System.h"

class THashBobJenkins {
public:
    explicit THashBobJenkins(Integer AInitialValue = 0) : fHash(static_cast<uint32_t>(AInitialValue)) {}
    void Reset(Integer AInitialValue = 0) { fHash = static_cast<uint32_t>(AInitialValue); }
    // The running value becomes hashlittle over the bytes, seeded with the running value.
    void Update(const void* AData, Cardinal ALength) { fHash = HashLittle(AData, ALength, fHash); }
    void Update(const String& AData) { Update(AData.data(), static_cast<Cardinal>(AData.size() * sizeof(Char))); }
    Integer HashAsInteger() const { return static_cast<Integer>(fHash); }
    static Integer GetHashValue(const void* AData, Cardinal ALength, Integer AInitialValue = 0) {
        return static_cast<Integer>(HashLittle(AData, ALength, static_cast<uint32_t>(AInitialValue)));
    }
    static uint32_t HashLittle(const void* AData, Cardinal ALength, uint32_t AInitVal);

private:
    uint32_t fHash;
};
