/*
 * Shows message boxes as text on a stream. The title and the text are printed first. An Ok box
 * only adds a blank line. Any other box asks y/n, taking Yes from --yes or else reading lines
 * until an answer comes.
 */
#include "cli/terminal_message_boxes.h"

#include <cctype>
#include <string>

#include "cli/terminal_text.h"
#include "config/program_texts.h"

namespace {

constexpr BilingualText kYesNoPrompt{"[y/n] ", "[y/n] (はい/いいえ) "};
constexpr BilingualText kAnswerYesOrNo{"Please answer y or n: ", "y か n で答えて下さい: "};

}  // namespace

TerminalMessageBoxes::TerminalMessageBoxes(std::FILE* output, std::FILE* input, bool answerYes,
                                           bool japanese)
    : output_(output), input_(input), answerYes_(answerYes), japanese_(japanese) {}

// A CR is dropped only when an LF follows it, so "a\r\nb\r" becomes "a\nb\r" before a lone CR is
// escaped.
std::string TerminalLines(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    // The texts carry the package's strings and the drive's answers.
    return TerminalTextLines(lines);
}

int TerminalMessageBoxes::Show(const std::string& text, const std::string& title,
                               platform::MessageIcon /*icon*/, platform::MessageButtons buttons) {
    std::fprintf(output_, "%s\n%s\n", TerminalText(title).c_str(), TerminalLines(text).c_str());
    // Only Ok skips the prompt; any other buttons value is asked as a Yes/No question.
    if (buttons == platform::MessageButtons::Ok) {
        std::fputc('\n', output_);
        std::fflush(output_);
        return platform::kIdOk;
    }
    std::fputs(kYesNoPrompt.In(japanese_), output_);
    bool yes = false;
    if (answerYes_) {
        std::fputs("y (--yes)\n", output_);
        yes = true;
    } else {
        // The prompt is flushed so it is visible before the read blocks.
        std::fflush(output_);
        yes = ReadAnswer();
    }
    std::fputc('\n', output_);
    std::fflush(output_);
    return yes ? platform::kIdYes : platform::kIdNo;
}

bool TerminalMessageBoxes::ReadAnswer() {
    for (;;) {
        if (input_ == nullptr) {
            std::fputs("n (no input)\n", output_);
            return false;
        }
        std::string line;
        int c;
        while ((c = std::fgetc(input_)) != EOF && c != '\n') line += static_cast<char>(c);
        // End of input with nothing read is answered No.
        if (c == EOF && line.empty()) {
            std::fputs("n (end of input)\n", output_);
            return false;
        }
        std::string word;
        // Whitespace is removed and ASCII is lowercased, so " Y e s\r" becomes "yes".
        for (char ch : line)
            if (!std::isspace(static_cast<unsigned char>(ch)))
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (word == "y" || word == "yes" || word == "はい") return true;
        if (word == "n" || word == "no" || word == "いいえ") return false;
        // A final line without an LF that is not an answer gives No instead of another prompt.
        if (c == EOF) return false;
        std::fputs(kAnswerYesOrNo.In(japanese_), output_);
        std::fflush(output_);
    }
}
