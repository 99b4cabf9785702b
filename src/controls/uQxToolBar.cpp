/*
 * Stores the names of two image lists as published properties and, while the form is being
 * designed, lets a non-empty name push out the matching list object.
 */
#include "controls/uQxToolBar.h"

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TQxToolBar::QxPublishedInfo() {
    return QxPublish<TQxToolBar>([](TPublisher<TQxToolBar>& p) {
        p.Property(u"ImageListName", &TQxToolBar::ImageListName, &TQxToolBar::SetImageListName);
        p.Property(u"DisableImageListName", &TQxToolBar::DisableImageListName, &TQxToolBar::SetDisableImageListName);
    });
}

void TQxToolBar::SetImageListName(const String& AValue) {
    fImageListName = AValue;
    // An empty name leaves the assigned list alone, so clearing the property does not lose the
    // pictures.
    if (!AValue.empty() && ComponentState().Contains(csDesigning)) SetImages(nullptr);
}

void TQxToolBar::SetDisableImageListName(const String& AValue) {
    fDisableImageListName = AValue;
    if (!AValue.empty() && ComponentState().Contains(csDesigning)) SetDisabledImages(nullptr);
}

void InitializeQxToolBar() { RegisterClass<TQxToolBar>(); }
