#!/usr/bin/env bash
# The manual page renders without a single warning of man or groff, and says what it must.
# usage: man_page_test.sh <zvfirm.1>
set -uo pipefail
page=$1
[ -f "$page" ] || { echo "FAIL: $page was not built" >&2; exit 1; }
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  echo "FAIL: man --warnings -l $page (status $status):" >&2
  echo "$warnings" >&2
  exit 1
fi
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
failures=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "THE PACKAGE" "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" <<<"$text" || { echo "FAIL: no $section section" >&2; failures=$((failures + 1)); }
done
for variable in ZVFIRM_SIMULATE ZVFIRM_MESSAGE_LOG TMPDIR LANG; do
  grep -qE "^ {7}([A-Z_]+, )*$variable(,|$)" <<<"$text" || { echo "FAIL: $variable not described" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || exit 1
echo "man page: OK"
