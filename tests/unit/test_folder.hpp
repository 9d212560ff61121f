// A fresh folder per test for the simulated PC's files: made below
// GoogleTest's temporary folder, given to the host as its current drive, and
// removed with everything in it. Test fixtures derive from it beside
// ::testing::Test and call MakeFolder in SetUp and RemoveFolder in TearDown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/hostcontrol.hpp"

class TestFolder {
protected:
    // Gives false when the folder could not be made.
    bool MakeFolder(const std::string& prefix) {
        std::string pattern = testing::TempDir() + prefix + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data()) == nullptr) return false;
        Folder = name.data();
        Host::SetFileFolder(Folder);
        return true;
    }

    void RemoveFolder() {
        if (!Folder.empty()) std::filesystem::remove_all(Folder);
    }

    std::string PathOf(const std::string& name) const { return Folder + "/" + name; }

    void Put(const std::string& name, const std::string& content) const {
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }

    std::string Content(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::string Folder;
};
