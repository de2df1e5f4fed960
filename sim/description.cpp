/*
 * Reads a text description of simulated drives, made of [drive] sections holding key = value
 * lines, with '#' starting a comment. LoadDescriptionFile accepts only a regular file, reads it
 * whole and passes the text to ParseDescription. ParseDescription runs a Parser over the text one
 * line at a time. Each [drive] header appends a DriveDescription, and each later key is assigned
 * to the last one appended. The first bad line stops the parse with a "file:line: message" error.
 * On any failure the caller's vector is left empty, so it holds either every drive of the file or
 * none.
 */
#include "sim/description.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// Limit for image_size and eps_capacity. ParseNumber accepts a value equal to its limit, so
// 0x1000000 itself is allowed.
constexpr uint32_t kMaxBufferBytes = 0x1000000;  // 24-bit WRITE BUFFER offsets and lengths

// Drops spaces, tabs and carriage returns at both ends. Run splits lines on '\n' only, so this
// also removes the '\r' of a CRLF line.
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    // An all-blank text yields an empty view. Without this return, last would also be npos and the
    // substr length would be meaningless.
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Splits on spaces, tabs and commas, so "1, 2,,3" gives "1", "2" and "3", and runs of separators
// make no empty words. The views point into `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t,", pos);
        if (start == std::string_view::npos) {
            break;
        }
        size_t end = text.find_first_of(" \t,", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

// Decimal, or hexadecimal with a 0x prefix; the whole word must be the number.
bool ParseNumber(std::string_view word, uint64_t limit, uint64_t& value) {
    // "0x" alone has size 2, so it stays decimal and then fails on the 'x'. Signs and blanks are
    // never accepted.
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // Only an empty word reaches here, because a hex prefix is stripped only when at least one
    // character follows it.
    if (word.empty()) {
        return false;
    }
    uint64_t result = 0;
    for (const char c : word) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // The limit is checked after every digit, so for limits up to 0xFFFFFFFF the product never
        // overflows. For example, "256" with limit 0xFF passes 2 and 25, then fails at 256. On
        // failure `value` is left untouched.
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (result > limit) {
            return false;
        }
    }
    value = result;
    return true;
}

// Takes one or two hex digits without a prefix and adds "0x" so that ParseNumber reads base 16.
// For example, "1f" gives 0x1F, and "1ff" is rejected by length.
bool ParseHexByte(std::string_view word, uint8_t& value) {
    if (word.empty() || word.size() > 2) {
        return false;
    }
    uint64_t number = 0;
    if (!ParseNumber(std::string("0x") + std::string(word), 0xFF, number)) {
        return false;
    }
    value = static_cast<uint8_t>(number);
    return true;
}

// "KK/AA/QQ", each part one or two hexadecimal digits.
bool ParseSense(std::string_view word, SenseCode& sense) {
    // With no first slash, second is also npos, so one check covers both missing slashes. Extra
    // slashes end up in the last part and make ParseHexByte fail. For example, "5/24/0" gives key
    // 0x05, asc 0x24 and ascq 0x00. The fields already parsed may be written even when a later
    // part fails.
    const size_t first = word.find('/');
    const size_t second = first == std::string_view::npos ? first : word.find('/', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    return ParseHexByte(word.substr(0, first), sense.key) &&
           ParseHexByte(word.substr(first + 1, second - first - 1), sense.asc) &&
           ParseHexByte(word.substr(second + 1), sense.ascq);
}

// A quoted value with every \xNN (two hexadecimal digits) made the byte it names, so that a
// drive's identity can hold any byte (a zero byte, a control character, the quote); any
// other backslash is an ordinary character.
std::string Unescaped(std::string_view quoted) {
    // The quote character itself can only be given as \x22, because Value ends the string at the
    // first quote after the opening one.
    std::string value;
    for (size_t at = 0; at < quoted.size(); ++at) {
        uint8_t byte = 0;
        // Needs the backslash, the 'x' and two characters after them. "\x4" at the end, or "\xg1",
        // keeps the backslash as written.
        if (quoted[at] == '\\' && at + 4 <= quoted.size() && quoted[at + 1] == 'x' &&
            ParseHexByte(quoted.substr(at + 2, 2), byte)) {
            value += static_cast<char>(byte);
            // Together with the loop's own increment, this skips the four characters of the
            // escape. For example, "A\x00B" becomes three bytes.
            at += 3;
        } else {
            value += quoted[at];
        }
    }
    return value;
}

// Parses one description into the caller's vector, keeping the state between lines: which keys the
// current drive has received, the current line number and the last failure message.
class Parser {
public:
    Parser(const std::string& fileName, std::vector<DriveDescription>& drives)
        : fileName_(fileName), drives_(drives) {}

    // The `<=` makes the text after the last newline count as a line even when it is empty. So
    // "a\n" gives the lines "a" and "", and the blank one is skipped. An empty file fails with no
    // [drive] section.
    bool Run(std::string_view text, std::string& error) {
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            ++line_;
            if (!Line(text.substr(pos, end - pos))) {
                error = fileName_ + ":" + std::to_string(line_) + ": " + what_;
                return false;
            }
            // When the line ran to the end of the text, end equals size, and pos becomes size + 1,
            // which ends the loop.
            pos = end + 1;
        }
        if (drives_.empty()) {
            error = fileName_ + ": no [drive] section";
            return false;
        }
        return true;
    }

private:
    // Always returns false, so a check can report and fail in one statement, as in return
    // Fail(...).
    bool Fail(std::string what) {
        what_ = std::move(what);
        return false;
    }

    bool Line(std::string_view raw) {
        std::string_view line = Trim(raw);
        // A '#' counts as a comment start only after the blanks are trimmed. Mid-line comments are
        // handled by StripComment or by Value.
        if (line.empty() || line[0] == '#') {
            return true;
        }
        if (line[0] == '[') {
            // The header may carry a trailing comment, but it is otherwise compared exactly, so "[
            // drive ]" or "[Drive]" is rejected.
            if (StripComment(line) != "[drive]") {
                return Fail("unknown section " + std::string(StripComment(line)) +
                            " (only [drive] is known)");
            }
            DriveDescription drive;
            // The "file:line" of the header, used by PositionValue to name the earlier drive in a
            // clash.
            drive.origin = fileName_ + ":" + std::to_string(line_);
            drives_.push_back(std::move(drive));
            // Keys are counted per drive, so each new section may repeat the previous section's
            // keys.
            seen_.clear();
            return true;
        }
        // The split is at the first '=', so a value may itself contain '='. A line such as "= x"
        // gives an empty key and fails as an unknown key.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return Fail("expected 'key = value'");
        }
        const std::string key(Trim(line.substr(0, equals)));
        // A key before any header fails before its value is parsed.
        if (drives_.empty()) {
            return Fail("'" + key + "' outside a [drive] section");
        }
        std::string value;
        if (!Value(line.substr(equals + 1), value)) {
            return false;
        }
        // Checked after the value parsed, so a bad value is reported before a repeat. Every fault
        // line appends its own Fault, so fault may repeat.
        if (key != "fault" && !seen_.insert(key).second) {
            return Fail("'" + key + "' given twice for one drive");
        }
        return Assign(drives_.back(), key, value);
    }

    // An unquoted value cannot contain '#', since everything from the first one on is dropped.
    static std::string_view StripComment(std::string_view text) {
        const size_t hash = text.find('#');
        return Trim(hash == std::string_view::npos ? text : text.substr(0, hash));
    }

    // The value after '=': a quoted string keeps its blanks; otherwise a '#' starts a
    // comment and surrounding blanks are dropped.
    bool Value(std::string_view text, std::string& value) {
        // After the quotes are found, escapes are resolved by Unescaped. An empty unquoted value
        // gives "", which Text pads and every numeric key rejects.
        text = Trim(text);
        if (!text.empty() && text[0] == '"') {
            const size_t close = text.find('"', 1);
            if (close == std::string_view::npos) {
                return Fail("missing closing quote");
            }
            const std::string_view rest = Trim(text.substr(close + 1));
            // Only blanks or a comment may follow the closing quote.
            if (!rest.empty() && rest[0] != '#') {
                return Fail("unexpected text after the closing quote");
            }
            value = Unescaped(text.substr(1, close - 1));
            return true;
        }
        value = std::string(StripComment(text));
        return true;
    }

    // Pads to exactly `width` bytes, so vendor "ACME" becomes "ACME" followed by four spaces. A
    // longer value is rejected, not cut. Width counts bytes after unescaping, so \x00 counts as
    // one.
    bool Text(const std::string& key, const std::string& value, size_t width, char pad,
              std::string& field) {
        if (value.size() > width) {
            return Fail("'" + key + "' is longer than " + std::to_string(width) + " characters");
        }
        field = value;
        field.resize(width, pad);
        return true;
    }

    bool Number(const std::string& key, const std::string& value, uint64_t limit,
                uint64_t& number) {
        if (!ParseNumber(value, limit, number)) {
            return Fail("'" + key + "' needs a number from 0 to " + std::to_string(limit) +
                        ", not '" + value + "'");
        }
        return true;
    }

    // The static_cast keeps every accepted value only when Field can hold `limit`, so a new key's
    // limit must fit its field's type.
    template <typename Field>
    bool NumberField(const std::string& key, const std::string& value, uint64_t limit,
                     Field& field) {
        uint64_t number = 0;
        if (!Number(key, value, limit, number)) {
            return false;
        }
        field = static_cast<Field>(number);
        return true;
    }

    // Only lowercase "yes" and "no" are accepted.
    bool YesNo(const std::string& key, const std::string& value, bool& field) {
        if (value == "yes") {
            field = true;
        } else if (value == "no") {
            field = false;
        } else {
            return Fail("'" + key + "' needs yes or no, not '" + value + "'");
        }
        return true;
    }

    // Keys are matched in order, and any key not listed fails. The flash_ms limit is one hour in
    // milliseconds, and the chunk delays are limited to ten minutes.
    bool Assign(DriveDescription& drive, const std::string& key, const std::string& value) {
        if (key == "vendor") return Text(key, value, 8, ' ', drive.vendor);
        if (key == "product") return Text(key, value, 16, ' ', drive.product);
        if (key == "revision") return Text(key, value, 4, ' ', drive.revision);
        if (key == "device_type") return NumberField(key, value, 0xFF, drive.deviceType);
        if (key == "inquiry_byte3") return NumberField(key, value, 0xFF, drive.inquiryByte3);
        if (key == "inquiry_flaps") return NumberField(key, value, 0xFFFFFFFF, drive.inquiryFlaps);
        if (key == "medium") return MediumValue(value, drive.medium);
        if (key == "position") return PositionValue(value, drive);
        if (key == "flash_ms") return NumberField(key, value, 3600000, drive.flashMs);
        if (key == "chunk_delay_ms") return NumberField(key, value, 600000, drive.chunkDelayMs);
        if (key == "final_chunk_delay_ms") {
            return NumberField(key, value, 600000, drive.finalChunkDelayMs);
        }
        if (key == "image_size") return NumberField(key, value, kMaxBufferBytes, drive.imageSize);
        if (key == "check_identity") return YesNo(key, value, drive.checkIdentity);
        if (key == "board_version") return NumberField(key, value, 0xFF, drive.boardVersion);
        if (key == "eps_version") {
            // The flag is set before the length check. If that check fails, the whole parse fails
            // and the vector is cleared, so the flag is never seen.
            drive.hasSecondary = true;
            // Padded with zero bytes rather than spaces, to seven bytes.
            return Text(key, value, 7, '\0', drive.secondaryVersion);
        }
        if (key == "eps_commit_version") {
            drive.hasCommitVersion = true;
            return Text(key, value, 7, '\0', drive.secondaryCommitVersion);
        }
        if (key == "eps_capacity") {
            return NumberField(key, value, kMaxBufferBytes, drive.secondaryCapacity);
        }
        if (key == "eps_readback_corrupt") return CorruptionList(key, value, drive);
        if (key == "fault") return FaultValue(value, drive);
        return Fail("unknown key '" + key + "'");
    }

    bool MediumValue(const std::string& value, Medium& medium) {
        if (value == "empty") {
            medium = Medium::Empty;
        } else if (value == "open") {
            medium = Medium::Open;
        } else if (value == "loaded") {
            medium = Medium::Loaded;
        } else {
            return Fail("'medium' needs empty, open or loaded, not '" + value + "'");
        }
        return true;
    }

    // "E:" (a drive letter D to Z, either case) or "(a,t)" (host adapter and target, each
    // 0 to 254, so that the bus's counts still fit a byte); no two drives share one.
    bool PositionValue(const std::string& value, DriveDescription& drive) {
        // A letter is accepted in either case and stored uppercase. A, B and C are refused after
        // uppercasing, so "c:" fails.
        DrivePosition position;
        if (value.size() == 2 && value[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(value[0]))) {
            position.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
            if (position.letter < 'D') {
                return Fail("'position' needs a drive letter from D: to Z:, not '" + value + "'");
            }
        } else if (!AddressValue(value, position)) {
            return Fail(
                "'position' needs a drive letter (E:) or an adapter and target ((0,1)), not '" +
                value + "'");
        }
        // Compares only the drives before the last, because the last is the one being filled. A
        // letter is matched only against letters, and an address only against drives that have
        // one. Two "(0,1)" drives fail at the second, naming the first's origin.
        for (size_t i = 0; i + 1 < drives_.size(); ++i) {
            const DrivePosition& other = drives_[i].position;
            const bool same = position.letter != 0
                                  ? other.letter == position.letter
                                  : other.hasAddress && other.adapter == position.adapter &&
                                        other.target == position.target;
            if (same) {
                return Fail("'position' " + value + " is already the place of the drive at " +
                            drives_[i].origin);
            }
        }
        drive.position = position;
        return true;
    }

    // "(0,1)" is the shortest accepted form. Blanks around each number are trimmed, so "( 0 , 1 )"
    // is accepted too. Words such as "E" without a colon also land here and fail.
    static bool AddressValue(const std::string& value, DrivePosition& position) {
        if (value.size() < 5 || value.front() != '(' || value.back() != ')') {
            return false;
        }
        const std::string_view inside = std::string_view(value).substr(1, value.size() - 2);
        const size_t comma = inside.find(',');
        if (comma == std::string_view::npos) {
            return false;
        }
        uint64_t adapter = 0;
        uint64_t target = 0;
        if (!ParseNumber(Trim(inside.substr(0, comma)), 254, adapter) ||
            !ParseNumber(Trim(inside.substr(comma + 1)), 254, target)) {
            return false;
        }
        position.hasAddress = true;
        position.adapter = static_cast<uint8_t>(adapter);
        position.target = static_cast<uint8_t>(target);
        return true;
    }

    // Every word must be a count up to 0xFFFFFF, so "16, 0x20" appends 16 and 32. A value of only
    // blanks and commas appends nothing and fails below.
    bool CorruptionList(const std::string& key, const std::string& value, DriveDescription& drive) {
        for (const std::string_view word : Words(value)) {
            uint64_t count = 0;
            if (!Number(key, std::string(word), 0xFFFFFF, count)) {
                return false;
            }
            drive.readBackCorruption.push_back(static_cast<uint32_t>(count));
        }
        if (drive.readBackCorruption.empty()) {
            return Fail("'eps_readback_corrupt' needs a list of byte counts");
        }
        return true;
    }

    // "<trigger> : <effect>", see sim/README.md.
    bool FaultValue(const std::string& value, DriveDescription& drive) {
        // Split at the first colon. Sense codes use slashes, so they never clash with it.
        const size_t colon = value.find(':');
        if (colon == std::string::npos) {
            return Fail("'fault' needs '<which command> : <effect>'");
        }
        // For example, "chunk 3 : sense 3/0C/00" gives trigger Chunk, ordinal 3, and a Sense
        // effect with key 3, asc 0x0C and ascq 0. The fault is appended only when both halves
        // parse.
        Fault fault;
        if (!FaultTriggerValue(Words(std::string_view(value).substr(0, colon)), fault) ||
            !FaultEffectValue(Words(std::string_view(value).substr(colon + 1)), fault)) {
            return false;
        }
        drive.faults.push_back(fault);
        return true;
    }

    bool Ordinal(std::string_view word, bool zeroAllowed, uint32_t& ordinal) {
        uint64_t number = 0;
        // Zero is allowed only for chunk, as FaultTriggerValue passes it. Every other ordinal
        // counts from 1.
        if (!ParseNumber(word, 0xFFFFFFFF, number) || (!zeroAllowed && number == 0)) {
            return Fail(std::string("fault: '") + std::string(word) + "' is not " +
                        (zeroAllowed ? "a number" : "a count from 1"));
        }
        ordinal = static_cast<uint32_t>(number);
        return true;
    }

    // After the name come an optional code byte, for opcode, write_buffer and read_buffer, and
    // then at most one ordinal. With no ordinal, command, chunk and tur_after_flash fail, and the
    // others set every. For example, "opcode 0x28" hits every match, and "opcode 0x28 2" sets
    // ordinal 2.
    bool FaultTriggerValue(const std::vector<std::string_view>& words, Fault& fault) {
        if (words.empty()) {
            return Fail("fault: which command is missing");
        }
        const std::string_view name = words[0];
        struct Kind {
            const char* name;
            FaultTrigger trigger;
            bool takesCode;      // an opcode or buffer id follows the name
            bool ordinalNeeded;  // without an ordinal the fault hits every match
        };
        static const Kind kinds[] = {
            {"command", FaultTrigger::Command, false, true},
            {"opcode", FaultTrigger::Opcode, true, false},
            {"chunk", FaultTrigger::Chunk, false, true},
            {"final", FaultTrigger::Final, false, false},
            {"write_buffer", FaultTrigger::WriteBuffer, true, false},
            {"read_buffer", FaultTrigger::ReadBuffer, true, false},
            {"tur_after_flash", FaultTrigger::TestUnitReadyAfterFlash, false, true},
        };
        for (const Kind& kind : kinds) {
            if (name != kind.name) {
                continue;
            }
            fault.trigger = kind.trigger;
            size_t next = 1;
            if (kind.takesCode) {
                uint64_t code = 0;
                // The code may be decimal or 0x-prefixed, with a limit of one byte.
                if (words.size() < 2 || !ParseNumber(words[1], 0xFF, code)) {
                    return Fail("fault: '" + std::string(name) + "' needs a byte value");
                }
                fault.code = static_cast<uint8_t>(code);
                next = 2;
            }
            if (words.size() > next + 1) {
                return Fail("fault: too many words in '" + std::string(name) + "'");
            }
            if (words.size() == next) {
                if (kind.ordinalNeeded) {
                    return Fail("fault: '" + std::string(name) + "' needs a number");
                }
                fault.every = true;
                return true;
            }
            return Ordinal(words[next], kind.trigger == FaultTrigger::Chunk, fault.ordinal);
        }
        return Fail("fault: unknown command selector '" + std::string(name) + "'");
    }

    bool FaultEffectValue(const std::vector<std::string_view>& words, Fault& fault) {
        // Word counts are exact, so the sense triple must be written without blanks inside it, and
        // anything after a one-word effect fails.
        if (words.size() == 2 && words[0] == "sense") {
            fault.effect = FaultEffect::Sense;
            if (!ParseSense(words[1], fault.sense)) {
                return Fail("fault: sense needs KK/AA/QQ in hexadecimal, not '" +
                            std::string(words[1]) + "'");
            }
            return true;
        }
        if (words.size() == 1 && words[0] == "busy") {
            fault.effect = FaultEffect::Busy;
            return true;
        }
        if (words.size() == 1 && words[0] == "timeout") {
            fault.effect = FaultEffect::TimeOut;
            return true;
        }
        if (words.size() == 1 && words[0] == "vanish") {
            fault.effect = FaultEffect::Vanish;
            return true;
        }
        return Fail("fault: the effect must be 'sense KK/AA/QQ', busy, timeout or vanish");
    }

    // References to the caller's file name and vector. They must outlive the Parser, and
    // ParseDescription keeps both alive for the whole Run.
    const std::string& fileName_;
    std::vector<DriveDescription>& drives_;
    // Keys already given in the current [drive] section. It is cleared at each header.
    std::set<std::string> seen_;
    // Number of the line being parsed, counted from 1 once Run has started it.
    unsigned line_ = 0;
    // Message of the last Fail, which Run prefixes with the file name and line.
    std::string what_;
};

}  // namespace

bool ParseDescription(std::string_view text, const std::string& fileName,
                      std::vector<DriveDescription>& drives, std::string& error) {
    // Cleared before and after a failed parse, so the caller never sees drives from an earlier
    // call or a partial parse.
    drives.clear();
    Parser parser(fileName, drives);
    if (!parser.Run(text, error)) {
        drives.clear();
        return false;
    }
    return true;
}

namespace {

// Opens `path` only when it is a regular file, found out without opening it: a device named
// here would have its driver opened, and a FIFO would block. The file opened is the one
// looked up, reached again through its O_PATH descriptor. -1 with `error` set otherwise.
int OpenRegularFile(const std::string& path, std::string& error) {
    // O_PATH follows symlinks, so a link to a regular file is accepted. The lookup descriptor is
    // closed on every path below.
    const int lookedUp = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (lookedUp < 0) {
        error = path + ": cannot be opened";
        return -1;
    }
    struct stat info {};
    int fd = -1;
    // fstat works on an O_PATH descriptor, so the type is checked without opening the file for
    // reading.
    if (fstat(lookedUp, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": is not a regular file";
    } else {
        // Reopening through /proc/self/fd opens the very file that was checked, even if the path
        // is renamed or replaced in between. Without /proc this open fails and is reported as
        // cannot be opened.
        const std::string reopen = "/proc/self/fd/" + std::to_string(lookedUp);
        fd = open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) error = path + ": cannot be opened";
    }
    close(lookedUp);
    return fd;
}

}  // namespace

// Clears the vector first, so an open or read failure also leaves it empty. The path doubles as
// the file name in messages and origins.
bool LoadDescriptionFile(const std::string& path, std::vector<DriveDescription>& drives,
                         std::string& error) {
    drives.clear();
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return false;
    std::string text;
    char piece[4096];
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        // A read interrupted by a signal is retried. Any other error closes the file and fails.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            error = path + ": cannot be read";
            return false;
        }
        if (got == 0) break;
        // The whole file is collected in memory before parsing, in pieces of up to 4096 bytes,
        // with no size limit.
        text.append(piece, static_cast<size_t>(got));
    }
    close(fd);
    return ParseDescription(text, path, drives, error);
}

}  // namespace sim
