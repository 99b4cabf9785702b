// The framework's tool bar: the names of the application's image lists for its pictures, kept with the form.
#pragma once

#include "controls/uQCLToolBar.h"

class TQxToolBar : public TQCLToolBar {
    QX_CLASS(TQxToolBar, TQCLToolBar)
    QX_PUBLISHED
public:
    using TQCLToolBar::TQCLToolBar;
    // While designing, naming a list drops the list assigned directly, since the name stands for it; at run
    // time the assigned lists stay.
    const String& ImageListName() const { return fImageListName; }
    void SetImageListName(const String& AValue);
    const String& DisableImageListName() const { return fDisableImageListName; }
    void SetDisableImageListName(const String& AValue);

private:
    String fImageListName;
    String fDisableImageListName;
};

void InitializeQxToolBar();
