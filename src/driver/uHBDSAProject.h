// The driver module's project: it names the tool, makes the DLL application object and lists the project
// extensions (Windows, framework, GUI, message box on error, profiler), and puts the report channel registry
// and function library on the top context. The module's entry hands its class to the DLL project runner.
#pragma once

#include "frame/uDLLProject.h"

class TQxHbdSAProject : public TQxDLLProject {
    QX_CLASS(TQxHbdSAProject, TQxDLLProject)
protected:
    String GetToolName() override; // "ZO RUD Aridod"
    // Frees the hook libraries and disposes the top application context first.
    void DoDispose() override;
    void DoAddProjectExtensions(const IPtr<IQxProjectExtensionsInternals>& AExtensions) override;
    IPtr<IQxApplication> CreateApplication() override;
};

