/*
 * Shows a picture in a control, at its own size, stretched or fitted in proportion, and centred on
 * request. The control owns the picture and listens to its change event, which resizes the control
 * under AutoSize and repaints it. Placement is not stored: DestRect works it out from the flags
 * and current sizes at each paint.
 */
#include "platform/vcl/ImageCtrl.h"

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TImage::QxPublishedInfo() {
    return QxPublish<TImage>([](TPublisher<TImage>& p) {
        p.Property(u"AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
        p.Property(u"Center", &TImage::Center, &TImage::SetCenter).Default(false);
        p.Property(u"Picture", &TImage::Picture, &TImage::SetPicture).Stored(&TImage::IsPictureStored);
        p.Property(u"Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
        p.Property(u"Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
        p.Property(u"Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
    });
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), fPicture(std::make_unique<TPicture>()) {
    fPicture->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    // The picture outlives this body by a moment, so its handler is removed first and no change
    // can reach a control half destroyed.
    fPicture->OnChange = TNotifyEvent();
}

void TImage::SetAutoSize(bool v) {
    fAutoSize = v;
    // Runs the change handler by hand, so the present picture gives its size at once.
    if (v) PictureChanged(this);
}
void TImage::SetCenter(bool v) {
    fCenter = v;
    Invalidate();
}
void TImage::SetStretch(bool v) {
    fStretch = v;
    Invalidate();
}
void TImage::SetProportional(bool v) {
    fProportional = v;
    Invalidate();
}
void TImage::SetTransparent(bool v) {
    fTransparent = v;
    Invalidate();
}

void TImage::PictureChanged(TObject*) {
    // A picture without a width or height leaves the control's size as it is, so it does not
    // collapse to nothing.
    if (fAutoSize && fPicture->Width() > 0 && fPicture->Height() > 0)
        SetBounds(Left(), Top(), fPicture->Width(), fPicture->Height());
    Invalidate();
}

TRect TImage::DestRect() const {
    Integer w = fPicture->Width(), h = fPicture->Height();
    const Integer cw = ClientWidth(), ch = ClientHeight();
    // Proportional alone only shrinks a picture that does not fit; together with Stretch it also
    // enlarges a smaller one.
    if (fStretch || (fProportional && (w > cw || h > ch))) {
        if (fProportional && w > 0 && h > 0) {
            // Compares the side ratios by cross products, in 64 bits against overflow. A 200 by
            // 100 picture in 105 by 105 gives 10500 against 21000, so the width limits: 105 by 52,
            // and centring moves it down by 26.
            if (Int64(cw) * h > Int64(ch) * w) {
                w = Integer(Int64(w) * ch / h);
                h = ch;
            } else {
                h = Integer(Int64(h) * cw / w);
                w = cw;
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r(0, 0, w, h);
    if (fCenter) r.Offset((cw - w) / 2, (ch - h) / 2);
    return r;
}

void TImage::Paint() {
    TGraphic* g = fPicture->Graphic();
    if (!g || g->Empty()) return;
    Canvas()->StretchDraw(DestRect(), g);
}
