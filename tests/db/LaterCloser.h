// A handler for the tests of later firings: at its At-th call it frees the form that holds the dataset (or,
// with Raising, raises), whichever event it was set on; the other calls pass.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

namespace dbtests {

struct TLaterCloser : public TObject {
    TComponent* Form = nullptr;
    Integer At = 2;
    Integer Calls = 0;
    bool Raising = false;
    void Fire() {
        if (++Calls != At) return;
        if (Raising) throw Exception(u"refused by the handler");
        TComponent* form = Form;
        Form = nullptr;
        delete form;
    }
    void DataSet(TDataSet*) { Fire(); }
    void Data(TObject*, TField*) { Fire(); }
    void Notify(TObject*) { Fire(); }
    void Field(TField*) { Fire(); }
    void Filter(TDataSet*, bool&) { Fire(); }
};

} // namespace dbtests
