// The GUI project extensions: they register the services that windows, grids and dialogs look up (named
// image lists, task-bar progress, GUI and dialog services, the thread pool, the style manager), point the
// style context at the project's context and prepare the calling thread's wait windows.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/uProjectExtension.h"

class IQxSimpleIOC;

// Keys of the unit's factory container.
extern const char16_t* const SGUIProjectWinTaskBarKey;     // "{52719A0B-7109-4FDD-9474-89EDF908B154}"
extern const char16_t* const SGUIProjectImageListKey;      // "{65380B36-DE02-4F68-9FD8-49D22E0A4D38}"
extern const char16_t* const SGUIProjectGUIServicesKey;    // "{6D7D84B3-E50C-4DBD-A03F-CA1889DA3EF1}"
extern const char16_t* const SGUIProjectStyleManagerKey;   // "{3EB87FFB-443F-4303-8F2C-EFC737A12F41}"

class TQxCustomGUIProject : public TQxProjectExtension {
    QX_CLASS(TQxCustomGUIProject, TQxProjectExtension)
protected:
    void DoDispose() override;
    void DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                               const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void DoRunPreparation(const IPtr<IQxProject>& AProject) override;
};

class TQxCustomGUIProjectWithStyle : public TQxCustomGUIProject {
    QX_CLASS(TQxCustomGUIProjectWithStyle, TQxCustomGUIProject)
protected:
    void DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                               const IPtr<IQxApplicationContext>& ATopAppContext) override;
    void DoRunPreparation(const IPtr<IQxProject>& AProject) override;
    virtual void ApplyStyle(const IPtr<IQxProject>& AProject) = 0;
};

class TQxGUIProject : public TQxCustomGUIProjectWithStyle {
    QX_CLASS(TQxGUIProject, TQxCustomGUIProjectWithStyle)
protected:
    // The framework's style, through the style manager; what it raises passes on.
    void ApplyStyle(const IPtr<IQxProject>& AProject) override;
};

// The unit's factory container; nil outside InitializeGUIProject..FinalizeGUIProject.
IPtr<IQxSimpleIOC> GUIProjectIOC();

// The business layer's grid table (aClassesGridGuids) as the order check reads it: the identificator held
// by each record, in table order. The module's start-up hands it over (nil: there is no table to check).
using TQxGridGuidsOrderSource = std::vector<uint8_t> (*)();
void SetClassesGridGuidsOrderSource(TQxGridGuidsOrderSource ASource);
// The order check: entry i must hold identificator i. Raises the assertion failure "Invalid order in
// aClassesGridGuids" at the first entry out of order.
void CheckClassesGridGuidsOrder();

// Class start-up: the container with its four factories; released again.
void InitializeGUIProject();
void FinalizeGUIProject();
