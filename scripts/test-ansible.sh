#!/usr/bin/env bash
# Runs the Ansible example (examples/ansible/zvfirm-update.yml) with ansible-playbook against
# this machine: two inventory hosts, both on a local connection, each with the demo package,
# a simulated drive and a records folder of its own, and no system bus. Checks what the
# controller collected: the listing, each update's result and the history record; and that
# a failed update on the first host stops the run before the second host is touched.
#
# usage: scripts/test-ansible.sh [build folder]   (default: build/, or $ZVFIRM_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ZVFIRM_BUILD_DIR:-$top/build}}
zvfirm=$build/ui/zvfirm
make_image=$build/sim/zvfirm-make-image
playbook=$top/examples/ansible/zvfirm-update.yml
for tool in ansible-playbook python3; do
  command -v "$tool" >/dev/null || { echo "test-ansible: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ ! -x "$zvfirm" ] || [ ! -x "$make_image" ]; then
  echo "test-ansible: build $build first" >&2
  exit 1
fi
# The hosts run zvfirm from another folder.
zvfirm=$(cd "$(dirname "$zvfirm")" && pwd)/zvfirm

work=$(mktemp -d "${TMPDIR:-/tmp}/zvfirm-ansible-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Nothing of the run lands in the real home, and no power request reaches the machine.
export XDG_STATE_HOME=$work/controller-state
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus
export ANSIBLE_HOME=$work/ansible-home ANSIBLE_LOCAL_TEMP=$work/ansible-tmp
export ANSIBLE_REMOTE_TEMP=$work/ansible-remote-tmp ANSIBLE_NOCOLOR=1
export ANSIBLE_CONFIG=$work/no-ansible.cfg

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# A host of the inventory: its package (the demo's), its drive ($2: more lines of the demo
# drive's description) and its records folder, all under $work/$1.
make_host() {
  local folder=$work/$1
  rm -rf "$folder"
  mkdir -p "$folder/package" "$folder/state"
  cp "$top/examples/demo/zorvfirm.ini" "$folder/package/"
  "$make_image" "$folder/package/ZV314K.BIN" >/dev/null
  { cat "$top/examples/demo/demo-drive.sim"; printf '%s' "$2"; } >"$folder/drive.sim"
}

# Writes the inventory $1 (YAML, written as JSON) of the hosts $2...: each on a local
# connection, with its own package, drive and records folder.
write_inventory() {
  python3 - "$work" "$zvfirm" "$DBUS_SYSTEM_BUS_ADDRESS" "$@" <<'PYTHON'
import json, sys
work, zvfirm, bus, inventory = sys.argv[1:5]
hosts = {}
for host in sys.argv[5:]:
    folder = work + "/" + host
    hosts[host] = {
        "ansible_connection": "local", "ansible_python_interpreter": sys.executable,
        "zvfirm_program": zvfirm, "zvfirm_package": folder + "/package",
        "zvfirm_environment": {"ZVFIRM_SIMULATE": folder + "/drive.sim",
                               "XDG_STATE_HOME": folder + "/state",
                               "DBUS_SYSTEM_BUS_ADDRESS": bus, "LANG": "C"}}
with open(inventory, "w") as out:
    json.dump({"all": {"hosts": hosts}}, out, indent=2)
PYTHON
}

# Runs the playbook on the inventory $1 with the records collected into $2; its output is
# kept in $2.log.
run_playbook() {
  (cd "$work" && ansible-playbook -i "$1" -e "zvfirm_collect_dir=$2" "$playbook") >"$2.log" 2>&1
}

# Checks the records collected for host $1 in $2 after a successful update of its drive 0.
check_collected() {
  python3 - "$2/$1" <<'PYTHON'
import json, pathlib, sys
folder = pathlib.Path(sys.argv[1])
failed = False
def result(ok, what):
    global failed
    print(("PASS: " if ok else "FAIL: ") + folder.name + ": " + what, file=sys.stdout if ok else sys.stderr)
    failed |= not ok

listing = json.loads((folder / "list.json").read_text()) if (folder / "list.json").exists() else None
result(listing is not None and listing.get("format") == 1 and
       [d.get("product") for d in listing.get("drives", [])] == ["DVDR   ZV-314K"] and
       listing["drives"][0].get("revision") == "1.00",
       "the listing names the demo drive with firmware 1.00")
update = json.loads((folder / "update-0.json").read_text()) if (folder / "update-0.json").exists() else None
result(update is not None and update.get("outcome") == "completed" and
       update.get("package", {}).get("version") == "1.02",
       "the update of drive 0 completed with the package's firmware 1.02")

history = folder / "history.jsonl"
if not history.exists():
    result(False, "history: no history record was collected: the host wrote no history.jsonl "
                  "in its records folder (this build does not record an update history yet?)")
    sys.exit(1)
lines = [line for line in history.read_text().splitlines() if line.strip()]
try:
    record = json.loads(lines[-1]) if lines else None
except ValueError as error:
    record = None
    result(False, "history: the last record does not parse: %s" % error)
if not isinstance(record, dict):
    result(False, "history: no record, or one that is no JSON object")
    sys.exit(1)
result(True, "history: the last of %d record(s) parses" % len(lines))
# The fields of a record may still change: the drive and the outcome are checked where the
# record has a field for them.
for key, value in record.items():
    name = key.lower()
    if name in ("drive", "product") or "identity" in name:
        result("ZV-314K" in json.dumps(value), "history: %s names the drive" % key)
    if name == "outcome":
        result(value in ("completed", "success", "succeeded") or "completed" in json.dumps(value),
               "history: the outcome says the update completed (%s)" % json.dumps(value))
sys.exit(1 if failed else 0)
PYTHON
}

# 1. Two hosts whose drives take the update: both are listed, updated one after the
#    other, and their records collected.
make_host lab-1 ""
make_host lab-2 ""
write_inventory "$work/good.yml" lab-1 lab-2
collected=$work/collected-good
if run_playbook "$work/good.yml" "$collected"; then
  pass "ansible-playbook ran to its end on two hosts"
else
  fail "ansible-playbook failed on two good hosts (its output follows)"
  cat "$collected.log" >&2
fi
for host in lab-1 lab-2; do
  check_collected "$host" "$collected" || failures=$((failures + 1))
done
# One at a time: every line about the first host comes before the first about the second.
last_first=$( (grep -n '\[lab-1' "$collected.log" || true) | tail -n 1 | cut -d: -f1)
first_second=$( (grep -n '\[lab-2' "$collected.log" || true) | head -n 1 | cut -d: -f1)
if [ -n "$last_first" ] && [ -n "$first_second" ] && [ "$last_first" -lt "$first_second" ]; then
  pass "the hosts were listed and updated one after the other"
else
  fail "the hosts were not taken one after the other (see the log above, lines ${last_first:-?} and ${first_second:-?})"
  cat "$collected.log" >&2
fi

# 2. The first host's update fails: the run stops, the failure's document is kept, and the
#    second host is not touched.
make_host lab-1 $'fault = chunk 2 : sense 09/88/00\n'
make_host lab-2 ""
write_inventory "$work/failing.yml" lab-1 lab-2
collected=$work/collected-failing
if run_playbook "$work/failing.yml" "$collected"; then
  fail "ansible-playbook succeeded although the first host's update failed"
else
  pass "ansible-playbook failed with the first host's update"
fi
if python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["outcome"] != "failed")' \
    "$collected/lab-1/update-0.json" 2>/dev/null; then
  pass "the failed update's document was kept"
else
  fail "no document with outcome \"failed\" for lab-1"
fi
if [ -e "$collected/lab-2" ] || [ -n "$(ls -A "$work/lab-2/state" 2>/dev/null)" ]; then
  fail "the second host was touched after the first one failed"
else
  pass "the second host was not touched"
fi

if [ "$failures" -ne 0 ]; then
  echo "test-ansible: $failures check(s) failed" >&2
  exit 1
fi
echo "test-ansible: all checks passed"
