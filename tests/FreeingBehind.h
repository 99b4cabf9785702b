// A see-through control painted over its form while a handler run as the form is painted behind it (a splitter
// under the control draws itself) frees the form: the painting stops there, and nothing freed is read (the
// sanitizer build catches a read).
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "FreeingExit.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Splitter.h"

inline void PaintOverABackgroundThatFreesTheForm(const std::function<TWinControl*(TForm*)>& make) {
    TForm* form = new TForm();
    form->SetBounds(0, 0, 300, 200);
    auto* splitter = new TSplitter(form);
    splitter->SetParent(form);
    splitter->SetAlign(alNone);
    splitter->SetBounds(0, 0, 200, 100);
    TWinControl* control = make(form);
    control->SetParent(form);
    control->SetAlign(alNone);
    control->SetBounds(10, 10, 100, 40);
    form->Show();
    TFreeingExit<TForm> freeing(&form);
    splitter->OnPaint = TNotifyEvent(&freeing, &TFreeingExit<TForm>::Exit);
    control->Repaint();
    EXPECT_EQ(form, nullptr);
    delete form;
}
