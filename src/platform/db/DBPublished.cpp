// The published properties of the dataset base (component streams, property access by name, scripts).
#include "platform/db/DB.h"
#include "platform/rtl/TypInfo.h"

QX_TYPEINFO_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
QX_TYPEINFO_ENUM(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate)

const TPublishedInfo* TField::QxPublishedInfo() {
    // Default follows the rule of component streaming: it sets no value, it lets the writer leave
    // out a property that equals it. The value here has to be the one a new object starts with, or
    // a component read back without the property comes up with another one.
    return QxPublish<TField>([](TPublisher<TField>& p) {
        p.Property(u"Alignment", &TField::Alignment, &TField::SetAlignment).Default(taLeftJustify);
        p.Property(u"ConstraintErrorMessage", &TField::ConstraintErrorMessage,
                   &TField::SetConstraintErrorMessage);
        p.Property(u"DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression);
        // The label and the width name a method instead of a fixed default: IsDisplayLabelStored
        // and IsDisplayWidthStored are asked about the object at hand, since no single constant
        // could tell whether the value is worth writing.
        p.Property(u"DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
            .Stored(&TField::IsDisplayLabelStored);
        p.Property(u"DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth)
            .Stored(&TField::IsDisplayWidthStored);
        p.Property(u"EditMask", &TField::EditMask, &TField::SetEditMask);
        p.Property(u"FieldKind", &TField::FieldKind, &TField::SetFieldKind).Default(fkData);
        p.Property(u"FieldName", &TField::FieldName, &TField::SetFieldName);
        p.Property(u"KeyFields", &TField::KeyFields, &TField::SetKeyFields);
        p.Property(u"LookupCache", &TField::LookupCache, &TField::SetLookupCache).Default(false);
        p.Property(u"LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
        p.Property(u"LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
        p.Property(u"LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
        p.Property(u"ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
        p.Property(u"Required", &TField::Required, &TField::SetRequired).Default(false);
        p.Property(u"Visible", &TField::Visible, &TField::SetVisible).Default(true);
        // The events are plain data members, so the same member is given for reading and for
        // writing. Assigning one by name stores the handler and runs no setter.
        p.Property(u"OnChange", &TField::OnChange, &TField::OnChange);
        p.Property(u"OnGetText", &TField::OnGetText, &TField::OnGetText);
        p.Property(u"OnSetText", &TField::OnSetText, &TField::OnSetText);
        p.Property(u"OnValidate", &TField::OnValidate, &TField::OnValidate);
    });
}

const TPublishedInfo* TStringField::QxPublishedInfo() {
    return QxPublish<TStringField>([](TPublisher<TStringField>& p) {
        p.Property(u"FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar).Default(false);
        p.Property(u"Size", &TStringField::Size, &TStringField::SetSize).Default(20);
        // Transliterate is a data member too and is passed twice like an event, while its
        // neighbours go through setters.
        p.Property(u"Transliterate", &TStringField::Transliterate, &TStringField::Transliterate)
            .Default(true);
    });
}

const TPublishedInfo* TNumericField::QxPublishedInfo() {
    return QxPublish<TNumericField>([](TPublisher<TNumericField>& p) {
        // TField publishes Alignment with taLeftJustify as the default; numbers publish it again
        // with taRightJustify. A right-aligned number is then the case left out of a stream, and a
        // left-aligned one is written. With the inherited default it would be the other way round
        // and the setting would be lost on reading.
        p.Property(u"Alignment", &TNumericField::Alignment, &TNumericField::SetAlignment)
            .Default(taRightJustify);
        p.Property(u"DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
        p.Property(u"EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
    });
}

const TPublishedInfo* TIntegerField::QxPublishedInfo() {
    return QxPublish<TIntegerField>([](TPublisher<TIntegerField>& p) {
        // Both limits default to 0, so a limit set to 0 is not written and cannot be told in a
        // stream from one that was never set.
        p.Property(u"MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue).Default(0);
        p.Property(u"MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue).Default(0);
    });
}

const TPublishedInfo* TFloatField::QxPublishedInfo() {
    return QxPublish<TFloatField>([](TPublisher<TFloatField>& p) {
        p.Property(u"Currency", &TFloatField::Currency, &TFloatField::SetCurrency).Default(false);
        // The floating-point limits declare no default, unlike the integer ones above, as default
        // values belong to ordinal properties in the streaming rules.
        p.Property(u"MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue);
        p.Property(u"MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue);
        p.Property(u"Precision", &TFloatField::Precision, &TFloatField::SetPrecision).Default(15);
    });
}

const TPublishedInfo* TBCDField::QxPublishedInfo() {
    return QxPublish<TBCDField>([](TPublisher<TBCDField>& p) {
        // The precision default is 0 here but 15 for TFloatField. The two classes have separate
        // entries, so a change to one does not carry over to the other.
        p.Property(u"Currency", &TBCDField::Currency, &TBCDField::SetCurrency).Default(false);
        p.Property(u"Precision", &TBCDField::Precision, &TBCDField::SetPrecision).Default(0);
        p.Property(u"Size", &TBCDField::Size, &TBCDField::SetSize).Default(4);
    });
}

const TPublishedInfo* TBooleanField::QxPublishedInfo() {
    return QxPublish<TBooleanField>([](TPublisher<TBooleanField>& p) {
        p.Property(u"DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
    });
}

const TPublishedInfo* TDateTimeField::QxPublishedInfo() {
    return QxPublish<TDateTimeField>([](TPublisher<TDateTimeField>& p) {
        p.Property(u"DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
    });
}

const TPublishedInfo* TBytesField::QxPublishedInfo() {
    return QxPublish<TBytesField>([](TPublisher<TBytesField>& p) {
        // The default size differs by class: 16 here, 20 for TStringField, 4 for TBCDField and 0
        // for TBlobField. Each has to follow the starting size of its own class.
        p.Property(u"Size", &TBytesField::Size, &TBytesField::SetSize).Default(16);
    });
}

const TPublishedInfo* TBlobField::QxPublishedInfo() {
    return QxPublish<TBlobField>([](TPublisher<TBlobField>& p) {
        p.Property(u"Size", &TBlobField::Size, &TBlobField::SetSize).Default(0);
    });
}

const TPublishedInfo* TDataSet::QxPublishedInfo() {
    return QxPublish<TDataSet>([](TPublisher<TDataSet>& p) {
        // SetActive is the writer, so setting Active by name from a stream or a script takes the
        // same path as a call in code and is more than storing a flag.
        p.Property(u"Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
        p.Property(u"AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields).Default(true);
        p.Property(u"Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).Default(false);
        p.Property(u"ObjectView", &TDataSet::ObjectView, &TDataSet::SetObjectView).Default(false);
        p.Property(u"BeforeOpen", &TDataSet::BeforeOpen, &TDataSet::BeforeOpen);
        p.Property(u"AfterOpen", &TDataSet::AfterOpen, &TDataSet::AfterOpen);
        p.Property(u"BeforeClose", &TDataSet::BeforeClose, &TDataSet::BeforeClose);
        p.Property(u"AfterClose", &TDataSet::AfterClose, &TDataSet::AfterClose);
        p.Property(u"BeforeInsert", &TDataSet::BeforeInsert, &TDataSet::BeforeInsert);
        p.Property(u"AfterInsert", &TDataSet::AfterInsert, &TDataSet::AfterInsert);
        p.Property(u"BeforeEdit", &TDataSet::BeforeEdit, &TDataSet::BeforeEdit);
        p.Property(u"AfterEdit", &TDataSet::AfterEdit, &TDataSet::AfterEdit);
        p.Property(u"BeforePost", &TDataSet::BeforePost, &TDataSet::BeforePost);
        p.Property(u"AfterPost", &TDataSet::AfterPost, &TDataSet::AfterPost);
        p.Property(u"BeforeCancel", &TDataSet::BeforeCancel, &TDataSet::BeforeCancel);
        p.Property(u"AfterCancel", &TDataSet::AfterCancel, &TDataSet::AfterCancel);
        p.Property(u"BeforeDelete", &TDataSet::BeforeDelete, &TDataSet::BeforeDelete);
        p.Property(u"AfterDelete", &TDataSet::AfterDelete, &TDataSet::AfterDelete);
        p.Property(u"BeforeScroll", &TDataSet::BeforeScroll, &TDataSet::BeforeScroll);
        p.Property(u"AfterScroll", &TDataSet::AfterScroll, &TDataSet::AfterScroll);
        p.Property(u"BeforeRefresh", &TDataSet::BeforeRefresh, &TDataSet::BeforeRefresh);
        p.Property(u"AfterRefresh", &TDataSet::AfterRefresh, &TDataSet::AfterRefresh);
        p.Property(u"OnCalcFields", &TDataSet::OnCalcFields, &TDataSet::OnCalcFields);
        p.Property(u"OnDeleteError", &TDataSet::OnDeleteError, &TDataSet::OnDeleteError);
        p.Property(u"OnEditError", &TDataSet::OnEditError, &TDataSet::OnEditError);
        // OnFilterRecord is the one event of this list with a setter. A handler assigned by name
        // has to pass through SetOnFilterRecord too, so the member pointer used for the other
        // events would not do here.
        p.Property(u"OnFilterRecord", &TDataSet::OnFilterRecord, &TDataSet::SetOnFilterRecord);
        p.Property(u"OnNewRecord", &TDataSet::OnNewRecord, &TDataSet::OnNewRecord);
        p.Property(u"OnPostError", &TDataSet::OnPostError, &TDataSet::OnPostError);
    });
}

const TPublishedInfo* TDataSource::QxPublishedInfo() {
    return QxPublish<TDataSource>([](TPublisher<TDataSource>& p) {
        p.Property(u"AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true);
        // Setting the dataset by name runs SetDataSet, so the check for a circular link, the free
        // notification and the update of the data links hold for loaded and scripted sources as
        // well. Enabled works alike: SetEnabled ends in UpdateState, which tells the links.
        p.Property(u"DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
        p.Property(u"Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
        p.Property(u"OnDataChange", &TDataSource::OnDataChange, &TDataSource::OnDataChange);
        p.Property(u"OnStateChange", &TDataSource::OnStateChange, &TDataSource::OnStateChange);
        p.Property(u"OnUpdateData", &TDataSource::OnUpdateData, &TDataSource::OnUpdateData);
    });
}

// Makes the classes known by name, so that a component reader can create an object from the class
// name in a stream. It has to run before such a stream is read. TField, TNumericField and TDataSet
// have property lists above but are not registered here; the classes registered are the concrete
// field types and TDataSource. A new field class needs its own line here to be loadable.
void RegisterDBClasses() {
    RegisterClass<TStringField>();
    RegisterClass<TWideStringField>();
    RegisterClass<TGuidField>();
    RegisterClass<TIntegerField>();
    RegisterClass<TSmallintField>();
    RegisterClass<TWordField>();
    RegisterClass<TShortintField>();
    RegisterClass<TByteField>();
    RegisterClass<TLongWordField>();
    RegisterClass<TAutoIncField>();
    RegisterClass<TLargeintField>();
    RegisterClass<TFloatField>();
    RegisterClass<TCurrencyField>();
    RegisterClass<TSingleField>();
    RegisterClass<TExtendedField>();
    RegisterClass<TBCDField>();
    RegisterClass<TFMTBCDField>();
    RegisterClass<TBooleanField>();
    RegisterClass<TDateTimeField>();
    RegisterClass<TDateField>();
    RegisterClass<TTimeField>();
    RegisterClass<TBytesField>();
    RegisterClass<TVarBytesField>();
    RegisterClass<TVariantField>();
    RegisterClass<TBlobField>();
    RegisterClass<TMemoField>();
    RegisterClass<TWideMemoField>();
    RegisterClass<TGraphicField>();
    RegisterClass<TDataSource>();
}
