// Code-page conversion: bytes of one code page decoded, encoded into another and back, the byte-order
// mark detection, and the text helpers on what was decoded. The first two bytes choose the code pages.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "platform/rtl/Encoding.h"
#include "runtime/iQRLEncodings.h"

namespace {
// the code pages the driver and the documents meet, and a few of the platform's others
const Integer kCodePages[] = {1250, 1252, 852,  895,   437,   850,   28592, 20127,
                              65001, 1200, 1201, 65000, 12000, 12001, 866,   1251};
constexpr size_t kCount = sizeof(kCodePages) / sizeof(kCodePages[0]);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        InitializeQRLEncodings();
        return true;
    }();
    (void)started;
    if (ASize > 64 * 1024) return 0;
    FuzzInput in(AData, ASize);
    const Integer from = kCodePages[in.Byte() % kCount];
    const Integer to = kCodePages[in.Byte() % kCount];
    const TBytes bytes(in.Rest(), in.Rest() + in.Left());
    try {
        std::unique_ptr<TEncoding> source(QRLEncoding::NewEncoding(from));
        std::unique_ptr<TEncoding> target(QRLEncoding::NewEncoding(to));
        const String text = source->GetString(bytes);
        if (source->GetCharCount(bytes) != static_cast<Integer>(text.size()))
            FuzzFault("the character count differs from the decoded text");
        const TBytes converted = QRLEncoding::Convert(bytes, source.get(), target.get());
        (void)target->GetString(converted);
        const TBytes encoded = QRLEncoding::Convert(text, to);
        if (target->GetByteCount(text) != static_cast<Integer>(encoded.size()))
            FuzzFault("the byte count differs from the encoded bytes");
        (void)QRLEncoding::RemoveDiacritics(text);
        (void)QRLEncoding::CorrectToAnsiCharacters(text);
        const TEncoding* found = nullptr;
        (void)TEncoding::GetBufferEncoding(bytes, found, nullptr);
    } catch (const Exception&) {
        // an encoding the platform lacks, or bytes it refuses
    }
    return 0;
}
