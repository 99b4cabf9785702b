// Which kind of picture a stream holds (by its first bytes) or a graphic class name stands for, and the
// empty graphic object of that kind, optionally loaded from the stream.
#pragma once

#include "platform/rtl/Classes.h"

class TGraphic;

class QCLGraphic {
public:
    QCLGraphic() = delete;
    enum TGraphicType : uint8_t { gtUnknown, gtGif, gtBmp, gtJpg, gtPng, gtIco, gtEmf };

    // The signature at its absolute position of the stream; the stream's position is kept.
    static bool IsItGif(TStream* AStream);
    static bool IsItBmp(TStream* AStream);
    static bool IsItJpg(TStream* AStream);
    static bool IsItPng(TStream* AStream);
    static bool IsItIco(TStream* AStream);
    static bool IsItEmf(TStream* AStream);
    static bool IsItIco(const TBytes& AData);
    static bool IsItImage(TStream* AStream);
    static TGraphicType GetImageGraphicType(TStream* AStream);

    // Exact, case-sensitive class names ("TJPEGImage" and "TQxGDIPPicture" both stand for JPEG).
    static bool IsItGif(const String& AClassName);
    static bool IsItBmp(const String& AClassName);
    static bool IsItJpg(const String& AClassName);
    static bool IsItPng(const String& AClassName);
    static bool IsItIco(const String& AClassName);
    static bool IsItEmf(const String& AClassName);
    static TGraphicType GetImageGraphicType(const String& AClassName);

    // A new, empty graphic owned by the caller; nullptr for gtUnknown.
    static TGraphic* NewGraphic(TGraphicType AGraphicType);
    // The graphic of the stream's type, loaded from position 0 when asked; the stream's position is put
    // back also when loading raises.
    static TGraphic* NewGraphic(TStream* AStream, bool ALoadFromStream);
    static TGraphic* NewGraphic(const String& AClassName);
};
