#!/usr/bin/env bash
# Runs one end-to-end case: the binary with the case's command line, inside the case folder,
# then compares standard output, standard error and the exit status with the expected ones.
#   args            the command line after the program name (shell words; quoting allowed)
#   expected.out    the whole report expected on standard output (byte for byte)
#   expected.err    expected standard error (absent: standard error must be empty)
#   expected.status expected exit status (absent: 0)
#   stdin           optional: fed to standard input
# Arguments after the case folder are put before the case's own command line (a thread count:
# the report must not change with it).
set -u
binary=$1
case_dir=$2
shift 2
extra=("$@")
cd "$case_dir" || exit 2
out=$(mktemp) err=$(mktemp) tables=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$tables"' EXIT
eval "set -- $(cat args)"
set -- "${extra[@]}" "$@"
if [ -f stdin ]; then
  "$binary" "$@" <stdin >"$out" 2>"$err"
else
  "$binary" "$@" </dev/null >"$out" 2>"$err"
fi
status=$?
expected_status=0
[ -f expected.status ] && expected_status=$(cat expected.status)
fail=0
if ! cmp -s "$out" expected.out; then
  echo "standard output differs from expected.out:"
  diff -u expected.out "$out" | head -n 60
  fail=1
fi
if [ -f expected.err ]; then
  if ! cmp -s "$err" expected.err; then
    echo "standard error differs from expected.err:"
    diff -u expected.err "$err" | head -n 20
    fail=1
  fi
elif [ -s "$err" ]; then
  echo "unexpected standard error:"
  head -n 20 "$err"
  fail=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  fail=1
fi
# The same run writing its tables (-o) must print the same report, byte for byte; a run that
# fails leaves no file at all behind, not even a temporary one.
if [ -f stdin ]; then
  "$binary" -o "$tables/run" "$@" <stdin >"$out" 2>"$err"
else
  "$binary" -o "$tables/run" "$@" </dev/null >"$out" 2>"$err"
fi
table_status=$?
if ! cmp -s "$out" expected.out; then
  echo "standard output with -o differs from expected.out:"
  diff -u expected.out "$out" | head -n 30
  fail=1
fi
if [ "$table_status" != "$expected_status" ]; then
  echo "exit status with -o $table_status, expected $expected_status"
  fail=1
fi
if [ "$expected_status" != 0 ] && [ -n "$(ls -A "$tables")" ]; then
  echo "a failed run left files behind:"
  ls "$tables"
  fail=1
fi
if ls "$tables" | grep -q partial; then
  echo "temporary table files were left behind:"
  ls "$tables"
  fail=1
fi
exit $fail
