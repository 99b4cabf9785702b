// A previewing form's KeyPress handler and a control's, writing down what each saw, for the tests of key
// preview: the form turns 'a' into 'b' and swallows 'x'.
#pragma once

#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"

struct TPreviewedChars {
    std::string Control = "control"; // the name the control's lines carry
    std::string Seen;
    void FormKey(TObject*, Char& key) {
        Seen += "form " + ToUtf8(String(1, key)) + ";";
        if (key == u'a') key = u'b';
        else if (key == u'x') key = 0;
    }
    void ControlKey(TObject*, Char& key) { Seen += Control + " " + ToUtf8(String(1, key)) + ";"; }
};
