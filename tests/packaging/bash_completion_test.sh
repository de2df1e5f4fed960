#!/usr/bin/env bash
# The bash completion of zvfirm: options, nothing guessed after --drive, and for the package
# argument folders and configuration files only.
# usage: bash_completion_test.sh <completion file>
set -uo pipefail
completion=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zvfirm-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir pkg "My Package" -- -odd
touch Setup.INI zorvfirm.ini image.BIN notes.txt readme.ini.txt pkg/FW.Ini pkg/FW.BIN
# shellcheck source=/dev/null
source "$completion"

failures=0
# Completes the command line $1 (the last word is the one being completed, empty after a
# trailing blank) and compares the sorted offers with $2 (one per line).
check() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zvfirm
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  expected=$(printf '%s\n' "$expected" | sort)
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$line' offered:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected" >&2
    failures=$((failures + 1))
  fi
}

check "zvfirm --li" "--list"
check "zvfirm --ch" "--choose-package"
check "zvfirm --dr" $'--drive\n--dry-run'
check "zvfirm -" $'--choose-package\n--list\n--dry-run\n--update\n--describe-drive\n--history\n--drive\n--yes\n-y\n--json\n--log\n--help\n-h\n--version'
check "zvfirm --describe-drive " ""
check "zvfirm --update --drive 0 --log no" "notes.txt"
check "zvfirm --update --drive " ""
check "zvfirm " $'pkg\nMy Package\n-odd\nSetup.INI\nzorvfirm.ini'
check "zvfirm --list p" "pkg"
check "zvfirm --choose-package pkg/" "pkg/FW.Ini"
check "zvfirm --list S" "Setup.INI"
check "zvfirm --list image" ""
check "zvfirm -- -" "-odd"

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: OK"
