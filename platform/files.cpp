/*
 * Reads text files as lines under a size cap and opens package files only by plain names.
 * TextFile::ReadLine pulls 4096-byte pieces from its InputFile, feeds at most kTextFileLimit bytes
 * in total to a TextLineSplitter, and hands out the lines the splitter has completed. The splitter
 * cuts lines at line feeds and stops taking input at a 0x1A byte. Once the input has ended,
 * TakeRest also returns a last line that had no line feed. FileSystem checks a name with
 * IsPlainFileName before its platform-specific open.
 */
#include "platform/files.h"

#include <cstring>

namespace platform {

namespace {
constexpr char kEndOfFile = 0x1A;  // Ctrl-Z ends a text file read in text mode
}

bool TextLineSplitter::Feed(const char* data, size_t size) {
    // After the end-of-file byte has been seen, later bytes are dropped unread.
    if (ended_) return false;
    const char* const end = data + size;
    // Only the part before a 0x1A byte is split into lines; whatever follows it in this piece is
    // never looked at.
    const void* eof = size == 0 ? nullptr : std::memchr(data, kEndOfFile, size);
    const char* const stop = eof != nullptr ? static_cast<const char*>(eof) : end;
    const char* at = data;
    while (at < stop) {
        const void* feed = std::memchr(at, '\n', static_cast<size_t>(stop - at));
        if (feed == nullptr) {
            partial_.append(at, static_cast<size_t>(stop - at));
            break;
        }
        const char* const lineEnd = static_cast<const char*>(feed);
        partial_.append(at, static_cast<size_t>(lineEnd - at));
        // "abc\r\n" gives "abc"; a carriage return elsewhere in the line stays.
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines_.push_back(std::move(partial_));
        // The moved-from string's contents are unspecified, so it is emptied before the next line
        // starts.
        partial_.clear();
        at = lineEnd + 1;
    }
    if (eof != nullptr) ended_ = true;
    return !ended_;
}

bool TextLineSplitter::TakeLine(std::string& line) {
    if (lines_.empty()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

bool TextLineSplitter::TakeRest(std::string& line) {
    if (TakeLine(line)) return true;
    // An empty remainder means the input ended right after a line feed, so no extra empty line is
    // made.
    if (partial_.empty()) return false;
    line = std::move(partial_);
    partial_.clear();
    return true;
}

bool TextFile::ReadLine(std::string& line) {
    for (;;) {
        // Lines that ended within the limit are handed out whatever the read sizes were;
        // the line the limit cut through is not.
        if (splitter_.TakeLine(line)) return true;
        // Neither case calls TakeRest, so the line cut off by a failure or by the limit is never
        // returned.
        if (tooLarge_ || failed_) return false;
        if (atEnd_) return splitter_.TakeRest(line);
        char piece[4096];
        const int64_t got = input_->Read(reinterpret_cast<uint8_t*>(piece), sizeof piece);
        if (got < 0) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            atEnd_ = true;
            continue;
        }
        // Only what fits under the limit is fed; a byte beyond it is too much unless it
        // is the end-of-file byte itself.
        const size_t room = kTextFileLimit - consumed_;
        const size_t size = static_cast<size_t>(got);
        const size_t fed = size < room ? size : room;
        consumed_ += fed;
        // False means a 0x1A byte fell within the fed bytes: the file ends there, even when more
        // bytes follow it.
        if (!splitter_.Feed(piece, fed)) {
            atEnd_ = true;
        } else if (size > room) {
            if (piece[room] == kEndOfFile)
                atEnd_ = true;
            else
                tooLarge_ = true;
        }
    }
}

bool IsPlainFileName(const std::string& name) {
    // The length 2 puts the zero byte itself into the set of characters searched for.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::unique_ptr<InputFile> FileSystem::OpenInFolder(const std::string& folder,
                                                    const std::string& name) {
    // A name that is not plain is refused before the platform's open is ever reached.
    if (!IsPlainFileName(name)) return nullptr;
    return OpenPlainFileInFolder(folder, name);
}

std::unique_ptr<TextFile> FileSystem::OpenText(const std::string& name) {
    std::unique_ptr<InputFile> input = OpenInput(name);
    if (input == nullptr) return nullptr;
    return std::make_unique<TextFile>(std::move(input));
}

}  // namespace platform
