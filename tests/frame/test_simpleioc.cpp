// The IOC container: registration, creation by name in any letter case, its four errors, exchange and
// restore.
#include <gtest/gtest.h>

#include "frame/uSimpleIOC.h"
#include "system/uInterfacedObjects.h"

namespace {

class IProbe : public IInterface {
public:
    QX_INTERFACE_ID("{6A1C3D52-8E0B-4F37-9C15-2B7E4A90D3F1}")
    virtual Integer Tag() = 0;
};

class TProbe : public TInterfacedObject, public IProbe {
    QX_CLASS(TProbe, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IProbe)
public:
    explicit TProbe(Integer ATag) : fTag(ATag) {}
    Integer Tag() override { return fTag; }

private:
    Integer fTag;
};

TIOCFunc Factory(Integer ATag, Integer* ACalls = nullptr) {
    return [ATag, ACalls] {
        if (ACalls) ++*ACalls;
        return IPtr<IInterface>(static_cast<IProbe*>(new TProbe(ATag)));
    };
}

Integer TagOf(IQxSimpleIOC& AIOC, const String& AName) { return IOCNew<IProbe>(AIOC, AName)->Tag(); }

template <class E> String MessageOf(const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return String();
}

TEST(SimpleIOC, NamesAreFoundInAnyLetterCaseAndRegisteredOnce) {
    IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
    ioc->RegisterType(u"FrameController", Factory(1));
    EXPECT_EQ(MessageOf<ESimpleIOC_AlreadyRegistered>([&] { ioc->RegisterType(u"framecontroller", Factory(2)); }),
              u"Druhá registrácia triedy framecontroller!");
    EXPECT_EQ(TagOf(*ioc, u"FRAMECONTROLLER"), 1); // the first registration stays in force
    // names that sort around it are kept apart
    ioc->RegisterType(u"FinalSQL", Factory(3));
    ioc->RegisterType(u"{E90047BC-1560-4962-8850-955DDFD97353}", Factory(4));
    EXPECT_EQ(TagOf(*ioc, u"finalsql"), 3);
    EXPECT_EQ(TagOf(*ioc, u"{e90047bc-1560-4962-8850-955ddfd97353}"), 4);
    EXPECT_EQ(TagOf(*ioc, u"FrameController"), 1);
}

TEST(SimpleIOC, Errors) {
    IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
    EXPECT_EQ(MessageOf<ESimpleIOC_EmptyTypeName>([&] { ioc->RegisterType(u"", Factory(1)); }),
              u"Názov musí byť vyplnený!");
    EXPECT_EQ(MessageOf<ESimpleIOC_EmptyTypeName>([&] { ioc->Exchange(u"", nullptr); }), u"Názov musí byť vyplnený!");
    EXPECT_EQ(MessageOf<ESimpleIOC_NilProc>([&] { ioc->RegisterType(u"X", nullptr); }),
              u"Prečo pre typ X musí byť odovzdaná!");
    EXPECT_EQ(MessageOf<ESimpleIOC_HaveNotBeenRegistered>([&] { ioc->New(u"Nic"); }), u"Trieda Nic nebola registrovaná!");
    // New does not validate: an empty name is simply not registered (two blanks in the text)
    EXPECT_EQ(MessageOf<ESimpleIOC_HaveNotBeenRegistered>([&] { ioc->New(u""); }), u"Trieda  nebola registrovaná!");
    // all derive from ESimpleIOC
    EXPECT_THROW(ioc->New(u"Nic"), ESimpleIOC);
    // a failed registration leaves nothing behind
    EXPECT_THROW(ioc->New(u"X"), ESimpleIOC_HaveNotBeenRegistered);
}

TEST(SimpleIOC, ExchangeAndRestoreAll) {
    IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
    ioc->RegisterType(u"Dialog", Factory(1));
    ioc->Exchange(u"DIALOG", Factory(2));
    EXPECT_EQ(TagOf(*ioc, u"Dialog"), 2);
    ioc->Exchange(u"Dialog", Factory(3)); // a later exchange replaces the earlier
    EXPECT_EQ(TagOf(*ioc, u"Dialog"), 3);
    // a nil factory is refused and the override in force stays
    EXPECT_THROW(ioc->Exchange(u"Dialog", nullptr), ESimpleIOC_NilProc);
    EXPECT_EQ(TagOf(*ioc, u"Dialog"), 3);
    ioc->RestoreAll();
    EXPECT_EQ(TagOf(*ioc, u"Dialog"), 1);

    // an unknown name becomes an ordinary registration that RestoreAll keeps
    ioc->Exchange(u"Roll", Factory(7));
    ioc->RestoreAll();
    EXPECT_EQ(TagOf(*ioc, u"Roll"), 7);
    EXPECT_THROW(ioc->RegisterType(u"roll", Factory(8)), ESimpleIOC_AlreadyRegistered);
}

TEST(SimpleIOC, EachNewRunsTheFactoryAndPassesItsResultAndErrors) {
    IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
    Integer calls = 0;
    ioc->RegisterType(u"A", Factory(1, &calls));
    IPtr<IInterface> a = ioc->New(u"A"), b = ioc->New(u"A");
    EXPECT_EQ(calls, 2);
    EXPECT_NE(a.get(), b.get());
    ioc->RegisterType(u"Nil", [] { return IPtr<IInterface>(); });
    EXPECT_FALSE(ioc->New(u"Nil"));
    ioc->RegisterType(u"Fails", []() -> IPtr<IInterface> { throw EAbort(u"stop"); });
    EXPECT_THROW(ioc->New(u"Fails"), EAbort);
    // the checked cast of a result of another kind
    ioc->RegisterType(u"Other", [] { return IPtr<IInterface>(static_cast<IQxInstance*>(QxNew<TQxInterfacedObject>())); });
    EXPECT_THROW(IOCNew<IProbe>(*ioc, u"Other"), EIntfCastError);
}

TEST(SimpleIOC, TheContainerReleasesItsFactoriesAndWhatTheyCaptured) {
    auto captured = std::make_shared<Integer>(5);
    {
        IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
        ioc->RegisterType(u"A", [captured] { return IPtr<IInterface>(static_cast<IProbe*>(new TProbe(*captured))); });
        ioc->Exchange(u"A", [captured] { return IPtr<IInterface>(); });
        EXPECT_EQ(captured.use_count(), 3);
    }
    EXPECT_EQ(captured.use_count(), 1);
}

} // namespace
