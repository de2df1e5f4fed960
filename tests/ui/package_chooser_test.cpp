// The folder chooser of a program started from the menu: where it opens, its title in both
// languages, and what Cancel and a chosen folder give back.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include "tests/support/temp_folder.h"
#include "ui/package_chooser.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the length of a scope, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A home folder of the test's own, with the desktop's settings in it.
class PackageChooser : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }

    fs::path Home() const { return temp_.Path() / "home"; }

    test_support::TempFolder temp_{"zvfirm-chooser"};
    std::optional<ScopedVariable> home_;
    std::optional<ScopedVariable> config_;

    void UseHome() {
        fs::create_directories(Home() / ".config");
        home_.emplace("HOME", Home().string());
        config_.emplace("XDG_CONFIG_HOME", (Home() / ".config").string());
    }
};

TEST_F(PackageChooser, OpensInTheDownloadsFolderWhenThereIsOne) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;  // made below the home folder
        const char* userDirs;              // ~/.config/user-dirs.dirs; null: none
        std::string start;                 // below the home folder; empty: the home folder
    };
    // clang-format off
    const Case cases[] = {
        {"the usual Downloads folder", {"Downloads"}, nullptr, "Downloads"},
        {"no Downloads folder: home", {}, nullptr, ""},
        {"the desktop's own name for it", {"Downloads", "Herunterladen"},
         "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n", "Herunterladen"},
        {"the desktop's folder missing: home", {"Downloads"},
         "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n", ""},
    };
    // clang-format on
    UseHome();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Home());
        fs::create_directories(Home() / ".config");
        for (const std::string& folder : c.folders) fs::create_directories(Home() / folder);
        if (c.userDirs != nullptr) temp_.Write("home/.config/user-dirs.dirs", c.userDirs);
        const fs::path expected = c.start.empty() ? Home() : Home() / c.start;
        EXPECT_EQ(QDir(ui::PackageChooserStart()).canonicalPath(),
                  QDir(QString::fromStdString(expected.string())).canonicalPath());
    }
}

// What the chooser showed when it opened.
struct Shown {
    QString title;
    QString directory;
    bool folderMode = false;
};

// Runs ChoosePackageFolder and answers its dialog with `answer` once it is open.
QString ChooseAndAnswer(bool japanese, Shown* shown,
                        const std::function<void(QFileDialog*)>& answer) {
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || answered) return;
        answered = true;
        shown->title = dialog->windowTitle();
        shown->directory = dialog->directory().absolutePath();
        shown->folderMode = dialog->fileMode() == QFileDialog::Directory;
        answer(dialog);
    });
    poll.start(10);
    const QString chosen = ui::ChoosePackageFolder(japanese);
    EXPECT_TRUE(answered) << "the chooser never opened";
    return chosen;
}

TEST_F(PackageChooser, CancelGivesNothingAndAChosenFolderComesBack) {
    UseHome();
    fs::create_directories(Home() / "Downloads" / "package");
    const QString downloads = QString::fromStdString((Home() / "Downloads").string());
    const QString package = downloads + "/package";
    struct Case {
        const char* what;
        bool japanese;
        bool choose;  // false: Cancel
        const char* title;
    };
    // clang-format off
    const Case cases[] = {
        {"Cancel, English", false, false, "Choose the folder of the update package"},
        {"a folder, English", false, true, "Choose the folder of the update package"},
        {"Cancel, Japanese", true, false, "更新パッケージのフォルダーを選択してください"},
        {"a folder, Japanese", true, true, "更新パッケージのフォルダーを選択してください"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown shown;
        const QString chosen = ChooseAndAnswer(c.japanese, &shown, [&](QFileDialog* dialog) {
            if (!c.choose) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(package);
            static_cast<QDialog*>(dialog)
                ->accept();  // QFileDialog::accept, through the public slot
        });
        EXPECT_EQ(shown.title, QString::fromUtf8(c.title));
        EXPECT_EQ(QDir(shown.directory).canonicalPath(), QDir(downloads).canonicalPath());
        EXPECT_TRUE(shown.folderMode);
        if (c.choose)
            EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(package).canonicalPath());
        else
            EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    }
}

}  // namespace
