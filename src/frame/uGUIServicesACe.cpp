/*
 * Decides from the user's language code, read through a virtual method, whether controls need
 * adjusting.
 */
#include "frame/uGUIServicesACe.h"

#include "frame/uNonNativeClient.h"
#include "system/iQRLProperties.h"

bool TQxGUIServicesACe::AdjustControlsNeeded() {
    const String language = UserLanguage();
    return language == u"en" || language == u"de";
}

String TQxGUIServicesACe::UserLanguage() { return CFxUserLang::UserLanguage(); }
