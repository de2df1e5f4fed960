// The package argument: a folder, the package's configuration file (any name ending in .ini),
// or another file of the package; and the configuration file named that way is the one read.
#include <filesystem>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "app/package_argument.h"
#include "app/run_services.h"
#include "config/ini_reader.h"
#include "config/update_config.h"
#include "platform/substitute/recording_message_boxes.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(PackageArgument, ConfigurationFileNames) {
    struct Case {
        const char* name;
        bool configuration;
    };
    // clang-format off
    const Case cases[] = {
        {"zorvfirm.ini", true}, {"ZVFIRM.INI", true}, {"Setup.Ini", true}, {"x.iNI", true},
        {".ini", true},
        {"zorvfirm.ini.bak", false}, {"zorvfirm.in", false}, {"ini", false}, {"zorvfirm_ini", false},
        {"ZV314K.BIN", false}, {"", false},
        // A multibyte character whose last byte is 'I' or 'i' must not pass for the letter.
        {"x.\xc4\xb0ni", false}, {"x.\xef\xbd\x89ni", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsConfigurationFileName(c.name), c.configuration);
    }
}

class PackageArgumentOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        top_ = temp_.Path().string();
        temp_.Write("pkg/zorvfirm.ini", "[UPGRADEINFORMATION]\n");
        temp_.Write("pkg/Vendor Setup.INI", "[UPGRADEINFORMATION]\n");
        temp_.Write("pkg/ZV314K.BIN", "image");
        temp_.Write("pkg/readme.ini.txt", "text");
        fs::create_directory(temp_.Path() / "pkg" / "folder.ini");
        fs::create_symlink(temp_.Path() / "pkg", temp_.Path() / "link-to-pkg");
        fs::create_symlink(temp_.Path() / "pkg" / "zorvfirm.ini", temp_.Path() / "link.ini");
    }

    test_support::TempFolder temp_{"zvfirm-package-argument"};
    std::string top_;
};

TEST_F(PackageArgumentOnDisk, FoldersAndFilesName) {
    struct Case {
        const char* what;
        std::string argument;  // "T" at its start stands for the test's folder
        bool found;
        std::string folder;         // "T" as above
        std::string configuration;  // the configuration file named, if any
    };
    // clang-format off
    const Case cases[] = {
        {"a folder", "T/pkg", true, "T/pkg", ""},
        {"a folder with a trailing slash", "T/pkg/", true, "T/pkg/", ""},
        {"a folder whose name ends in .ini is a folder", "T/pkg/folder.ini", true, "T/pkg/folder.ini", ""},
        {"a link to a folder", "T/link-to-pkg", true, "T/link-to-pkg", ""},
        {"the default configuration file", "T/pkg/zorvfirm.ini", true, "T/pkg", "zorvfirm.ini"},
        {"a configuration file of another name, upper case", "T/pkg/Vendor Setup.INI", true, "T/pkg", "Vendor Setup.INI"},
        {"an image: its folder", "T/pkg/ZV314K.BIN", true, "T/pkg", ""},
        {"a name that only contains .ini: its folder", "T/pkg/readme.ini.txt", true, "T/pkg", ""},
        {"a link to the configuration: the link's folder", "T/link.ini", true, "T", "link.ini"},
        {"nothing of that name", "T/pkg/missing.ini", false, "", ""},
        {"a file taken for a folder", "T/pkg/zorvfirm.ini/", false, "", ""},
        {"an empty argument", "", false, "", ""},
    };
    // clang-format on
    const auto expand = [&](const std::string& text) {
        return text.rfind("T", 0) == 0 ? top_ + text.substr(1) : text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageLocation location{"untouched", "untouched"};
        EXPECT_EQ(LocatePackage(expand(c.argument), &location), c.found);
        if (!c.found) continue;
        EXPECT_EQ(location.Folder, expand(c.folder));
        EXPECT_EQ(location.ConfigurationName, c.configuration);
    }
}

// Names without a folder part are in the current directory; one right below the root is
// in the root.
TEST_F(PackageArgumentOnDisk, NamesWithoutAFolderPart) {
    const fs::path before = fs::current_path();
    fs::current_path(temp_.Path() / "pkg");
    PackageLocation inCurrent;
    const bool foundInCurrent = LocatePackage("Vendor Setup.INI", &inCurrent);
    fs::current_path(before);
    EXPECT_TRUE(foundInCurrent);
    EXPECT_EQ(inCurrent.Folder, ".");
    EXPECT_EQ(inCurrent.ConfigurationName, "Vendor Setup.INI");

    // "/" itself is a folder; a file right below it has "/" as its folder.
    PackageLocation inRoot;
    ASSERT_TRUE(LocatePackage("/", &inRoot));
    EXPECT_EQ(inRoot.Folder, "/");
    for (const char* file : {"/.dockerenv", "/initrd.img", "/vmlinuz"}) {
        if (!fs::is_regular_file(file)) continue;
        ASSERT_TRUE(LocatePackage(file, &inRoot));
        EXPECT_EQ(inRoot.Folder, "/") << file;
        EXPECT_EQ(inRoot.ConfigurationName, "") << file;
    }
}

// The configuration the user named is the one read, in the folder it lies in: not the
// program's profile-named file, and not "zorvfirm.ini" beside it, even when that one exists
// and the named one has gone.
TEST_F(PackageArgumentOnDisk, TheNamedConfigurationIsTheOneRead) {
    temp_.Write("pkg/Vendor Setup.INI",
                "[UPGRADEINFORMATION]\nFIRMWARE SIZE=1\nVERSION=NAMD\n[OPTION]\n");
    temp_.Write("pkg/zorvfirm.ini",
                "[UPGRADEINFORMATION]\nFIRMWARE SIZE=1\nVERSION=DFLT\n[OPTION]\n");
    struct Case {
        const char* what;
        std::string argument;
        uint8_t code;
        std::string loaded;   // LoadedConfigurationName afterwards
        std::string version;  // the VERSION= of the file read
    };
    // clang-format off
    const Case cases[] = {
        {"the named file", top_ + "/pkg/Vendor Setup.INI", 0, "Vendor Setup.INI", "NAMD"},
        {"the default name given", top_ + "/pkg/zorvfirm.ini", 0, "zorvfirm.ini", "DFLT"},
        {"the folder: the default name", top_ + "/pkg", 0, "zorvfirm.ini", "DFLT"},
        {"an image: the default name", top_ + "/pkg/ZV314K.BIN", 0, "zorvfirm.ini", "DFLT"},
    };
    // clang-format on
    platform::substitute::RecordingMessageBoxes boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageLocation location;
        ASSERT_TRUE(LocatePackage(c.argument, &location));
        RunSettings settings;
        settings.packageFolder = location.Folder;
        settings.configurationName = location.ConfigurationName;
        const RunServices services(settings, boxes, std::cerr);
        UpdateConfig config{};
        EXPECT_EQ(ReadConfigurationFile("zvfirm.INI", config, false), c.code);
        EXPECT_EQ(LoadedConfigurationName(), c.loaded);
        EXPECT_EQ(std::string(config.Version), c.version);
    }

    // The named file gone: no other file takes its place.
    PackageLocation named;
    ASSERT_TRUE(LocatePackage(top_ + "/pkg/Vendor Setup.INI", &named));
    fs::remove(temp_.Path() / "pkg" / "Vendor Setup.INI");
    RunSettings settings;
    settings.packageFolder = named.Folder;
    settings.configurationName = named.ConfigurationName;
    {
        const RunServices services(settings, boxes, std::cerr);
        UpdateConfig config{};
        EXPECT_EQ(ReadConfigurationFile("zvfirm.INI", config, false), 1);
        EXPECT_EQ(LoadedConfigurationName(), "");
    }
    // A run without a named file reads the default again.
    settings.configurationName.clear();
    const RunServices services(settings, boxes, std::cerr);
    UpdateConfig config{};
    EXPECT_EQ(ReadConfigurationFile("zvfirm.INI", config, false), 0);
    EXPECT_EQ(LoadedConfigurationName(), "zorvfirm.ini");
    EXPECT_EQ(std::string(config.Version), "DFLT");
}

}  // namespace
