// The registry of non-native (foreign-language) clients: one entry per client thread, with its language.
#pragma once

#include "system/iAppContext.h"

class TStringList;

class TQxNonNativeClientInfo : public TObject {
    QX_CLASS(TQxNonNativeClientInfo, TObject)
public:
    bool IsNonNative() const { return fIsNonNative; }
    void SetIsNonNative(bool AValue) { fIsNonNative = AValue; }
    const String& ClientLanguage() const { return fClientLanguage; }
    void SetClientLanguage(const String& AValue) { fClientLanguage = AValue; }

private:
    bool fIsNonNative = false;
    String fClientLanguage;
};

class CFxNonNativeClient {
public:
    CFxNonNativeClient() = delete;

    // The calling thread's client language when the framework asks for it and one is registered, else
    // the user language.
    static String ClientLanguage();
    static bool IsNonNativeClient();
    // Registers the calling thread with ALanguage unless it is the user language or already registered.
    static void SetClientLanguage(const String& ALanguage);
    // The registry (client id -> TQxNonNativeClientInfo), made on first use.
    static TStringList* List();
    // Makes sure the repository holds the branch of the user's language (non-native clients only).
    static void TestInstrumentedStorage(const IPtr<IQxApplicationContext>& AAppContext);
    static void DeleteClient();

    // The lock id of the instrumentation.
    static constexpr TGUID InstrumentationLockID = QxGuid("{B6957437-B309-4643-A9D2-C9D1383BEE13}");
};

// The registry's lock and list (counted start-up).
void InitializeNonNativeClient();
void FinalizeNonNativeClient();
