// The component library's label: a plain caption, a data field, or the value of a report expression
// evaluated over the current business object (or the current row) of the dataset it is bound to.
#pragma once

#include <memory>

#include "composite/iCmplTalmyr.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQCLLabel.h"

class TQxObjectEvaluator;

// The link of an expression label: only its notifications matter.
class TQxDBExpressionLink : public TQxDataLink {
    QX_CLASS(TQxDBExpressionLink, TQxDataLink)
public:
    TQxDBExpressionLink();
};

class TQxLabel : public TQCLLabel {
    QX_CLASS(TQxLabel, TQCLLabel)
    QX_PUBLISHED
public:
    explicit TQxLabel(TComponent* AOwner = nullptr);
    ~TQxLabel() override;

    const String& Expression() const { return fExpression; }
    void SetExpression(const String& Value);
    void SetDataField(const String& Value) override;
    bool EvaluateOnRecordChange() const { return fEvaluateOnRecordChange; }
    void SetEvaluateOnRecordChange(bool Value) { fEvaluateOnRecordChange = Value; }
    // Computes the caption from the expression; nothing without an expression or a data source.
    virtual void Evaluate();

    TQxOnGetObjectSpaceEvent OnGetObjectSpace;

protected:
    void CreateDataLink() override;
    void DataChange(TObject* Sender) override;
    void DoUpdate() override;

private:
    void EvaluateOnChange(TObject*) { Evaluate(); }
    void EvaluateOnRecord(TField*) { Evaluate(); }
    TQxObjectEvaluator* GetEvaluator();
    IPtr<IQxObjectSpace> GetObjectSpace();

    String fExpression;
    std::unique_ptr<TQxObjectEvaluator> fEvaluator;
    bool fEvaluateOnRecordChange = false;
    IPtr<IQxObjectSpace> fObjectSpace;
};

// Makes TQxLabel known to component streams.
void RegisterQxLabel();
