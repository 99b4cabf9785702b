/*
 * Holds a project's extensions and passes each project call on to them in registration order.
 * RegisterExtension connects an extension to the application context before appending it, so this
 * object needs its own context first. The project calls go through ForEach, which walks a snapshot
 * of the list, while DisposeMembers takes the list away before it disposes the members. An empty
 * fExtensions therefore means "disposed": registration then raises, Count gives 0 and forwarded
 * calls do nothing.
 */
#include "frame/uProjectExtensions.h"

#include <exception>

#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"

const char16_t* const SCannotRegisterNilExtension = u"Cannot register nil extension!";

// The list is created only here and is not made again after disposal, so a disposed object cannot
// be put back to use.
TQxProjectExtensions::TQxProjectExtensions()
    : fExtensions(CFxCollectionsFactory<IPtr<IQxProjectExtension>>::NewList()) {}

// Defined here because releasing fExtensions needs the complete IQxList type, which the header
// only declares.
TQxProjectExtensions::~TQxProjectExtensions() = default;

IPtr<IQxApplicationContext> TQxProjectExtensions::GetAppContext() {
    if (!fAppContext) throw EProjectException(SProjectAppContextMissing);
    return fAppContext;
}

// The nil, context, list and interface checks come before the connection, so an extension refused
// by them is untouched. Duplicates are not looked for: registering the same extension again
// connects it again.
void TQxProjectExtensions::RegisterExtension(const IPtr<IQxProjectExtension>& AExtension) {
    if (!AExtension) throw ECannotRegisterNil(SCannotRegisterNilExtension);
    const IPtr<IQxApplicationContext> context = GetAppContext();
    // refused before the extension is connected: a refusal leaves it as it was
    if (!fExtensions) throw EProjectExtensions(u"The extension list has been disposed");
    IPtr<IQxAppContext2> connectable = Supports<IQxAppContext2>(AExtension);
    if (!connectable) throw EIntfCastError(u"Interface not supported");
    connectable->ConnectToAppContext(context);
    // Connecting runs the extension's own code, which may dispose this list. The second test keeps
    // Add from being called through an empty pointer.
    if (!fExtensions) throw EProjectExtensions(u"The extension list has been disposed");
    fExtensions->Add(AExtension);
}

// Not all or nothing: if the second of three entries is nil, the first stays registered, the
// exception goes to the caller and the third is not reached.
void TQxProjectExtensions::RegisterExtensions(const std::vector<IPtr<IQxProjectExtension>>& AExtensions) {
    for (const IPtr<IQxProjectExtension>& extension : AExtensions) RegisterExtension(extension);
}

Integer TQxProjectExtensions::Count() { return fExtensions ? fExtensions->GetCount() : 0; }

namespace {
// Gives the log a name for a member. One that is not a TObject yields a null cast and is logged
// under the interface name.
String MemberName(const IPtr<IQxProjectExtension>& AMember) {
    const auto* object = dynamic_cast<const TObject*>(AMember.get());
    return object ? object->ClassName() : String(u"IQxProjectExtension");
}
} // namespace

// Runs ACall for each member on the calling thread. Exceptions are not caught, so the first member
// that raises ends the round and the caller sees the exception.
template <class F> void TQxProjectExtensions::ForEach(F&& ACall) {
    if (!fExtensions) return;
    // the list stays while a member's hook lets go of it
    const IPtr<IQxProjectExtensions> self(this);
    // a snapshot: a member that registers further extensions does not change this round
    const std::vector<IPtr<IQxProjectExtension>> members = fExtensions->ToArray();
    for (const IPtr<IQxProjectExtension>& member : members) {
        // a member's hook disposed the list: the members it disposed hear no more calls from it
        if (!fExtensions) return;
        // The snapshot holds its own reference, so the member outlives its call even if the list
        // lets go of it meanwhile.
        ACall(*member);
    }
}

void TQxProjectExtensions::DisposeMembers() {
    if (!fExtensions) return;
    // Taking the list out before any Dispose runs makes re-entry harmless: a member that calls
    // Dispose on this object finds fExtensions empty and returns, and a ForEach round in progress
    // stops at its next member.
    const IPtr<IQxList<IPtr<IQxProjectExtension>>> list = std::move(fExtensions);
    fExtensions = nullptr;
    std::exception_ptr first;
    for (const IPtr<IQxProjectExtension>& member : list->ToArray()) {
        try {
            IPtr<IQxDisposable> disposable = Supports<IQxDisposable>(member);
            // Raised inside the try, so a member without IQxDisposable is logged and skipped like
            // one whose Dispose fails.
            if (!disposable) throw EIntfCastError(u"Interface not supported");
            disposable->Dispose();
        } catch (const Exception& e) {
            // every extension gets its turn: one that fails must not keep the next from letting go
            try {
                // Logging has its own try because an exception from it would leave the handler and
                // end the loop with members still undisposed.
                CFxLog::Log(GetSysLog(), llException,
                            Format(u"%s.Dispose: %s: %s", {MemberName(member), e.ClassName(), e.Message()}));
            } catch (...) {
            }
            // Only the first failure is kept. If B and C of A, B, C fail, all three get their
            // turn, both failures go to the log and B's is raised after the loop.
            if (!first) first = std::current_exception();
        } catch (...) {
            // Something thrown that is not an Exception has no class name or message to log, but
            // it still counts as the first failure.
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void TQxProjectExtensions::Dispose() { DisposeMembers(); }

// Does nothing after an earlier Dispose, as the list is already gone; otherwise the members are
// disposed here.
void TQxProjectExtensions::BeforeDestruction() {
    try {
        DisposeMembers();
    } catch (...) {
        // a release cannot report the failure; Dispose has reported it
    }
}

void TQxProjectExtensions::OnError(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) {
    ForEach([&](IQxProjectExtension& m) { m.OnError(AProject, E, AMessage); });
}

// The project is forwarded unchecked, as in the other calls that do not log; checking it is left
// to the members.
void TQxProjectExtensions::OnAbort(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.OnAbort(AProject); });
}

void TQxProjectExtensions::OnUnhandledException(const IPtr<IQxProject>& AProject, TObject* E, const String& AMessage) {
    ForEach([&](IQxProjectExtension& m) { m.OnUnhandledException(AProject, E, AMessage); });
}

void TQxProjectExtensions::RegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                               const IPtr<IQxApplicationContext>& ATopAppContext) {
    // Needed here because the project itself is used for logging, even when there are no members.
    if (!AProject) throw EProjectException(SProjectCannotBeNil);
    AProject->Log(llEnter, u"RegisterAplicationContextExtensions");
    ForEach([&](IQxProjectExtension& m) { m.RegisterAplicationContextExtensions(AProject, ATopAppContext); });
    // Reached only when no member raised, so an Enter entry without its Leave points to a round
    // that was cut short.
    AProject->Log(llLeave, String());
}

void TQxProjectExtensions::InitializeAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                                                 const IPtr<IQxApplicationContext>& ATopAppContext) {
    if (!AProject) throw EProjectException(SProjectCannotBeNil);
    AProject->Log(llEnter, u"InitializeAplicationContextExtensions");
    // Takes a fresh snapshot, so extensions added during an earlier
    // RegisterAplicationContextExtensions round are included.
    ForEach([&](IQxProjectExtension& m) { m.InitializeAplicationContextExtensions(AProject, ATopAppContext); });
    AProject->Log(llLeave, String());
}

void TQxProjectExtensions::DisconnectedFromServer(const IPtr<IQxProject>& AProject, bool ADisconnected) {
    ForEach([&](IQxProjectExtension& m) { m.DisconnectedFromServer(AProject, ADisconnected); });
}

void TQxProjectExtensions::InitializeLifeNotification() {
    ForEach([&](IQxProjectExtension& m) { m.InitializeLifeNotification(); });
}

void TQxProjectExtensions::FinalizeLifeNotification() {
    ForEach([&](IQxProjectExtension& m) { m.FinalizeLifeNotification(); });
}

void TQxProjectExtensions::RunPreparation(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.RunPreparation(AProject); });
}

void TQxProjectExtensions::AfterLogin(const IPtr<IQxProject>& AProject, bool AIsLogged) {
    ForEach([&](IQxProjectExtension& m) { m.AfterLogin(AProject, AIsLogged); });
}

void TQxProjectExtensions::CheckActiveCodePage(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.CheckActiveCodePage(AProject); });
}

void TQxProjectExtensions::CheckLCIDCodePage(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.CheckLCIDCodePage(AProject); });
}

void TQxProjectExtensions::CheckSingleVersion(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.CheckSingleVersion(AProject); });
}

void TQxProjectExtensions::UpdateConfiguration(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.UpdateConfiguration(AProject); });
}

void TQxProjectExtensions::SetNonInteractiveMode(const IPtr<IQxProject>& AProject,
                                                 const IPtr<IQxInteractiveACe>& AInteractiveACe) {
    ForEach([&](IQxProjectExtension& m) { m.SetNonInteractiveMode(AProject, AInteractiveACe); });
}

void TQxProjectExtensions::AboutConsoleApplication(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.AboutConsoleApplication(AProject); });
}

void TQxProjectExtensions::AboutFinishConsoleApplication(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.AboutFinishConsoleApplication(AProject); });
}

// Only forwards the call: the members stay registered and still need Dispose.
void TQxProjectExtensions::Stop(const IPtr<IQxProject>& AProject) {
    ForEach([&](IQxProjectExtension& m) { m.Stop(AProject); });
}
