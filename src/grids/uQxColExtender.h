// The computed column of the data grid: where the value comes from (a field, a report expression over the row's
// business object or fields, a code list), how it is shown (text, check box, percentage bar, date, signed
// difference), its conditional format and colours, and the cache of expression results per business object.
#pragma once

#include <memory>
#include <type_traits>

#include "expressions/uEvalObjResultTypes.h"
#include "platform/rtl/Classes.h"
#include "gridbase/uVclGrids.h"
#include "system/uHelperTObject.h"

class IQxColumnToColExtenderConnector;
class TDataSet;
class TStringList;
class TQxQREvResultCache;
class TQxObjectEvaluator;
class TQxFieldListEvaluator;
class TQREvaluator;
class IQxReportChannels;
class TStrings;


enum TQxUserDefColType : uint8_t { udtLinked, udtCounted, udtExpression };
enum TQxUserDefColDisplayType : uint8_t {
    uddtDefault, uddtCheck, uddtPercent, uddtRol, uddtDateTime, uddtDifferenceInQuantity
};

struct TQxColExtenderSettings {
    bool Active = false;
    bool IsSystem = false;
    bool IsDesign = false;
    String ColumnID;
    TQxUserDefColType ColumnType = udtLinked;
    TQxUserDefColDisplayType DisplayType = uddtDefault;
    String FieldName;
    String Expression;
    String DisplayLinkedField;
    bool ConditionalFormat = false;
    String Condition;
    bool IsCondForeColor = false;
    Integer CondForeColor = 0;
    bool IsCondBackColor = false;
    Integer CondBackColor = 0;
    String ExpressionBackColor;
    bool BackFillRectangle = false;
    bool CondBold = false;
    bool CondItalic = false;
    bool IsForeColor = false;
    Integer ForeColor = 0;
    bool IsBackColor = false;
    Integer BackColor = 0;
    bool Bold = false;
    bool Italic = false;
    String DisplayMask;
    bool DisplayPercent = false;
    bool IsOver100Color = false;
    Integer Over100Color = 0;
    String BusinessObjectCLSID;
};

// The computed column as its grid and the column definitions see it.
class IQxColExtender : public IInterface {
public:
    QX_INTERFACE_ID("{5C883AB4-AD47-4665-A85E-759537D014DA}")
    virtual String GetProperDBMeaning() const = 0;
    virtual TQxEvalDisplayResult GetDisplayValue(TDataSet* ADataset) = 0;
    virtual TQxEvalDisplayResult Evaluate(const String& AExpression, Integer ASubKey, TDataSet* ADataset) = 0;
    virtual void Draw(const TRect& ARect, TGridDrawState AState) = 0;
    virtual String GetDisplayValueAsString(TDataSet* ADataset) = 0;
    virtual void ClearCache() = 0;
    virtual void ClearCacheOnCurrentRow() = 0;
    virtual TQxUserDefColType GetColumnType() const = 0;
    virtual void SetColumnType(TQxUserDefColType AValue) = 0;
    virtual TQxUserDefColDisplayType GetDisplayType() const = 0;
    virtual void SetDisplayType(TQxUserDefColDisplayType AValue) = 0;
    virtual String GetFieldName() const = 0;
    virtual void SetFieldName(const String& AValue) = 0;
    virtual String GetExpression() const = 0;
    virtual void SetExpression(const String& AValue) = 0;
    virtual String GetDisplayLinkedField() const = 0;
    virtual void SetDisplayLinkedField(const String& AValue) = 0;
    virtual bool GetActive() const = 0;
    virtual void SetActive(bool AValue) = 0;
    virtual String GetDisplayMask() const = 0;
    virtual void SetDisplayMask(const String& AValue) = 0;
    virtual String GetColumnID() const = 0;
    virtual void SetColumnID(const String& AValue) = 0;
    virtual bool GetIsSystem() const = 0;
    virtual void SetIsSystem(bool AValue) = 0;
    virtual bool GetIsDesign() const = 0;
    virtual void SetIsDesign(bool AValue) = 0;
    virtual bool GetConditionalFormat() const = 0;
    virtual void SetConditionalFormat(bool AValue) = 0;
    virtual String GetCondition() const = 0;
    virtual void SetCondition(const String& AValue) = 0;
    virtual bool GetIsCondForeColor() const = 0;
    virtual void SetIsCondForeColor(bool AValue) = 0;
    virtual Integer GetCondForeColor() const = 0;
    virtual void SetCondForeColor(Integer AValue) = 0;
    virtual bool GetIsCondBackColor() const = 0;
    virtual void SetIsCondBackColor(bool AValue) = 0;
    virtual Integer GetCondBackColor() const = 0;
    virtual void SetCondBackColor(Integer AValue) = 0;
    virtual String GetExpressionBackColor() const = 0;
    virtual void SetExpressionBackColor(const String& AValue) = 0;
    virtual bool GetBackFillRectangle() const = 0;
    virtual void SetBackFillRectangle(bool AValue) = 0;
    virtual bool GetCondBold() const = 0;
    virtual void SetCondBold(bool AValue) = 0;
    virtual bool GetCondItalic() const = 0;
    virtual void SetCondItalic(bool AValue) = 0;
    virtual bool GetIsForeColor() const = 0;
    virtual void SetIsForeColor(bool AValue) = 0;
    virtual Integer GetForeColor() const = 0;
    virtual void SetForeColor(Integer AValue) = 0;
    virtual bool GetIsBackColor() const = 0;
    virtual void SetIsBackColor(bool AValue) = 0;
    virtual Integer GetBackColor() const = 0;
    virtual void SetBackColor(Integer AValue) = 0;
    virtual bool GetBold() const = 0;
    virtual void SetBold(bool AValue) = 0;
    virtual bool GetItalic() const = 0;
    virtual void SetItalic(bool AValue) = 0;
    virtual bool GetDisplayPercent() const = 0;
    virtual void SetDisplayPercent(bool AValue) = 0;
    virtual bool GetIsOver100Color() const = 0;
    virtual void SetIsOver100Color(bool AValue) = 0;
    virtual Integer GetOver100Color() const = 0;
    virtual void SetOver100Color(Integer AValue) = 0;
    virtual TPersistent* GetInstance() = 0;
    virtual String GetBusinessObjectCLSID() const = 0;
    virtual void SetBusinessObjectCLSID(const String& AValue) = 0;
};

// The column an extender serves.
class IQxColExtenderExt : public IInterface {
public:
    QX_INTERFACE_ID("{8544715E-9B6E-415D-8AAC-BFE7D2939580}")
    virtual IQxColumnToColExtenderConnector* GetColumn() = 0;
    virtual void SetColumn(IQxColumnToColExtenderConnector* AValue) = 0;
};

class TQxColExtender : public TPersistent, public IQxColExtenderExt, public IQxColExtender {
    QX_CLASS(TQxColExtender, TPersistent)
    QX_PUBLISHED
public:
    explicit TQxColExtender(IQxColumnToColExtenderConnector* AColumn);
    ~TQxColExtender() override;
    // Not counted: the column frees its extender.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IQxColumnToColExtenderConnector* Column() const { return fColumn; }
    IQxColumnToColExtenderConnector* GetColumn() override { return fColumn; }
    void SetColumn(IQxColumnToColExtenderConnector* AValue) override { fColumn = AValue; }
    // Copies the settings of another extender; the column and the caches stay.
    void Assign(TPersistent* Source) override;
    TQxColExtender* GetInstance() override { return this; }

    TQxColExtenderSettings& Settings() { return fSettings; }
    const TQxColExtenderSettings& Settings() const { return fSettings; }
    bool Active() const { return fSettings.Active; }
    // Activating unbinds the column from its field and marks the extender designed.
    void SetActive(bool Value) override;
    bool GetActive() const override { return fSettings.Active; }
    // Painted although not active (system columns); changed only while not active.
    bool ActiveOnSystem() const { return fActiveOnSystem; }
    void SetActiveOnSystem(bool Value) {
        if (!fSettings.Active) fActiveOnSystem = Value;
    }
    bool IsSystem() const { return fSettings.IsSystem; }
    const String& ColumnID() const { return fSettings.ColumnID; }
    const String& FieldName() const { return fSettings.FieldName; }
    const String& DisplayMask() const { return fSettings.DisplayMask; }
    void SetDisplayMask(const String& Value) override { fSettings.DisplayMask = Value; }
    String GetDisplayMask() const override { return fSettings.DisplayMask; }
    const String& Expression() const { return fSettings.Expression; }
    // A new expression loads the code list again on next use.
    void SetExpression(const String& Value) override;
    String GetExpression() const override { return fSettings.Expression; }
    // The name the column's value is addressed by: the field name (linked) or the expression (counted and
    // expression columns), with "." and the linked field for a roll display.
    String GetProperDBMeaning() const override;

    // The settings one by one, as forms and property access by name reach them (Active and Expression have
    // their own setters above).
#define QX_COLEXT_ARG(Type) std::conditional_t<std::is_same_v<Type, String>, const String&, Type>
#define QX_COLEXT_SETTING(Type, Name)                                                                        \
    Type Get##Name() const override { return fSettings.Name; }                                              \
    void Set##Name(QX_COLEXT_ARG(Type) Value) override { fSettings.Name = Value; }
    QX_COLEXT_SETTING(bool, IsSystem)
    QX_COLEXT_SETTING(bool, IsDesign)
    QX_COLEXT_SETTING(String, ColumnID)
    QX_COLEXT_SETTING(TQxUserDefColType, ColumnType)
    QX_COLEXT_SETTING(TQxUserDefColDisplayType, DisplayType)
    QX_COLEXT_SETTING(String, FieldName)
    QX_COLEXT_SETTING(String, DisplayLinkedField)
    QX_COLEXT_SETTING(bool, ConditionalFormat)
    QX_COLEXT_SETTING(String, Condition)
    QX_COLEXT_SETTING(bool, IsCondForeColor)
    QX_COLEXT_SETTING(Integer, CondForeColor)
    QX_COLEXT_SETTING(bool, IsCondBackColor)
    QX_COLEXT_SETTING(Integer, CondBackColor)
    QX_COLEXT_SETTING(String, ExpressionBackColor)
    QX_COLEXT_SETTING(bool, BackFillRectangle)
    QX_COLEXT_SETTING(bool, CondBold)
    QX_COLEXT_SETTING(bool, CondItalic)
    QX_COLEXT_SETTING(bool, IsForeColor)
    QX_COLEXT_SETTING(Integer, ForeColor)
    QX_COLEXT_SETTING(bool, IsBackColor)
    QX_COLEXT_SETTING(Integer, BackColor)
    QX_COLEXT_SETTING(bool, Bold)
    QX_COLEXT_SETTING(bool, Italic)
    QX_COLEXT_SETTING(bool, DisplayPercent)
    QX_COLEXT_SETTING(bool, IsOver100Color)
    QX_COLEXT_SETTING(Integer, Over100Color)
    QX_COLEXT_SETTING(String, BusinessObjectCLSID)
#undef QX_COLEXT_SETTING
#undef QX_COLEXT_ARG

    // The cell's value for ADataset's current row (nil: the grid's dataset).
    TQxEvalDisplayResult GetDisplayValue(TDataSet* ADataset) override;
    String GetDisplayValueAsString(TDataSet* ADataset) override { return GetDisplayValue(ADataset).Data; }
    // An expression over the row; ASubKey 0 display value, 1 condition, 2 back colour (the cache's sub-keys).
    TQxEvalDisplayResult Evaluate(const String& AExpression, Integer ASubKey, TDataSet* ADataset) override;
    bool EvalCondition();
    Integer EvalExpressionBackColor();
    // Paints the cell after the grid's own drawing.
    void Draw(const TRect& ARect, TGridDrawState AState) override;
    void ClearCache() override;
    // Marks the current business object's results stale, or clears everything without one.
    void ClearCacheOnCurrentRow() override;
    TQxQREvResultCache* Cache() const { return fCache.get(); }
    // A counted column's text for the code AData of a code list starting at AFirstCode.
    static String CountedText(const String& AData, TStrings* AList, Integer AFirstCode);

private:
    struct TRowSource;
    bool FindRowSource(TDataSet* ADataset, TRowSource& ASource);
    void ApplyCodeList(String& AData);
    void LoadCodeList();
    template <class T> T* GridEvaluator();
    TDataSet* GridDataSet();
    void DrawText(const TRect& ARect, const String& AText);
    void DrawCheck(const TRect& ARect, bool AChecked, bool AAvailable);
    void DrawPercent(const TRect& ARect, double AFraction, const String& AText);
    void DrawDifference(const TRect& ARect, const String& AText);
    bool Highlighted();
    bool OwnColours();
    bool RowMarked();

    IQxColumnToColExtenderConnector* fColumn;
    TQxColExtenderSettings fSettings;
    bool fActiveOnSystem = false;
    std::unique_ptr<TStringList> fHiddenList;
    Integer fHiddenState = 0;
    Integer fHiddenStartValue = 1;
    std::unique_ptr<TQxQREvResultCache> fCache;
    TGridDrawState fGridDrawState{};
};

enum TQREvResultCacheFoundState : uint8_t { cfsNotFound, cfsValid, cfsNotValid };

// Expression results per business object (OID), its version and a sub-key, in a fixed ring of slots with
// hashed bucket chains; the oldest entry makes room for a new one.
class TQxQREvResultCache : public TObject {
    QX_CLASS(TQxQREvResultCache, TObject)
public:
    // The object conversions for scripts, as TObjectHelper gives them for this object.
    NativeInt ToScriptingInstance() const { return TObjectHelper::ToScriptingInstance(this); }
    NativeInt QxToNativeInt() const { return TObjectHelper::QxToNativeInt(this); }
    void* ToPointer() { return TObjectHelper::ToPointer(this); }
    Variant ToARCScriptingInstance() { return TObjectHelper::ToARCScriptingInstance(this); }
    Variant ToARCScriptingInstance(const TARCFreeProc& AARCFreeProc) {
        return TObjectHelper::ToARCScriptingInstance(this, AARCFreeProc);
    }
    struct TQREvResultCacheItem {
        TQREvResultCacheItem* Next = nullptr;
        String Key;
        Integer SubKey = 0;
        Integer ObjVersion = 0;
        TQxEvalDisplayResult Value_R;
        TQxEvaluationConditionResult Value_C = QxECRFalse;
        bool IsValid = false;
    };
    explicit TQxQREvResultCache(Integer ASize);
    ~TQxQREvResultCache() override;
    void AddResult(const String& Key, Integer ObjVersion, Integer SubKey, const TQxEvalDisplayResult& Value);
    void AddCondition(const String& Key, Integer ObjVersion, TQxEvaluationConditionResult Value);
    // Raise "Hodnota v cachi nenájdená" without an entry.
    void ChangeValueResult(const String& Key, Integer ObjVersion, Integer SubKey, const TQxEvalDisplayResult& Value);
    void ChangeValueCondition(const String& Key, Integer ObjVersion, TQxEvaluationConditionResult Value);
    TQxEvalDisplayResult ValueResultOf(const String& Key, Integer ObjVersion, Integer SubKey,
                                       TQREvResultCacheFoundState& AFound);
    TQxEvaluationConditionResult ValueConditionOf(const String& Key, Integer ObjVersion,
                                                  TQREvResultCacheFoundState& AFound);
    bool GetIsValid(const String& Key, Integer ObjVersion, Integer SubKey);
    void SetIsValid(const String& Key, Integer ObjVersion, Integer SubKey, bool AValue);
    void Clear();
    Integer Size() const { return fSize; }
    static Integer Hash(const String& Key, Integer SubKey);

private:
    TQREvResultCacheItem* Find(const String& Key, Integer ObjVersion, Integer SubKey);
    TQREvResultCacheItem* NextSlot(const String& Key, Integer ObjVersion, Integer SubKey);
    void Reset(TQREvResultCacheItem* AItem);
    std::vector<TQREvResultCacheItem*> fItems;
    std::vector<TQREvResultCacheItem*> fBuckets;
    Integer fSize;
    Integer fNewest = -1;
    bool fIsClear = true;
};
