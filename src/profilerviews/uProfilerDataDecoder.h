// Decoders of the method texts that some profiler areas pack several facts into: a regular expression made
// on first use, matched anywhere in the text, whose groups the decoders' getters read.
#pragma once

#include <memory>

#include "system/uInterfacedObjects.h"

class TQxRegEx;

class IQxProfilerDataDecoder : public IInterface {
public:
    QX_INTERFACE_ID("{BDF0E30D-EEEA-4DEA-BA38-6D88BED01E3B}")
    virtual bool Decode(const String& AValue) = 0;
};

class TQxCustomDataDecoder : public TInterfacedObject, public IQxProfilerDataDecoder {
    QX_CLASS(TQxCustomDataDecoder, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerDataDecoder)
public:
    TQxCustomDataDecoder();
    ~TQxCustomDataDecoder() override;
    bool Decode(const String& AValue) override;

protected:
    // Sets the class's expression on the new regular expression.
    virtual void InitRegEx() {}
    // Group AIndex of the last match; empty for a group that took no part.
    String Group(Integer AIndex);
    // The group as a number; -1 when it is not one.
    Integer GroupNumber(Integer AIndex);

    std::unique_ptr<TQxRegEx> fRegex;
};

// The numbers the decoders read: the whole text must be a decimal integer, else ADefault.
Integer DecoderNumber(const String& AText, Integer ADefault);
