/*
 * Checks how QxError and QxHiddenError are built directly, from a format with arguments, and from
 * another exception. The conversion tests follow the code, severity, message and original message
 * from the source into the new error, with separate expectations for a QxError, a plain Exception
 * and an EOleError. The last test makes sure that a cloned error is thrown as its own class.
 */
#include <gtest/gtest.h>

#include "platform/rtl/ComObj.h"
#include "system/uError.h"

TEST(QxError, CreateSetsFieldsAndFatalCodes) {
    // IsFatal follows the error code and not the severity: code 12 is fatal though informational,
    // while code 11 with esFatal is not.
    struct Case {
        Integer code;
        TQxErrorSeverity severity;
        bool fatal;
    } cases[] = {{12, esInformational, true}, {21, esSerious, true}, {11, esFatal, false}, {0, esFatal, false}};
    for (const Case& c : cases) {
        QxError e(c.code, u"msg", c.severity);
        EXPECT_EQ(e.IsFatal(), c.fatal) << c.code;
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.HelpContext(), c.code);
        EXPECT_EQ(e.Severity(), c.severity);
        EXPECT_EQ(e.Message(), u"msg");
        EXPECT_FALSE(e.Known());
        EXPECT_TRUE(e.ExtendedText().empty());
        EXPECT_TRUE(e.OriginalMessage().empty());
    }
    QxError e(1, u"m", esSerious);
    // Changing the code later also moves the help context, and IsFatal is answered from the new
    // code.
    e.SetErrorCode(21);
    EXPECT_EQ(e.HelpContext(), 21);
    EXPECT_TRUE(e.IsFatal());
}

TEST(QxError, CreateFmtKeepsTextWhenFormatDoesNotFit) {
    QxError ok(5, u"Riadok %d: %s", esSerious, {7, u"chyba"});
    EXPECT_EQ(ok.Message(), u"Riadok 7: chyba");
    // With too few arguments, or one of the wrong type as below, the constructor does not throw:
    // the unformatted text becomes the message, so the error being reported is not lost.
    QxError missing(5, u"%s %s", esSerious, {u"one"});
    EXPECT_EQ(missing.Message(), u"%s %s");
    QxError bad(5, u"Riadok %d", esSerious, {u"text"});
    EXPECT_EQ(bad.Message(), u"Riadok %d");
}

TEST(QxError, ConvertKeepsWhatTheSourceKnew) {
    QxError src(1750, u"Trieda nie je registrovaná", esSerious);
    src.SetKnown(true);
    src.SetExtendedText(u"X");
    const QxError conv(src);
    EXPECT_EQ(conv.ErrorCode(), 1750);
    EXPECT_EQ(conv.Message(), src.Message());
    EXPECT_EQ(conv.Severity(), esSerious);
    EXPECT_TRUE(conv.Known());
    EXPECT_EQ(conv.ExtendedText(), u"X");
    EXPECT_EQ(conv.OriginalMessage(), u""); // the source was made directly

    const QxError twice(conv);
    EXPECT_EQ(twice.ClassName(), u"QxError");

    // A source of another class gives its message as the original one, while the new text becomes
    // the message.
    QxError wrapped(EConvertError(u"zlé číslo"), 77, u"obal", esInformational);
    EXPECT_EQ(wrapped.OriginalMessage(), u"zlé číslo");
    const QxError again(wrapped, 78, u"znova", esFatal);
    EXPECT_EQ(again.OriginalMessage(), u"zlé číslo"); // a QxError source hands on its original message
}

// A plain exception gets code 0, esFatal and a message that names its class; its own text is kept
// as the original message.
TEST(QxError, ConvertForeignAndOleErrors) {
    const QxError plain{Exception(u"disk full")};
    EXPECT_EQ(plain.ErrorCode(), 0);
    EXPECT_EQ(plain.Severity(), esFatal);
    EXPECT_EQ(plain.OriginalMessage(), u"disk full");
    EXPECT_EQ(plain.Message(), u"Nastala chyba (Exception): disk full");
    EXPECT_FALSE(plain.Known());

    EOleError ole(u"COM zlyhal");
    // With no help context set, the OLE error gets code 10 and a prefix before its text. Once the
    // help context is 4711, that number becomes the code and the prefix is dropped.
    const QxError noCode(ole);
    EXPECT_EQ(noCode.ErrorCode(), 10);
    EXPECT_EQ(noCode.Message(), u"Chyba OLE COM zlyhal");
    ole.HelpContext = 4711;
    const QxError withCode(ole);
    EXPECT_EQ(withCode.ErrorCode(), 4711);
    EXPECT_EQ(withCode.Message(), u"COM zlyhal");
    EXPECT_EQ(withCode.Severity(), esFatal);
}

TEST(QxError, HiddenErrorIsItsOwnClassAndRaisesAsItself) {
    const QxHiddenError h(1107, u"skryté", esInformational);
    EXPECT_EQ(h.ClassName(), u"QxHiddenError");
    EXPECT_TRUE(h.Is<QxError>());
    // The copy is held through the base class, so Clone and Raise have to keep the real class for
    // the handler below to catch it.
    std::unique_ptr<Exception> copy(h.Clone());
    try {
        copy->Raise();
        FAIL();
    } catch (const QxHiddenError& e) {
        EXPECT_EQ(e.ErrorCode(), 1107);
    }
    const QxHiddenError conv{Exception(u"x")};
    EXPECT_EQ(conv.ClassName(), u"QxHiddenError");
    EXPECT_EQ(conv.ErrorCode(), 0);
}
