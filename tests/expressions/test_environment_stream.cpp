// Named expressions travel through a component stream with the component that owns them: the names as the
// list's lines, the expressions as the property "DATA".
#include <gtest/gtest.h>

#include <memory>

#include "expressions/QRExprFunctions.h"
#include "expressions/qrexpr.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Owns an environment and publishes it as a property, which is what takes the environment into the
// stream of its component.
class ReportHolder : public TComponent {
    QX_CLASS(ReportHolder, TComponent)
    QX_PUBLISHED
public:
    explicit ReportHolder(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    // Only this getter is published, so reading has to fill the environment that the constructor
    // made and cannot put another in its place.
    TQREvEnvironment* Functions() const { return fFunctions.get(); }

private:
    std::unique_ptr<TQREvEnvironment> fFunctions = std::make_unique<TQREvEnvironment>();
};

// Writes one expression more than it has lines, as a damaged stream would hold.
class WidenedEnvironment : public TQREvEnvironment {
    QX_CLASS(WidenedEnvironment, TQREvEnvironment)
public:
    // Off by default because the reading side creates its own instance and must read by the
    // ordinary rules. Only the source of the test turns it on.
    bool Widen = false;
    void DefineProperties(TFiler* AFiler) override {
        if (!Widen) return TQREvEnvironment::DefineProperties(AFiler);
        // Goes past the direct base to the string list: the lines are still written, but "DATA" is
        // defined only once, by the call below.
        TStringList::DefineProperties(AFiler);
        AFiler->DefineProperty(
            u"DATA", [](TReader&) {},
            [this](TWriter& w) {
                w.WriteListBegin();
                // Function is used without a null check, so with Widen on each line needs its
                // function.
                for (Integer i = 0; i < Count(); ++i) w.WriteString(Function(Strings(i))->Expression());
                // For the one line "Net" the list now holds two expressions, "100 * 2" and this
                // one.
                w.WriteString(u"1 + 1");
                w.WriteListEnd();
            },
            true);
    }
};

class WidenedHolder : public TComponent {
    QX_CLASS(WidenedHolder, TComponent)
    QX_PUBLISHED
public:
    explicit WidenedHolder(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    WidenedEnvironment* Functions() const { return fFunctions.get(); }

private:
    std::unique_ptr<WidenedEnvironment> fFunctions = std::make_unique<WidenedEnvironment>();
};

} // namespace

const TPublishedInfo* ReportHolder::QxPublishedInfo() {
    return QxPublish<ReportHolder>([](TPublisher<ReportHolder>& p) { p.Property(u"Functions", &ReportHolder::Functions); });
}

const TPublishedInfo* WidenedHolder::QxPublishedInfo() {
    return QxPublish<WidenedHolder>([](TPublisher<WidenedHolder>& p) { p.Property(u"Functions", &WidenedHolder::Functions); });
}

namespace {

TEST(EnvironmentStream, NamesAndExpressionsTravelTogether) {
    // The reader finds the class by the name in the stream, so it has to be registered before
    // reading.
    RegisterClass<ReportHolder>();
    ReportHolder source;
    source.SetName(u"Report");
    source.Functions()->AddFunction(u"Net", u"100 * 2");
    source.Functions()->AddFunction(u"Gross", u"[Net] + 'it''s'");
    source.Functions()->Add(u"NOFUNCTION"); // a line without its function travels as an empty expression
    TMemoryStream stream;
    WriteComponentToStream(&stream, &source);
    // Writing leaves the position at the end, where there would be nothing to read.
    stream.SetPosition(0);
    // Becomes the owner of the component that is read and frees it at the end of the test.
    TComponent owner;
    auto* read = dynamic_cast<ReportHolder*>(ReadComponentFromStream(&stream, nullptr, &owner));
    ASSERT_NE(read, nullptr);
    TQREvEnvironment* env = read->Functions();
    ASSERT_EQ(env->Count(), 3);
    // Names are stored in upper case, while the lookups below find them in mixed case.
    EXPECT_EQ(env->Strings(0), u"NET");
    ASSERT_NE(env->Function(u"Gross"), nullptr);
    EXPECT_EQ(env->Function(u"Gross")->Expression(), u"[Net] + 'it''s'");
    ASSERT_NE(env->Function(u"NoFunction"), nullptr);
    EXPECT_EQ(env->Function(u"NoFunction")->Expression(), u"");
    // The functions are prepared before a value is asked for, and released again before the list
    // is cleared.
    env->Prepare();
    TQREvResult r = env->Value(u"Gross");
    ASSERT_EQ(r.Kind, resString);
    // Net gives 100 * 2 = 200, and the text joined to it keeps its doubled quote.
    EXPECT_EQ(r.strResult, u"200it''s");
    env->Unprepare();
    env->Clear();
    EXPECT_EQ(env->Count(), 0);
}

TEST(EnvironmentStream, AnExpressionWithoutItsLineIsADamagedStream) {
    RegisterClass<WidenedHolder>();
    WidenedHolder source;
    source.SetName(u"Report");
    source.Functions()->AddFunction(u"Net", u"100 * 2");
    // Set only after the function was added and just before writing, so nothing but the stream is
    // damaged.
    source.Functions()->Widen = true;
    TMemoryStream stream;
    WriteComponentToStream(&stream, &source);
    stream.SetPosition(0);
    TComponent owner;
    // refused, not read with the expression silently left out
    EXPECT_THROW(ReadComponentFromStream(&stream, nullptr, &owner), EStringListError);
}

} // namespace
