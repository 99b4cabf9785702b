// Output streams of the DOM vendor adapter's save.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Classes.h"

// The saved text has no line break after its XML declaration: the line break that the DOM reader sends
// after the start of a document is dropped there. Finds that break: the bytes before it end at HeadEnd,
// the rest starts at RestStart. With Complete false the bytes are only the output's start: the answer is
// dbMore while more of it could change the outcome.
enum TDeclarationBreak { dbFound, dbNone, dbMore };

TDeclarationBreak FindDeclarationBreak(const uint8_t* bytes, size_t size, bool complete, size_t& headEnd,
                                       size_t& restStart);

// Passes the serializer's output straight on to the target without the line break after the XML
// declaration; only the output's start is held back until that break is found or known absent.
class TDeclarationBreakFilter : public TStream {
    QX_CLASS(TDeclarationBreakFilter, TStream)
public:
    explicit TDeclarationBreakFilter(TStream* target) : fTarget(target) {}
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    // Only the position is asked for: the output counts from where it started.
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return fWritten; }
    // The output is complete: what is still held back goes out.
    void Finish();

private:
    void Decide(bool complete);

    TStream* fTarget;
    std::vector<uint8_t> fHead;
    Int64 fWritten = 0;
    bool fDecided = false;
};
