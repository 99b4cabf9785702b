// The framework's form: a form that can show its caption bar without icon and title under a custom style.
#pragma once

#include "platform/vcl/Forms.h"

class TQCLForm : public TForm {
    QX_CLASS(TQCLForm, TForm)
    QX_PUBLISHED
public:
    explicit TQCLForm(TComponent* owner = nullptr) : TForm(owner) {}
    bool SuppressIconAndTitle() const { return fSuppressIconAndTitle; }
    void SetSuppressIconAndTitle(bool v) { fSuppressIconAndTitle = v; }

private:
    bool fSuppressIconAndTitle = false;
};
