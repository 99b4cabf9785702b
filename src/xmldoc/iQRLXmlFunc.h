// The framework's XML functions as callers reach them.
#pragma once

#include "xmldoc/uQRLXml.h"

class QRLXmlFunc : public QRLCustomXmlFunc {};
