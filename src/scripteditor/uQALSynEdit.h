// The code editor bound to one dataset field: the field's text shown and written back as it is typed, the
// read-only state taken from the link, "*****" and no editing for a field that data protection hides, and
// BLOB fields read and written as UTF-16 without a byte-order mark.
#pragma once

#include <memory>

#include "controls/uDataSetLinks.h"
#include "platform/vcl/SynEdit.h"

class TQALSynEdit : public TCustomSynEdit, public IQxDataLinkControl {
    QX_CLASS(TQALSynEdit, TCustomSynEdit)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQALSynEdit(TComponent* AOwner = nullptr);
    ~TQALSynEdit() override;

    String DataField() const;
    void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TField* Field() const;
    TQxFieldDataLink* DataLink() const { return FDataLink.get(); }
    // The link's read-only state when it has a data source, else the editor's own.
    bool ReadOnly() const;
    void SetReadOnly(bool Value) override;

    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

    void ExecuteCommand(TSynEditorCommand Command, Char AChar, void* Data) override;
    // A drop puts the record into edit (unless the editor is read-only), then OnDragDrop.
    void DragDrop(TObject* Source, Integer X, Integer Y) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    TNotifyEvent OnLoadData;

protected:
    void CreateDataLink();
    void LinesChanged() override;
    void DoChange() override;
    void DoEnter() override;
    void DataChange(TObject* Sender);
    void EditingChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void LoadFromBlob();
    void SetEditing(bool Value);
    bool Bound() const;

private:
    void CMExit(TMessage& message);
    // The editor's own read-only state: the program's value, a field it may not show, or a blob it could not
    // load whole.
    void ApplyOwnReadOnly();

    std::unique_ptr<TQxFieldDataLink> FDataLink;
    bool FBeginEdit = false;
    bool fEditing = false;
    bool fLoading = false;
    // The value the program gave ReadOnly, before data protection.
    bool fBaseReadOnly = false;
    // The blob held an odd number of bytes: no UTF-16 text shows it whole, so it is never written back.
    bool fBlobIncomplete = false;
};

// Registers the library's scrolling style hook for the editor.
void InitializeQALSynEdit();
void FinalizeQALSynEdit();
