#include "platform/rtl/SysUtils.h"

const char* Exception::what() const noexcept {
    if (fWhat.empty() && !fMessage.empty()) fWhat = ToUtf8(fMessage);
    return fWhat.c_str();
}

void RaiseAssertion(const String& message, const char* file, int line) {
    // The unit is the source path from the root of the tree, without its extension.
    std::string unit = file ? file : "";
    const size_t slash = unit.find_last_of('/');
    const size_t dot = unit.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) unit.erase(dot);
    throw EAssertionFailed(message + u" (" + FromUtf8(unit) + u", line " + AsciiToString(std::to_string(line)) +
                           u")");
}
