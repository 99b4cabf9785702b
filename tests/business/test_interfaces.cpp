/*
 * Checks the validation records, which form a tree of fields, collections and objects, and the
 * moniker list seen through its own and its generic interface. The tree is built from the inside
 * out, each outer record taking an array of finished inner ones.
 */
#include <gtest/gtest.h>

#include "business/uListOfMonikers.h"
#include "runtime/iQRLGuids.h"

namespace {
const TGUID kInterfacesFirm = QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");
}

TEST(BusinessInterfaces, ValidationRecords) {
    TValidationRec empty;
    // The object kind is also the default, so the kind alone does not tell a filled object record
    // from an untouched one.
    EXPECT_EQ(empty.fKind, vkObjectField);
    EXPECT_TRUE(empty.fField.empty());
    EXPECT_EQ(empty.fItems.GetCount(), 0);

    auto field = TValidationRec::NewField(12, u"Firm", u"Chýba firma", u"Firma", kInterfacesFirm);
    EXPECT_EQ(field.fKind, vkField);
    EXPECT_EQ(field.fInfo.fFieldCode, 12);
    EXPECT_EQ(field.fInfo.fDescription, u"Chýba firma");
    EXPECT_EQ(field.fInfo.fDisplayLabel, u"Firma");
    EXPECT_EQ(field.fInfo.fCLSID, QRLGuid::Pack(kInterfacesFirm));
    EXPECT_EQ(field.fInfo.fCLSID.size(), 26u);
    // A null class is kept as an empty text, not as 26 packed characters.
    EXPECT_TRUE(TValidationRec::NewField(1, u"X", u"", u"", TGUID()).fInfo.fCLSID.empty());

    auto rows = TValidationRec::NewCollectionField(u"Rows", Core::Types::TVec<TValidationRec>::FromArray({field}));
    EXPECT_EQ(rows.fKind, vkCollectionField);
    ASSERT_EQ(rows.fItems.GetCount(), 1);
    EXPECT_EQ(rows.fItems.GetItem(0).fField, u"Firm");
    EXPECT_EQ(rows.fInfo.fFieldCode, 0);
    auto obj = TValidationRec::NewObjectField(u"Header", Core::Types::TVec<TValidationRec>::FromArray({rows}));
    EXPECT_EQ(obj.fKind, vkObjectField);
    EXPECT_EQ(obj.fItems.GetItem(0).fItems.GetItem(0).fInfo.fDisplayLabel, u"Firma");
}

TEST(BusinessInterfaces, ListOfMonikers) {
    auto list = TQxListOfMonikers::New();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 0);
    IPtr<IQxList<IPtr<IQxBusinessMoniker>>> asList = Supports<IQxList<IPtr<IQxBusinessMoniker>>>(list);
    EXPECT_TRUE(asList);
    list->Add(nullptr);
    // An entry added through one interface is counted through the other, and a null moniker counts
    // as an entry too.
    EXPECT_EQ(asList->GetCount(), 1);
    EXPECT_EQ(GUIDToString(IQxListOfMonikers::IID), u"{192FE827-0F19-4608-8D9F-DB3D9043F26F}");
}
