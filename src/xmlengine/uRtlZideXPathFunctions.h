// The 27 core functions of XPath 1.0. Each receives its arguments unevaluated, evaluates them in the
// received context, checks their number and types and returns a new result that the caller owns.
#pragma once

#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

// The core function of that exact (unprefixed) name, nil for any other name.
TDomXPathFunction XPathCoreFunction(const String& name);

#define QX_XPATH_CORE_FUNCTION(Name)                                                                        \
    TDomXPathCustomResult* Name(TDomNode* contextNode, Integer contextPosition, Integer contextSize,         \
                                const TDomXPathSyntaxNodeList& arguments);

QX_XPATH_CORE_FUNCTION(XPathFunctionLast)
QX_XPATH_CORE_FUNCTION(XPathFunctionPosition)
QX_XPATH_CORE_FUNCTION(XPathFunctionCount)
QX_XPATH_CORE_FUNCTION(XPathFunctionId)
QX_XPATH_CORE_FUNCTION(XPathFunctionLocalName)
QX_XPATH_CORE_FUNCTION(XPathFunctionNamespaceUri)
QX_XPATH_CORE_FUNCTION(XPathFunctionName)
QX_XPATH_CORE_FUNCTION(XPathFunctionString)
QX_XPATH_CORE_FUNCTION(XPathFunctionConcat)
QX_XPATH_CORE_FUNCTION(XPathFunctionStartsWith)
QX_XPATH_CORE_FUNCTION(XPathFunctionContains)
QX_XPATH_CORE_FUNCTION(XPathFunctionSubstringBefore)
QX_XPATH_CORE_FUNCTION(XPathFunctionSubstringAfter)
QX_XPATH_CORE_FUNCTION(XPathFunctionSubstring)
QX_XPATH_CORE_FUNCTION(XPathFunctionStringLength)
QX_XPATH_CORE_FUNCTION(XPathFunctionNormalizeSpace)
QX_XPATH_CORE_FUNCTION(XPathFunctionTranslate)
QX_XPATH_CORE_FUNCTION(XPathFunctionBoolean)
QX_XPATH_CORE_FUNCTION(XPathFunctionNot)
QX_XPATH_CORE_FUNCTION(XPathFunctionTrue)
QX_XPATH_CORE_FUNCTION(XPathFunctionFalse)
QX_XPATH_CORE_FUNCTION(XPathFunctionLang)
QX_XPATH_CORE_FUNCTION(XPathFunctionNumber)
QX_XPATH_CORE_FUNCTION(XPathFunctionSum)
QX_XPATH_CORE_FUNCTION(XPathFunctionFloor)
QX_XPATH_CORE_FUNCTION(XPathFunctionCeiling)
QX_XPATH_CORE_FUNCTION(XPathFunctionRound)

#undef QX_XPATH_CORE_FUNCTION
