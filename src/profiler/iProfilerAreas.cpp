/*
 * Defines the profiler's areas, each with a code, full name, background colour and rule for class
 * texts, and hands one object per area to the profiler service. Factories set through
 * SetProfilerAreaFactory sit in a process-wide map under a lock; RegisterProfilerAreas copies that
 * map and lets a factory's object take the place of the plain area with the same code. A factory
 * therefore has to be set before registration to have an effect. Once registered, the areas create
 * their detail forms and turn recorded class texts into display names.
 */
#include "profiler/iProfilerAreas.h"

#include <map>
#include <mutex>

#include "runtime/iQRLGuids.h"

namespace {

// Guards the map behind Factories(). That function takes no lock itself, so a caller must hold
// this one for as long as it uses the returned reference.
std::mutex gFactoryLock;
std::map<String, TQxProfilerAreaFactory>& Factories() {
    // Built on the first call, so a factory can be set during static initialisation of another
    // source file, whatever the order.
    static std::map<String, TQxProfilerAreaFactory> factories;
    return factories;
}

} // namespace

// The code is the key: a second factory for the same code replaces the first, and an empty one
// erases the entry. Areas already registered keep their objects.
void SetProfilerAreaFactory(const String& AArea, TQxProfilerAreaFactory AFactory) {
    std::lock_guard<std::mutex> g(gFactoryLock);
    if (AFactory)
        Factories()[AArea] = std::move(AFactory);
    else
        Factories().erase(AArea);
}

TQxProfilerAreaFrame::TQxProfilerAreaFrame(const String& AArea, const String& AFullAreaName,
                                           TQxProfilerColor ABackground, TClassNameRule ARule)
    : TQxProfilerArea(AArea, AFullAreaName), fBackground(ABackground), fRule(ARule) {}

TForm* TQxProfilerAreaFrame::CreateForm(TComponent* AOwner) {
    TQxProfilerAreaForm* form = GetAreaFormClass()(AOwner);
    // Set before DoInitializeForm, so that an override of it can already use the area.
    form->fProfilerArea = IPtr<IQxProfilerAreaFrame>(this);
    form->DoInitializeForm();
    return form;
}

bool TQxProfilerAreaFrame::DescriptorName(const String&, String&) { return false; }

// Falls back to the recorded text whenever no better name is found. cnDescriptor looks every text
// up, while cnDescriptorOfPackedGuid first drops texts that are not valid packed GUIDs: in the
// "ROL" area a plain class name comes back unchanged without a call to DescriptorName.
String TQxProfilerAreaFrame::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String raw = ACallData->GetClass();
    if (fRule == cnRaw) return raw;
    if (fRule == cnDescriptorOfPackedGuid && !QRLGuid::IsValidPackedGUID(raw)) return raw;
    String name;
    return DescriptorName(raw, name) ? name : raw;
}

// Generates just the constructor; the class and its form come from QX_PROFILER_AREA in the header,
// so a new area needs an entry in both lists and a reg() call below.
#define QX_AREA_IMPL(Name, Code, Full, Colour, Rule)                                                        \
    Name::Name() : TQxProfilerAreaFrame(Code, Full, TQxProfilerColor(Colour), Rule) {}

// The code, not the class name, ties an area to recorded calls and to factories:
// TQxProfilerAreaPSA answers to "PA" and TQxProfilerAreaCMD to "BND". Codes must be unique, as
// RegisterArea asserts on a duplicate.
QX_AREA_IMPL(TQxProfilerAreaBO, u"BO", u"BusinessObject", 0x7EFF98, cnDescriptor)
QX_AREA_IMPL(TQxProfilerAreaPSA, u"PA", u"PersistAction", 0xFFFFFF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaSCR, u"SCR", u"Skripting", 0xFFD8D8, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaTCP, u"TCP", u"TCP/IP", 0xC8C8FF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaRoll, u"ROL", u"Rolls", 0x8CFFFF, cnDescriptorOfPackedGuid)
QX_AREA_IMPL(TQxProfilerAreaPersistChannel, u"PCH", u"PersistChannel", 0xC1FFFF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaAppServer, u"SRV", u"ApplicationServer", 0x7DC1FF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaActionListAction, u"ALA", u"ActionListAction", 0xF0F0F0, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaSiteForm, u"SITE", u"Site", 0xC9C994, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaShowGrid, u"SG", u"ShowGrid", 0x95BAD3, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaUserForm, u"UF", u"UserForm", 0xE8DCE3, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaException, u"E", u"Exception", 0xAED5DA, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaRestoreConnection, u"RC", u"RestoreConnection", 0xD7FFFF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaUpdateConnection, u"UC", u"UpdateConnection", 0xB7FFC5, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaFR, u"FR", u"Frame", 0xF2FF79, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaShell, u"SH", u"Shell", 0x9696FF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaCRP, u"CRP", u"CRPlanning", 0xFFF095, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaSCM, u"SCM", u"SCM", 0xFFDD7D, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaUserInteraction, u"UI", u"UserInteraction", 0xCDB0C2, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaAutoServerTask, u"AST", u"AutoServerTask", 0xD7D7D7, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaServiceManager, u"SM", u"ServiceManager", 0xABFF7E, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaCPNT, u"CPNT", u"Component", 0x95BAD3, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaDataSet, u"DT", u"DataSet", 0x95BAD3, cnDescriptorOfPackedGuid)
QX_AREA_IMPL(TQxProfilerAreaDataProtection, u"DP", u"DataProtection", 0x95BAD3, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaDynamicSQL, u"DSQL", u"Dynamic SQL", 0x88A9BF, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaCache, u"CH", u"Cache", 0xC0A689, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaWebAPI, u"WA", u"WebAPI", 0xCDB0C2, cnRaw)
QX_AREA_IMPL(TQxProfilerAreaCMD, u"BND", u"Backend", 0xC6D6FF, cnRaw)

#undef QX_AREA_IMPL

void RegisterProfilerAreas(const IPtr<IQxProfilerACe>& AProfilerACe) {
    QX_ASSERT(AProfilerACe);
    // Registration is part of the controller interface, so the service passed in must support that
    // one too.
    IPtr<IQxProfilerACeController> controller = Supports<IQxProfilerACeController>(AProfilerACe);
    QX_ASSERT(controller);
    std::map<String, TQxProfilerAreaFactory> factories;
    {
        // The lock covers just the copy. Factories run later without it, so one may call
        // SetProfilerAreaFactory without deadlock, though the change misses this run.
        std::lock_guard<std::mutex> g(gFactoryLock);
        factories = Factories();
    }
    // Takes ownership of the plain area, which also supplies the code to look up. With a factory
    // set for "ROL", the new TQxProfilerAreaRoll serves for its code alone and is replaced before
    // RegisterArea sees it.
    auto reg = [&](TQxProfilerArea* AArea) {
        IPtr<IQxProfilerArea> area(AArea);
        auto f = factories.find(area->GetArea());
        if (f != factories.end()) area = IPtr<IQxProfilerArea>(f->second());
        controller->RegisterArea(area);
    };
    reg(new TQxProfilerAreaBO);
    reg(new TQxProfilerAreaPSA);
    reg(new TQxProfilerAreaSCR);
    reg(new TQxProfilerAreaTCP);
    reg(new TQxProfilerAreaRoll);
    reg(new TQxProfilerAreaPersistChannel);
    reg(new TQxProfilerAreaAppServer);
    reg(new TQxProfilerAreaActionListAction);
    reg(new TQxProfilerAreaSiteForm);
    reg(new TQxProfilerAreaShowGrid);
    reg(new TQxProfilerAreaUserForm);
    reg(new TQxProfilerAreaException);
    reg(new TQxProfilerAreaRestoreConnection);
    reg(new TQxProfilerAreaUpdateConnection);
    reg(new TQxProfilerAreaFR);
    reg(new TQxProfilerAreaShell);
    reg(new TQxProfilerAreaCRP);
    reg(new TQxProfilerAreaSCM);
    reg(new TQxProfilerAreaUserInteraction);
    reg(new TQxProfilerAreaAutoServerTask);
    reg(new TQxProfilerAreaServiceManager);
    reg(new TQxProfilerAreaCPNT);
    reg(new TQxProfilerAreaDataSet);
    reg(new TQxProfilerAreaDataProtection);
    reg(new TQxProfilerAreaDynamicSQL);
    reg(new TQxProfilerAreaCache);
    reg(new TQxProfilerAreaWebAPI);
    reg(new TQxProfilerAreaCMD);
}
