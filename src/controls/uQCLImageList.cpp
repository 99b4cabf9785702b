#include "controls/uQCLImageList.h"

#include "system/iQRLStreams.h"

namespace {

// The remembered bytes lie at this offset of the image-data block; blocks up to kMinBlock bytes carry none.
constexpr Int64 kPieceOffset = 6;
constexpr Int64 kPieceSize = 3;
constexpr Int64 kMinBlock = 18;

} // namespace

// Offsets count from where the block starts (the stream's position at the call), not from the start of
// the stream: the block may sit anywhere in a larger stream.
void TQCLCustImageList::ReadData(TStream* stream) {
    fVariablePiece.clear();
    const Int64 start = stream->Position();
    if (stream->Size() - start > kMinBlock) {
        TPositionKeeper keep(stream);
        stream->SetPosition(start + kPieceOffset);
        TBytes piece(kPieceSize);
        stream->ReadBuffer(piece.data(), kPieceSize);
        fVariablePiece = std::move(piece);
    }
    TCustomImageList::ReadData(stream);
}

void TQCLCustImageList::WriteData(TStream* stream) {
    const Int64 start = stream->Position();
    TCustomImageList::WriteData(stream);
    if (!fVariablePiece.empty() && stream->Position() - start > kMinBlock) {
        TPositionKeeper keep(stream);
        stream->SetPosition(start + kPieceOffset);
        stream->WriteBuffer(fVariablePiece.data(), Int64(fVariablePiece.size()));
    }
}
