#!/usr/bin/env bash
# Runs the whole program under valgrind memcheck from a scratch copy of the
# run directory, against a private simulated host, and passes only when
# valgrind found no error and both capture tests passed. The board tools run
# natively (children are not traced); the program only waits on them.
# valgrind runs behind LAUNCHER (private_run_lock), so the program's board-pair
# lock lives in a /run/lock of its own, unseen by runs beside it.
#
# usage: run_memcheck.sh LAUNCHER VALGRIND RUN_DIR PROGRAM COPY_SCRIPT
# (COPY_SCRIPT: the self-tests' run_directory.py, which copies the run
# directory as the build lists it)
set -euo pipefail

launcher=$1
valgrind=$2
run_dir=$3
program=$4
copy_script=$5

scratch=$(mktemp -d "${TMPDIR:-/tmp}/memcheck.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

python3 "$copy_script" "$run_dir" "$scratch"
mkdir "$scratch/logs" "$scratch/tmp"

status=0
(
  cd "$scratch"
  SIMBOARD_HOST_DIR="$scratch/host" TEST_TMPDIR="$scratch/tmp/" \
    "$launcher" -- "$valgrind" --tool=memcheck --leak-check=full \
    --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect --error-exitcode=99 \
    --log-file="$scratch/valgrind.log" \
    "./$program" --logfile_path="$scratch/logs" \
    --gtest_output="json:$scratch/report.json"
) || status=$?

report_passes() {
  python3 - "$scratch/report.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
tests = [t for suite in report["testsuites"] for t in suite["testsuite"]]
sys.exit(0 if len(tests) == 2 and not any("failures" in t for t in tests) else 1)
PY
}

if [[ $status -eq 0 ]] && report_passes; then
  grep -E 'ERROR SUMMARY|definitely|indirectly' "$scratch/valgrind.log" || true
  exit 0
fi

echo "memcheck run failed: exit status $status" >&2
cat "$scratch/valgrind.log" >&2
for log in "$scratch"/logs/*.log; do
  echo "--- $log" >&2
  tail -n 20 "$log" >&2
done
exit 1
