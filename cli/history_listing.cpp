/*
 * Prints the recorded update history in reverse of the file's order, as text lines or as one JSON
 * document. ShowHistory reads the history file and warns on standard error about lines it skipped.
 * When there are records, it probes the attached optical drives. For each record it finds the
 * drive with the same vendor, product and node to show the firmware that drive reports now. Every
 * text comes in English and Japanese, chosen by the japanese flag.
 */
#include "cli/history_listing.h"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli/terminal_text.h"
#include "config/program_texts.h"
#include "drive/drive_node_name.h"
#include "drive/drive_probe.h"
#include "record/history_file.h"
#include "record/record_folder.h"

namespace {

// {now} is filled with kNow or left empty, so the line ends at the read-back when no drive
// matches.
const BilingualText kLine{
    "{time}  {vendor} {product}  {node}  firmware {before} to {version}: "
    "{outcome}; read back: {readBack}{now}",
    "{time}  {vendor} {product}  {node}  ファームウェア {before} → {version}: "
    "{outcome}、更新後: {readBack}{now}"};
const BilingualText kNow{"; reports now: {revision}", "、現在: {revision}"};
const BilingualText kCompleted{"completed", "成功"};
const BilingualText kFailed{"failed", "失敗"};
const BilingualText kNotRead{"none", "なし"};
const BilingualText kEmpty{"zvfirm: no update has been recorded yet.",
                           "zvfirm: 記録された更新はまだありません。"};
const BilingualText kUnreadable{"zvfirm: the update history cannot be read: {reason}",
                                "zvfirm: 更新履歴を読み込めません: {reason}"};
const BilingualText kSkipped{"zvfirm: {file}: lines that are no record were skipped: {lines}",
                             "zvfirm: {file}: 記録として読めない行を飛ばしました: {lines} 行目"};

// The identity fields are fixed-width, padded with blanks and maybe without a terminator. strnlen
// stops at size and trailing blanks are dropped, so "ABC     " gives "ABC".
std::string Trimmed(const char* field, size_t size) {
    std::string text(field, strnlen(field, size));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string LineList(const std::vector<int>& lines) {
    std::string list;
    // {3, 7} gives "3, 7".
    for (const int line : lines) list += (list.empty() ? "" : ", ") + std::to_string(line);
    return list;
}

void PrintJson(const HistoryContents& history, const std::vector<AttachedDrive>& attached) {
    nlohmann::json records = nlohmann::json::array();
    for (auto record = history.Records.rbegin(); record != history.Records.rend(); ++record) {
        nlohmann::json entry = HistoryJson(*record);
        const std::optional<std::string> now = RevisionNow(*record, attached);
        // A record with no matching drive gets null rather than a missing key, so every entry has
        // revision_now.
        entry["revision_now"] = now ? nlohmann::json(*now) : nlohmann::json();
        records.push_back(std::move(entry));
    }
    const nlohmann::json document = {
        {"format", kHistoryJsonFormat},
        {"records", records},
        {"skipped_lines", history.BadLines},
    };
    std::printf("%s\n",
                document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

std::vector<AttachedDrive> AttachedDrivesNow() {
    std::vector<AttachedDrive> attached;
    for (const ProbedDrive& probed : ProbeOpticalDrives(true)) {
        // Drives found without access or without an answer are left out, so they never match a
        // record.
        if (probed.Finding == DriveFinding::NoAccess || probed.Finding == DriveFinding::NoAnswer)
            continue;
        AttachedDrive drive;
        // The identity holds an 8-byte vendor, a 16-byte product and a 4-byte revision, side by
        // side from offsets 0, 8 and 24.
        drive.Vendor = Trimmed(probed.Identity, 8);
        drive.Product = Trimmed(probed.Identity + 8, 16);
        drive.Revision = Trimmed(probed.Identity + 24, 4);
        drive.Node = LetterNodeName(probed.Letter);
        attached.push_back(drive);
    }
    return attached;
}

std::optional<std::string> RevisionNow(const HistoryRecord& record,
                                       const std::vector<AttachedDrive>& attached) {
    // The first drive that matches vendor, product and node wins; the revision is left out of the
    // match because it is the value being reported.
    for (const AttachedDrive& drive : attached) {
        if (drive.Vendor == record.Vendor && drive.Product == record.Product &&
            drive.Node == record.Node)
            return drive.Revision;
    }
    return std::nullopt;
}

std::string HistoryListLine(const HistoryRecord& record, const std::optional<std::string>& now,
                            bool japanese) {
    const std::string nowPart =
        now ? FillIn(kNow.In(japanese), {{"revision", *now}}) : std::string();
    return FillIn(kLine.In(japanese),
                  {{"time", record.Time},
                   {"vendor", record.Vendor},
                   {"product", record.Product},
                   {"node", record.Node},
                   {"before", record.RevisionBefore},
                   {"version", record.PackageVersion},
                   {"outcome", (record.Completed ? kCompleted : kFailed).In(japanese)},
                   {"readBack", record.RevisionReadBack ? *record.RevisionReadBack
                                                        : std::string(kNotRead.In(japanese))},
                   {"now", nowPart}});
}

int ShowHistory(bool json, bool japanese) {
    HistoryContents history;
    std::string error;
    // An unreadable history prints the reason and gives 1. Skipped lines below are only a warning,
    // and the listing still gives 0.
    if (!ReadHistory(&history, &error)) {
        std::fprintf(stderr, "%s\n",
                     TerminalText(FillIn(kUnreadable.In(japanese), {{"reason", error}})).c_str());
        return 1;
    }
    if (!history.BadLines.empty()) {
        const std::string file = RecordFolder + "/" + kHistoryFileName;
        std::fprintf(stderr, "%s\n",
                     TerminalText(FillIn(kSkipped.In(japanese),
                                         {{"file", file}, {"lines", LineList(history.BadLines)}}))
                         .c_str());
    }
    // Drives are asked only when there is a record to match them with.
    const std::vector<AttachedDrive> attached =
        history.Records.empty() ? std::vector<AttachedDrive>() : AttachedDrivesNow();
    // JSON is printed even with no records, as an empty records array. Text mode prints the empty
    // note on standard error instead.
    if (json) {
        PrintJson(history, attached);
        return 0;
    }
    if (history.Records.empty()) std::fprintf(stderr, "%s\n", kEmpty.In(japanese));
    for (auto record = history.Records.rbegin(); record != history.Records.rend(); ++record) {
        const std::string line = HistoryListLine(*record, RevisionNow(*record, attached), japanese);
        std::printf("%s\n", TerminalText(line).c_str());
    }
    return 0;
}
