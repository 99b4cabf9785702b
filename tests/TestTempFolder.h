// Where tests write: under the temporary folder (TMPDIR, else /tmp), never at a fixed path of the machine.
#pragma once

#include <filesystem>
#include <string>

// APrefix followed by "XXXXXX" in the temporary folder: the template for mkdtemp and mkstemp.
inline std::string TestTempTemplate(const std::string& APrefix) {
    return (std::filesystem::temp_directory_path() / (APrefix + "XXXXXX")).string();
}
