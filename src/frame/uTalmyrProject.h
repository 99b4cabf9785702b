// The framework's project extension of the settings and environment services: it registers the fourteen
// services, ten in the top context and four in the project's own context.
#pragma once

#include "frame/uProjectExtension.h"

class TQxTalmyrProject : public TQxProjectExtension {
    QX_CLASS(TQxTalmyrProject, TQxProjectExtension)
protected:
    void DoRegisterAplicationContextExtensions(const IPtr<IQxProject>& AProject,
                                               const IPtr<IQxApplicationContext>& ATopAppContext) override;
};
