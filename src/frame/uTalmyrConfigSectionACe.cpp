#include "frame/uTalmyrConfigSectionACe.h"

#include "system/iQRLTalmyrEnv.h"

String TQxTalmyrConfigSectionACe::GetDefaultConfigFileName() { return QRLTalmyrEnv::QRLPackagePath() + u"TALMYR.CFG"; }
