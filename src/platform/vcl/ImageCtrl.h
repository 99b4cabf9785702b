// The picture control: shows a picture, stretched, centred or at its own size.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Imaging.h"

// Published: AutoSize, Center, Picture (stored while IsPictureStored), Proportional, Stretch, Transparent
// and TControl's.
class TImage : public TGraphicControl {
    QX_CLASS(TImage, TGraphicControl)
    QX_PUBLISHED
public:
    explicit TImage(TComponent* owner = nullptr);
    ~TImage() override;
    TPicture* Picture() const { return fPicture.get(); }
    void SetPicture(TPicture* v) { fPicture->Assign(v); }
    // With AutoSize the control takes the picture's size whenever the picture changes.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    bool Center() const { return fCenter; }
    void SetCenter(bool v);
    bool Stretch() const { return fStretch; }
    void SetStretch(bool v);
    bool Proportional() const { return fProportional; }
    void SetProportional(bool v);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    // Where the picture is drawn in the client area.
    TRect DestRect() const;
    virtual bool IsPictureStored() const { return true; }

protected:
    void Paint() override;
    virtual void PictureChanged(TObject* sender);

private:
    std::unique_ptr<TPicture> fPicture;
    bool fAutoSize = false;
    bool fCenter = false;
    bool fStretch = false;
    bool fProportional = false;
    bool fTransparent = false;
};
