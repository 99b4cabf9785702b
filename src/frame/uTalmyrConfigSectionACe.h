// The configuration-section service whose file is the framework configuration file "TALMYR.CFG".
#pragma once

#include "frame/uCfgReaderACe.h"

class TQxTalmyrConfigSectionACe : public TQxConfigSectionACe {
    QX_CLASS(TQxTalmyrConfigSectionACe, TQxConfigSectionACe)
protected:
    String GetDefaultConfigFileName() override;
};
