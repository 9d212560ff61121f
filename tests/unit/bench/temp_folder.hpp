// A fresh folder for one test's files, made in the host's temporary folder
// with a name of PREFIX and six random characters; the fixture that made it
// removes it with everything in it in TearDown.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace BenchTest {

inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    return mkdtemp(pattern.data());
}

}  // namespace BenchTest
