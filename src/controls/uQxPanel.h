// The framework's panel: the library's panel under the framework's name.
#pragma once

#include "controls/uQCLPanel.h"

class TQxPanel : public TQCLPanel {
    QX_CLASS(TQxPanel, TQCLPanel)
public:
    using TQCLPanel::TQCLPanel;
};
