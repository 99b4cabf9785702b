// A handler for the tests of datasets freed by what they tell: it frees the form that holds the dataset on its
// first call, whichever event it was set on.
#pragma once

#include "platform/db/DB.h"

namespace dbtests {

struct TFormCloser : public TObject {
    TComponent* Form = nullptr;
    void Free() {
        TComponent* form = Form;
        Form = nullptr;
        delete form;
    }
    void Scroll(TDataSet*) { Free(); }
    void State(TObject*) { Free(); }
    void Data(TObject*, TField*) { Free(); }
    void Field(TField*) { Free(); }
    void Link(TObject*) { Free(); }
};

} // namespace dbtests
