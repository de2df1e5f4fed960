/*
 * Converts history records to and from single-line JSON with nlohmann::json. Writing always emits
 * every field, with null for empty optional strings and for a missing read-back revision. Reading
 * parses without exceptions and requires time and one of the two outcomes. Every other field may
 * be missing or null, but a field of the wrong type rejects the line. ReadHistoryLine fills a
 * local record and moves it out only on success, so a rejected line leaves the caller's record
 * unchanged.
 */
#include "record/history_record.h"

#include <ctime>

namespace {

using nlohmann::json;

constexpr char kCompleted[] = "completed";
constexpr char kFailed[] = "failed";

// Empty becomes null, which TakeString reads back as empty, so the value survives a round trip.
json StringOrNull(const std::string& text) { return text.empty() ? json() : json(text); }

// A string field: true when it is missing (left empty) or a string; `required` fields must
// be there.
bool TakeString(const json& object, const char* key, std::string* value, bool required = false) {
    const auto field = object.find(key);
    // Null counts as missing, since StringOrNull writes empty strings as null.
    if (field == object.end() || field->is_null()) return !required;
    if (!field->is_string()) return false;
    *value = field->get<std::string>();
    return true;
}

bool TakeFiles(const json& object, std::vector<PackageFileHash>* files) {
    const auto field = object.find("package_files");
    if (field == object.end() || field->is_null()) return true;
    if (!field->is_array()) return false;
    for (const json& entry : *field) {
        if (!entry.is_object()) return false;
        PackageFileHash file;
        // Each file needs a name; its sha256 may be null, as written for a file that could not be
        // read.
        if (!TakeString(entry, "name", &file.Name, true) || !TakeString(entry, "sha256", &file.Hex))
            return false;
        files->push_back(file);
    }
    return true;
}

bool TakeDrive(const json& object, HistoryRecord* record) {
    const auto field = object.find("drive_before");
    if (field == object.end() || field->is_null()) return true;
    return field->is_object() && TakeString(*field, "vendor", &record->Vendor) &&
           TakeString(*field, "product", &record->Product) &&
           TakeString(*field, "revision", &record->RevisionBefore);
}

}  // namespace

std::string HistoryTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = "";
    // When gmtime_r fails, the result is the empty string, since text starts empty.
    if (gmtime_r(&now, &utc) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

json HistoryJson(const HistoryRecord& record) {
    json files = json::array();
    for (const PackageFileHash& file : record.PackageFiles)
        files.push_back({{"name", file.Name}, {"sha256", StringOrNull(file.Hex)}});
    json line = {
        {"time", record.Time},
        {"zvfirm_version", record.ZvfirmVersion},
        {"package_folder", record.PackageFolder},
        {"package_files", files},
        {"drive_before",
         {{"vendor", record.Vendor},
          {"product", record.Product},
          {"revision", record.RevisionBefore}}},
        {"node", record.Node},
        {"transport", record.Transport},
        {"package_version", record.PackageVersion},
        {"outcome", record.Completed ? kCompleted : kFailed},
        {"outcome_text", record.OutcomeText},
        {"revision_read_back", record.RevisionReadBack ? json(*record.RevisionReadBack) : json()},
        {"log", StringOrNull(record.LogPath)},
    };
    return line;
}

std::string HistoryLine(const HistoryRecord& record) {
    // An indent of -1 gives one line; error_handler_t::replace writes bytes that are not UTF-8 as
    // U+FFFD instead of throwing.
    return HistoryJson(record).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ReadHistoryLine(const std::string& line, HistoryRecord* record) {
    // The false argument turns off exceptions: a line that is not JSON yields a discarded value,
    // which is checked next.
    const json object = json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return false;
    HistoryRecord read;
    std::string outcome;
    std::string readBack;
    if (!TakeString(object, "time", &read.Time, true) ||
        !TakeString(object, "outcome", &outcome, true) ||
        (outcome != kCompleted && outcome != kFailed) ||
        !TakeString(object, "zvfirm_version", &read.ZvfirmVersion) ||
        !TakeString(object, "package_folder", &read.PackageFolder) ||
        !TakeFiles(object, &read.PackageFiles) || !TakeDrive(object, &read) ||
        !TakeString(object, "node", &read.Node) ||
        !TakeString(object, "transport", &read.Transport) ||
        !TakeString(object, "package_version", &read.PackageVersion) ||
        !TakeString(object, "outcome_text", &read.OutcomeText) ||
        !TakeString(object, "log", &read.LogPath))
        return false;
    const auto field = object.find("revision_read_back");
    // A read-back given as a string sets the optional; missing or null leaves it empty, which
    // HistoryJson writes back as null.
    if (field != object.end() && !field->is_null()) {
        if (!field->is_string()) return false;
        read.RevisionReadBack = field->get<std::string>();
    }
    read.Completed = outcome == kCompleted;
    *record = std::move(read);
    return true;
}
