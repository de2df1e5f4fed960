// The parts of the one JSON document that --json prints on standard output in place of
// the text of --list, --dry-run and --update: the package, a drive, a step of the dry run's
// plan. Strings hold the values as they are (the document's own escaping makes control
// characters harmless to a terminal); bytes that are not UTF-8 are written as U+FFFD.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/dry_run_services.h"

// The layout's version, the "format" field of every document: raised when a field changes
// its meaning or goes away, not when one is added.
constexpr int kJsonFormat = 1;

// {"folder", "version", "files": [{"name", "sha256"}]} from Config: the folder the package
// was read from (made absolute), the package's firmware version, and the hash of each file
// the update uses, the configuration file first (null for one that could not be read).
nlohmann::ordered_json PackageJson(const std::string& packageFolder);

// {"index", "display", "vendor", "product", "revision", "transport", "connection",
// "nodes": {"block", "generic"}} for DriveTable[index]: the text the list shows, the
// identity without its padding blanks (vendor and product as discovery read them), and how the
// drive is attached (connection "unknown" and no nodes for a drive reached through the ASPI
// manager, which has no drive letter to ask about).
nlohmann::ordered_json DriveJson(uint32_t index);

// {"kind": "sent" | "not-sent" | "wait", "cdb", "data_length", "wait_ms", "text"}: the
// command block in hexadecimal ("" for a wait), and the line the text plan prints.
nlohmann::ordered_json StepJson(const PlannedStep& step);

// The document as text, indented, with a line feed at its end. Never throws.
std::string JsonText(const nlohmann::ordered_json& document);
