#include "cli/terminal_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/display_check.h"
#include "app/drive_access_text.h"
#include "app/firmware_updater_app.h"
#include "app/notice_text.h"
#include "app/package_argument.h"
#include "app/startup_stages.h"
#include "cli/history_listing.h"
#include "cli/json_document.h"
#include "cli/package_hash_lines.h"
#include "cli/recorded_message_boxes.h"
#include "cli/terminal_text.h"
#include "cli/terminal_update.h"
#include "config/load_configuration.h"
#include "config/program_texts.h"
#include "config/program_values.h"
#include "config/update_config.h"
#include "drive/discovery.h"
#include "drive/drive_answers.h"
#include "drive/drive_attachment.h"
#include "drive/drive_description_text.h"
#include "drive/drive_probe.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "scsi/aspi_transport.h"
#include "scsi/drive_entry.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Asked after the notice, before a drive is changed.
constexpr BilingualText kContinueQuestion{"\n\nDo you continue it ?", "\n\n更新を続けますか？"};
// How a drive is attached, on the second line of its entry in the list.
constexpr BilingualText kConnectionUnknown{"connection unknown", "接続方法不明"};
constexpr BilingualText kUsbBridge{"USB bridge", "USB ブリッジ"};
constexpr BilingualText kSimulated{"simulated", "シミュレーション"};
// --describe-drive with a number the list does not show.
constexpr BilingualText kNoSuchDrive{
    "zvfirm: there is no drive {number}; zvfirm --list shows the drives.",
    "zvfirm: ドライブ {number} はありません。zvfirm --list でドライブを確認できます。"};
const BilingualText kOutputNotWritten{"zvfirm: write error on standard output",
                                      "zvfirm: 標準出力に書き込めませんでした"};

const char* ConnectionName(platform::DriveConnection connection, bool japanese) {
    switch (connection) {
    case platform::DriveConnection::SataAta: return "SATA/ATA";
    case platform::DriveConnection::ScsiSas: return "SCSI/SAS";
    case platform::DriveConnection::Virtio: return "virtio";
    case platform::DriveConnection::UsbBridge: return kUsbBridge.In(japanese);
    case platform::DriveConnection::Simulated: return kSimulated.In(japanese);
    case platform::DriveConnection::Unknown: break;
    }
    return kConnectionUnknown.In(japanese);
}

// "   SATA/ATA, /dev/sr0, /dev/sg1": the second line of a drive's entry in the list. Empty
// for a drive behind a foreign ASPI manager, which does not name its kernel device.
std::string AttachmentLine(const DriveEntry& entry, bool japanese) {
    platform::DriveAttachment attachment;
    if (!DescribeDriveAttachment(entry, &attachment)) return {};
    std::string line = std::string("   ") + ConnectionName(attachment.Connection, japanese);
    for (const std::string& node : {attachment.BlockNode, attachment.GenericNode})
        if (!node.empty()) line += ", " + TerminalText(node);
    return line;
}

const char* OutcomeName(TerminalUpdateEnd::Outcome outcome, bool dryRun) {
    switch (outcome) {
    case TerminalUpdateEnd::Outcome::Completed: return dryRun ? "would-complete" : "completed";
    case TerminalUpdateEnd::Outcome::Failed: return dryRun ? "would-fail" : "failed";
    case TerminalUpdateEnd::Outcome::NotStarted: break;
    }
    return "not-started";
}

// A text the terminal has shown, for the document: plain line feeds, without the
// program's name before it.
std::string JsonMessage(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    if (text.rfind("zvfirm: ", 0) == 0) text.erase(0, 8);
    return text;
}

// The stages of start-up as the terminal modes run them: the same configuration, transport
// and discovery, the notice printed (and asked) on the terminal, and in place of the main
// dialog the list, the dry run or the update.
//
// With --json nothing of the list or the plan is printed: it goes into `document`, which
// the caller prints once the run is over.
class TerminalStages final : public StartupStages {
public:
    TerminalStages(const CommandLine& commandLine, nlohmann::ordered_json* document)
        : line_(commandLine), document_(document) {}

    int ExitStatus() const { return status_; }

    void RestartComputer() override {}
    uint8_t LoadConfiguration(const std::string& profileName) override;
    int RunNoticeDialog() override;
    int AspiOpen() override { return ::AspiOpen(); }
    uint32_t AspiAdapterCount() override { return ::AspiAdapterCount(); }
    uint32_t DiscoverDrives() override;
    int RunMainDialog() override;
    void AspiClose() override { ::AspiClose(); }

private:
    bool DescribeDrive();

    const CommandLine& line_;
    nlohmann::ordered_json* document_;  // null: the text output
    int status_ = kExitFailure;         // until a mode reaches its successful end
};

uint8_t TerminalStages::LoadConfiguration(const std::string& profileName) {
    const uint8_t code = ::LoadConfiguration(profileName);
    // The dry run stands in for the drive on the pass-through path; the commands are the
    // same on both transports.
    if (code == 0 && line_.Mode == CommandMode::DryRun && Config.NoPassThrough == 1) {
        std::fprintf(stderr,
                     "zvfirm: the package asks for the ASPI manager; the dry run plans "
                     "through the pass-through path, with the same commands.\n");
        Config.NoPassThrough = 0;
    }
    // The images are hashed while they are loaded: the end of the run releases them.
    if (code == 0 && document_ != nullptr)
        (*document_)["package"] = PackageJson(line_.PackageFolder);
    return code;
}

int TerminalStages::RunNoticeDialog() {
    // The notice is what the user agrees to before a drive is changed; the list and the
    // dry run change nothing.
    if (line_.Mode != CommandMode::Update) return platform::kIdOk;
    const bool japanese = UseJapanese();
    const NoticeParts notice = MakeNoticeParts(Config, japanese);
    std::string text = notice.ProductLine + "\n" + notice.VersionLine + "\n\n" + notice.Notice;
    if (!notice.AspiLine.empty()) text += "\n\n" + notice.AspiLine;
    text += kContinueQuestion.In(japanese);
    const int answer = platform::Platform().Messages->Show(
        text, notice.Title, platform::MessageIcon::Question, platform::MessageButtons::YesNo);
    return answer == platform::kIdYes ? platform::kIdOk : platform::kIdCancel;
}

uint32_t TerminalStages::DiscoverDrives() {
    const uint32_t count = ::DiscoverDrives();
    if (line_.Mode != CommandMode::List) return count;

    const bool japanese = UseJapanese();
    for (uint32_t index = 0; index < count; ++index) {
        if (document_ != nullptr) {
            (*document_)["drives"].push_back(DriveJson(index));
            continue;
        }
        const char* shown = DriveTable[index].DisplayText;
        std::printf("%u  %s\n", index,
                    TerminalText(std::string_view(shown, strnlen(shown, 40))).c_str());
        const std::string attachment = AttachmentLine(DriveTable[index], japanese);
        if (!attachment.empty()) std::printf("%s\n", attachment.c_str());
    }
    if (document_ == nullptr) {
        PrintPackageHashes();
        platform::FlushStandardOutput();
    }

    // Why the other optical drives are not listed. With no drive at all, the "No drive
    // found." message names the nodes that cannot be opened itself.
    for (const ProbedDrive& drive : ProbeOpticalDrives(true)) {
        std::string text;
        if (drive.Finding == DriveFinding::Matches) {
            if (drive.Node.WriteError != 0 && !drive.Node.Path.empty())
                text = NoWriteAccessText(drive, japanese);
        } else if (drive.Finding != DriveFinding::NoAccess || count > 0) {
            text = NotListedText(drive, japanese);
        }
        if (!text.empty()) std::fprintf(stderr, "zvfirm: %s\n", TerminalText(text).c_str());
    }
    if (count > 0) status_ = kExitSuccess;
    return count;
}

int TerminalStages::RunMainDialog() {
    if (line_.Mode == CommandMode::List) return platform::kIdCancel;
    if (line_.Mode == CommandMode::DescribeDrive) {
        if (DescribeDrive()) status_ = kExitSuccess;
        return platform::kIdCancel;
    }
    if (line_.Drive >= DriveCount) {
        const std::string text = "there is no drive " + std::to_string(line_.Drive) +
                                 "; zvfirm --list shows the drives.";
        std::fprintf(stderr, "zvfirm: %s\n", text.c_str());
        if (document_ != nullptr) (*document_)["text"] = text;
        status_ = kExitUsage;
        return platform::kIdCancel;
    }
    SelectedDrive = static_cast<uint16_t>(line_.Drive);
    const bool dryRun = line_.Mode == CommandMode::DryRun;
    if (document_ == nullptr) {
        if (RunTerminalUpdate(dryRun)) status_ = kExitSuccess;
        // The terminal never restarts the computer; RunTerminalUpdate says when one is due.
        return platform::kIdCancel;
    }

    // Before the update: the drive as discovery found it.
    nlohmann::ordered_json& document = *document_;
    document["drive"] = DriveJson(SelectedDrive);
    TerminalUpdateEnd end;
    if (RunTerminalUpdate(dryRun, &end)) status_ = kExitSuccess;
    if (dryRun)
        for (const PlannedStep& step : end.plan) document["steps"].push_back(StepJson(step));
    document["outcome"] = OutcomeName(end.outcome, dryRun);
    if (!end.text.empty()) document["text"] = JsonMessage(end.text);
    if (!dryRun)
        document["revision_read_back"] =
            end.revisionReadBack ? nlohmann::ordered_json(JsonMessage(*end.revisionReadBack))
                                 : nlohmann::ordered_json(nullptr);
    return platform::kIdCancel;
}

// Drive N of the list, described from what it answers to read-only commands.
bool TerminalStages::DescribeDrive() {
    if (line_.Drive >= DriveCount) {
        const std::string text =
            FillIn(kNoSuchDrive.In(UseJapanese()), {{"number", std::to_string(line_.Drive)}});
        std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    }
    const std::string description = DriveDescriptionText(ReadDriveAnswers(DriveTable[line_.Drive]));
    std::fputs(description.c_str(), stdout);
    platform::FlushStandardOutput();
    return true;
}

// Every field of a mode's document, as it stands before the run has found anything.
nlohmann::ordered_json StartDocument(CommandMode mode) {
    nlohmann::ordered_json document{{"format", kJsonFormat}};
    if (mode == CommandMode::List) {
        document["command"] = "list";
        document["package"] = nullptr;
        document["drives"] = nlohmann::ordered_json::array();
        document["error"] = "";
        return document;
    }
    const bool dryRun = mode == CommandMode::DryRun;
    document["command"] = dryRun ? "dry-run" : "update";
    document["package"] = nullptr;
    document["drive"] = nullptr;
    if (dryRun) document["steps"] = nlohmann::ordered_json::array();
    document["outcome"] = "not-started";
    document["text"] = "";
    if (!dryRun) document["revision_read_back"] = nullptr;
    return document;
}

// The mode itself, with nothing said yet about its output.
int RunMode(const CommandLine& commandLine) {
    switch (commandLine.Mode) {
    case CommandMode::Help: std::fputs(UsageText().c_str(), stdout); return kExitSuccess;
    case CommandMode::Version: std::fputs(VersionText().c_str(), stdout); return kExitSuccess;
    case CommandMode::Dialogs: return kExitUsage;
    case CommandMode::History:
        return ShowHistory(commandLine.Json,
                           platform::Platform().System->UserDefaultLcid() == kLcidJapanese);
    case CommandMode::List:
    case CommandMode::DryRun:
    case CommandMode::Update:
    case CommandMode::DescribeDrive: break;
    }

    if (!commandLine.Json) {
        TerminalStages stages(commandLine, nullptr);
        CFirmwareUpdaterApp app(stages);
        app.InitInstance();
        return stages.ExitStatus();
    }

    // One document, printed whatever the run ends on; the boxes tell what that was.
    RecordedMessageBoxes boxes(platform::Platform().Messages);
    const platform::ScopedService<platform::MessageBoxes> recorded(&platform::Services::Messages,
                                                                   &boxes);
    nlohmann::ordered_json document = StartDocument(commandLine.Mode);
    TerminalStages stages(commandLine, &document);
    CFirmwareUpdaterApp app(stages);
    app.InitInstance();
    const std::string ending = JsonMessage(boxes.LastText());
    if (commandLine.Mode == CommandMode::List)
        document["error"] = stages.ExitStatus() == kExitSuccess ? "" : ending;
    else if (document["text"] == "")
        document["text"] = ending;
    std::fputs(JsonText(document).c_str(), stdout);
    platform::FlushStandardOutput();
    return stages.ExitStatus();
}

}  // namespace

int RunTerminalMode(const CommandLine& commandLine) {
    const int status = RunMode(commandLine);
    // An update's progress is no result: its output may go, the update's status stays.
    if (commandLine.Mode == CommandMode::Update) return status;
    // The list, the plan, the help are the result: one that did not arrive is a failure.
    std::string error;
    if (platform::StandardOutputWritten(error)) return status;
    const bool japanese = platform::Platform().System->UserDefaultLcid() == kLcidJapanese;
    std::fprintf(stderr, "%s%s%s\n", kOutputNotWritten.In(japanese), error.empty() ? "" : ": ",
                 error.c_str());
    return status == kExitSuccess ? kExitFailure : status;
}

std::optional<int> StartFromCommandLine(const CommandLine& line) {
    if (!line.Error.empty()) {
        std::fprintf(stderr, "zvfirm: %s\nTry zvfirm --help.\n", TerminalText(line.Error).c_str());
        return kExitUsage;
    }
    if (line.Mode == CommandMode::Help || line.Mode == CommandMode::Version ||
        line.Mode == CommandMode::History)
        return RunTerminalMode(line);

    PackageLocation package;
    if (!line.PackageFolder.empty() && !LocatePackage(line.PackageFolder, &package)) {
        std::fprintf(stderr, "zvfirm: %s: no such file or folder\n",
                     TerminalText(line.PackageFolder).c_str());
        return kExitUsage;
    }

    if (line.Mode != CommandMode::Dialogs) return RunTerminalMode(line);

    const bool japanese = platform::Platform().System->UserDefaultLcid() == kLcidJapanese;
    if (!DisplayAvailable([](const char* name) { return std::getenv(name); })) {
        std::fputs(NoDisplayText(japanese).c_str(), stderr);
        return kExitFailure;
    }
    return std::nullopt;
}
