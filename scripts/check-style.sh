#!/usr/bin/env bash
# Checks the conventions of CONTRIBUTING.md that a machine can check, and fails (exit 1)
# naming each file and line that breaks one. scripts/test.sh runs it first.
#
#  1. format      every C++ file as clang-format (.clang-format at the top) leaves it.
#  2. opcodes     no SCSI operation code written as a number outside platform/scsi_codes.h,
#                 sim/ (which keeps its own list on purpose) and tests/. A heuristic: it
#                 catches, where a command block is a variable whose name holds "cdb" (any
#                 case), a numeric literal stored into or compared with its byte 0
#                 (`cdb[0] = 0x3B`, `Cdb[0] == 0x12`), a command block initialised
#                 with a non-zero literal first (`uint8_t cdb[12] = {0x12, ...}`), a non-zero
#                 hex literal passed right after a command block (`FillBufferCdb(cdb, 0x3B,
#                 ...)`), and a constant or macro named after a SCSI command or an opcode
#                 given a literal (`constexpr uint8_t kInquiry = 0x12;`, `kOpFoo = 0xF5`,
#                 `#define OPCODE_X 0x12`). An opcode
#                 reached through another path (an unrelated variable, arithmetic) goes
#                 unseen.
#  3. sources     a header `foo.h` that declares a function without its body, or an extern
#                 variable, has `foo.cpp` beside it. A header of only interfaces (pure
#                 virtual functions), records, constants, templates and inline functions
#                 needs none. Declarations are looked for at namespace and class scope.
#  4. substitutes no product target links a test target: the targets made under tests/ and
#                 platform/substitute/ (zv_test_support, zv_platform_substitute, ...) are
#                 named in no CMake file outside those folders, and no source outside them
#                 includes their headers.
#  5. shell       shellcheck passes on every shell script in scripts/.
#
# Files are the ones git knows (tracked, and new ones not ignored), so build folders are left
# out. Needs clang-format and shellcheck (scripts/install-deps.sh brings both).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2

failed=()
broken() {
  echo "check-style: $1" >&2
  shift
  [ $# -gt 0 ] && printf '  %s\n' "$@" >&2
  failed+=("$1")
}

for tool in clang-format shellcheck python3 git; do
  command -v "$tool" >/dev/null || { echo "check-style: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

# Without git's list there is nothing to check, and an empty check would pass: refuse.
if ! listing=$(git ls-files -z --cached --others --exclude-standard | tr '\0' '\n') ||
   [ -z "$listing" ]; then
  echo "check-style: git lists no files here (run it in a git checkout of zvfirm)" >&2
  exit 2
fi
files=()
while IFS= read -r file; do
  [ -f "$file" ] && files+=("$file")
done <<<"$listing"

cpp_files=()
shell_files=()
for file in "${files[@]}"; do
  case "$file" in
    *.cpp | *.h) cpp_files+=("$file") ;;
    scripts/*.sh) shell_files+=("$file") ;;
  esac
done

# 1. format
if ! output=$(clang-format --dry-run -Werror "${cpp_files[@]}" 2>&1); then
  mapfile -t lines < <(grep -E '^[^ ].*: error:' <<<"$output" | cut -d: -f1 | sort -u)
  broken "format: not as clang-format leaves them (run clang-format -i on them)" "${lines[@]}"
fi

# 2 and 3 read C++ text: one small Python program each, fed the file list.
opcode_hits=$(printf '%s\0' "${cpp_files[@]}" | python3 -c '
import re, sys
files = [f for f in sys.stdin.read().split("\0") if f]
literal = r"(?:0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?"
block = r"\b\w*(?:cdb|Cdb|CDB)\w*"
commands = (r"(?:TestUnitReady|Inquiry|ExternalInquiry|MelcoInquiry|StartStopUnit|StartStop|"
            r"WriteBuffer|ReadBuffer|ReadBoardInfo|BoardInfo|WriteVendorData|VendorData|"
            r"RequestSense|ModeSense|ModeSelect|ReadCapacity|Read10|Write10)")
patterns = [
    re.compile(block + r"\s*\[\s*0\s*\]\s*(?:=|==|!=)\s*" + literal + r"\b"),
    re.compile(block + r"\s*(?:\[[^]]*\])?\s*=?\s*\{\s*(?:0[xX]0*[1-9A-Fa-f][0-9A-Fa-f]*|[1-9][0-9]*)\b"),
    re.compile(r"\(\s*" + block + r"\s*,\s*0[xX]0*[1-9A-Fa-f][0-9A-Fa-f]*\b"),
    re.compile(r"\bk(?:Op[A-Z]\w*|" + commands + r")\s*=\s*" + literal + r"\b"),
    re.compile(r"#\s*define\s+\w*(?:\bOP_|_OP_|OPCODE)\w*\s+" + literal + r"\b"),
]
for path in files:
    if path.startswith(("tests/", "sim/")) or path == "platform/scsi_codes.h":
        continue
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            code = line.split("//", 1)[0]
            if any(p.search(code) for p in patterns):
                print("%s:%d: %s" % (path, number, line.strip()))
')
if [ -n "$opcode_hits" ]; then
  mapfile -t lines <<<"$opcode_hits"
  broken "opcodes: SCSI operation codes written as numbers; name them in platform/scsi_codes.h" "${lines[@]}"
fi

missing_sources=$(printf '%s\0' "${cpp_files[@]}" | python3 -c '
import os, re, sys
files = set(f for f in sys.stdin.read().split("\0") if f)
scope_opener = re.compile(r"\b(namespace|class|struct|union|enum)\b|extern\s*\"C\"")
skip = re.compile(r"^\s*(#|typedef\b|using\b|friend\b|return\b|static_assert\b|template\b)")
# A declaration ends a statement at scope level with ")" plus qualifiers, and has no
# body, no "= 0", "= delete" or "= default".
function_end = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?;\s*$")
extern_variable = re.compile(r"^\s*extern\s+(?!\"C\")[^(]*;\s*$")

def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"\"(?:\\.|[^\"\\])*\"", "\"\"", text)
    return re.sub(r"\x27(?:\\.|[^\x27\\])*\x27", "0", text)

def declarations(text):
    """Statements at namespace or class scope that declare what a source must define."""
    found = []
    stack = []  # True for a scope (namespace, class), False for a body or initialiser
    statement = ""
    for char in strip(text):
        if char == "{":
            stack.append(bool(scope_opener.search(statement)) and "=" not in statement)
            statement = ""
        elif char == "}":
            if stack:
                stack.pop()
            statement = ""
        elif char == ";":
            statement += char
            if all(stack):
                flat = " ".join(statement.split())
                if not skip.search(flat) and "=" not in flat.split("(")[0] and \
                        not re.search(r"=\s*(0|delete|default)\s*;$", flat) and \
                        (function_end.search(flat) or extern_variable.search(flat)):
                    found.append(flat)
            statement = ""
        elif char == "\n" and statement.lstrip().startswith("#"):
            statement = ""
        elif char == ":" and re.search(r"\b(public|private|protected)\s*$", statement):
            statement = ""
        else:
            statement += char
    return found

for header in sorted(f for f in files if f.endswith(".h")):
    if header.startswith("tests/"):
        continue
    if header[:-2] + ".cpp" in files:
        continue
    with open(header, encoding="utf-8", errors="replace") as source:
        found = declarations(source.read())
    if found:
        print("%s: declares %s" % (header, found[0][:100]))
')
if [ -n "$missing_sources" ]; then
  mapfile -t lines <<<"$missing_sources"
  broken "sources: headers that declare functions or extern variables but have no .cpp of their name" "${lines[@]}"
fi

# 4. substitutes
test_targets=()
for file in "${files[@]}"; do
  case "$file" in
    tests/*CMakeLists.txt | platform/substitute/CMakeLists.txt)
      mapfile -t -O "${#test_targets[@]}" test_targets < <(
        sed -n 's/^[[:space:]]*\(add_library\|add_executable\|zv_library\|zv_add_test_suite\)([[:space:]]*\([A-Za-z0-9_-][A-Za-z0-9_-]*\).*/\2/p' "$file")
      ;;
  esac
done
product_cmake=()
product_sources=()
for file in "${files[@]}"; do
  case "$file" in
    tests/* | platform/substitute/*) ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake) product_cmake+=("$file") ;;
    *.cpp | *.h) product_sources+=("$file") ;;
  esac
done
substitute_hits=()
if [ ${#test_targets[@]} -gt 0 ]; then
  pattern="\\b($(IFS='|'; echo "${test_targets[*]}"))\\b"
  mapfile -t substitute_hits < <(grep -nE "$pattern" "${product_cmake[@]}" /dev/null)
fi
mapfile -t -O "${#substitute_hits[@]}" substitute_hits < <(
  grep -nE '#[[:space:]]*include[[:space:]]*"(tests/|platform/substitute/)' "${product_sources[@]}" /dev/null)
if [ ${#substitute_hits[@]} -gt 0 ]; then
  broken "substitutes: product code names a test target or includes a test header" "${substitute_hits[@]}"
fi

# 5. shell
if ! output=$(shellcheck "${shell_files[@]}" 2>&1); then
  mapfile -t lines <<<"$output"
  broken "shell: shellcheck finds faults in scripts/" "${lines[@]}"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "check-style: ${#failed[@]} of 5 rules broken" >&2
  exit 1
fi
echo "check-style: format, opcodes, sources, substitutes, shell: all hold (${#cpp_files[@]} C++ files, ${#shell_files[@]} scripts)"
