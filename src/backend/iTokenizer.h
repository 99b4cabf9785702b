// Interfaces and errors of the rule-chain tokenizer.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// T is the caller's own type of token kind. The interface ID does not depend on it, so the ID
// alone cannot tell two instantiations apart.
template <class T> class IQxTokenizerToken : public IInterface {
public:
    QX_INTERFACE_ID("{C6279022-4F25-4083-AC6C-C7996BEC40D5}")
    virtual T GetToken() = 0;
    virtual String GetValue() = 0;
};

// GetCurrent hands out a token object of the same T as the tokenizer.
template <class T> class IQxTokenizer : public IInterface {
public:
    QX_INTERFACE_ID("{E6E5E4DD-9F30-404A-B27B-16D248109A1F}")
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual IPtr<IQxTokenizerToken<T>> GetCurrent() = 0;
    virtual bool IsValid() = 0;
    virtual bool GetEOF() = 0;
    virtual String GetData() = 0;
    virtual Integer GetPosition() = 0;
};

// Common base of the errors below, so one handler for ETokenizer catches them all.
QX_EXCEPTION(ETokenizer, Exception)
QX_EXCEPTION(ENotMatched, ETokenizer)
QX_EXCEPTION(EEmptyValue, ETokenizer)
QX_EXCEPTION(ENilRule, ETokenizer)
QX_EXCEPTION(ENilChain, ETokenizer)
QX_EXCEPTION(ENilCurrent, ETokenizer)
QX_EXCEPTION(ETokenizerChainNotAssignedToken, ETokenizer)
