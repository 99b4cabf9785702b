// The component library's image list: keeps three bytes of its stored image data (offsets 6 to 8 of the
// block) as they were read, so that a list read from a form file and written back stores them unchanged.
#pragma once

#include "platform/vcl/ImgList.h"

class TQCLCustImageList : public TCustomImageList {
    QX_CLASS(TQCLCustImageList, TCustomImageList)
public:
    explicit TQCLCustImageList(TComponent* owner = nullptr) : TCustomImageList(owner) {}
    TQCLCustImageList(Integer width, Integer height) : TCustomImageList(width, height) {}
    void ReadData(TStream* stream) override;
    void WriteData(TStream* stream) override;
    // The remembered bytes (empty when nothing was read).
    const TBytes& VariablePiece() const { return fVariablePiece; }

private:
    TBytes fVariablePiece;
};

class TQCLImageList : public TQCLCustImageList {
    QX_CLASS(TQCLImageList, TQCLCustImageList)
public:
    explicit TQCLImageList(TComponent* owner = nullptr) : TQCLCustImageList(owner) {}
    TQCLImageList(Integer width, Integer height) : TQCLCustImageList(width, height) {}
};
