// The evaluator's surroundings as a host sets them up: a top application context with the report channel
// registry and the function library, an object space whose context is the top one, one registered channel,
// the client settings read from a TALMYR.CFG in a temporary folder, and functions that raise.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "business/BusinessStubs.h"
#include "business/iBusinessObjects.h"
#include "expressions/QRExprFunctions.h"
#include "expressions/qrexpr.h"
#include "expressions/uQRReportLibrary.h"
#include "frame/FrameFixture.h"
#include "frame/uTalmyrClientACe.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/FormatSettings.h"
#include "system/uError.h"

class ContextSpace : public StubObjectSpace {
    QX_CLASS(ContextSpace, StubObjectSpace)
public:
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

// A host function whose value comes from a callback over the argument values.
class TestFunction : public TQREvElementFunction {
    QX_CLASS(TestFunction, TQREvElementFunction)
public:
    std::function<TQREvResult(const std::vector<TQREvResult>&)> Body;
    TQREvResult Calculate() override {
        std::vector<TQREvResult> args;
        for (TQREvResultClass* a : ArgList->ToArray()) args.push_back(a->EvResult);
        return Body(args);
    }
};

// Sums its first argument over the rows evaluated in aggregate mode.
class SumFunction : public TQREvElementFunction {
    QX_CLASS(SumFunction, TQREvElementFunction)
public:
    SumFunction() { SetIsAggreg(true); }
    void Accumulate() override {
        if (ArgList->GetCount() > 0 && ArgList->GetItem(0)->EvResult.Kind == resInt)
            Total += ArgList->GetItem(0)->EvResult.intResult;
    }
    void Reset() override { Total = 0; }
    TQREvResult Calculate() override { return TQREvResult::Int(Total); }
    Int64 Total = 0;
};

class EvalTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        static std::once_flag once;
        std::call_once(once, [] {
            InitializeuParams();
            InitializeuParamsStream();
        });
        fSavedSettings = FormatSettings;
        FormatSettings.DecimalSeparator = u'.';
        CreateTopAppContext();
        RegisterReportServices(GetTopAppContext());
        Library = dynamic_cast<TQxReportFunctionLibrary*>(
            AppContextGet<IQxReportFunctionLibrary>(GetTopAppContext()).get());
        ASSERT_NE(Library, nullptr);
        Library->RegisterFunction(u"ARGS", [] {
            auto f = std::make_unique<TestFunction>();
            // the count of the arguments and their texts joined by "|"
            f->Body = [](const std::vector<TQREvResult>& a) {
                String text = IntToStr(static_cast<Int64>(a.size()));
                for (const TQREvResult& r : a)
                    text += u"|" + (r.Kind == resInt ? IntToStr(r.intResult) : r.Kind == resError ? u"E:" + r.strResult : r.strResult);
                return TQREvResult::Str(text);
            };
            return f;
        });
        Library->RegisterFunction(u"PROTECTED", [] {
            auto f = std::make_unique<TestFunction>();
            f->Body = [](const std::vector<TQREvResult>&) -> TQREvResult {
                throw EDataProtection_CannotRead(u"Nemáte prístup k údaju");
            };
            return f;
        });
        Library->RegisterFunction(u"RAISEQX", [] {
            auto f = std::make_unique<TestFunction>();
            f->Body = [](const std::vector<TQREvResult>& a) -> TQREvResult {
                throw QxError(a.empty() ? 0 : static_cast<Integer>(a[0].intResult), u"Chyba servera", esFatal);
            };
            return f;
        });
        Library->RegisterFunction(u"SUMX", [] { return std::make_unique<SumFunction>(); });
        Space = MakeIntf<IQxObjectSpace, ContextSpace>();
        Channel = AppContextGet<IQxReportChannels>(GetTopAppContext())->CreateChannel(Space);
        Ev.SetReportChannel(Channel);
    }
    void TearDown() override {
        DisposeTopAppContext();
        FormatSettings = fSavedSettings;
        FrameTest::TearDown();
    }
    // The client settings with QRFuncIfErrorAsFalse as given, on the top context.
    void UseClientSettings(bool AIfErrorAsFalse) {
        const String file = Write("TALMYR.CFG", std::string("[Client]\nQRFuncIfErrorAsFalse=") +
                                                    (AIfErrorAsFalse ? "1" : "0") + "\n");
        IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(GetTopAppContext());
        internals->RegisterExtension(IQxTalmyrClientACe::IID,
                                     IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxTalmyrClientACE)));
        Supports<IQxCfgSectionACe>(AppContextGet<IQxTalmyrClientACe>(GetTopAppContext()))->Reload(file);
    }

    TQxReportFunctionLibrary* Library = nullptr;
    IPtr<IQxObjectSpace> Space;
    String Channel;
    TQREvaluator Ev;

private:
    TFormatSettings fSavedSettings;
};

inline std::string Utf8(const String& s) { return ToUtf8(s); }
