#!/usr/bin/env bash
# Runs clang-tidy over the tree for the kinds of fault that reviews kept finding in classes far apart: virtual
# calls from constructors and destructors that expect the derived class, division by zero, use after move,
# integer division where a fraction was meant, constructors that build a throw-away object instead of
# delegating, and copy assignments that break on self-assignment. A finding that is no fault is explained where
# it stands, with a NOLINT(check) and the reason.
#
# The compile commands come from a build folder of the script's own (build/tidy), configured without the unity
# build: every source is checked as itself. (A unity batch would parse the headers once for 16 sources, but the
# analyzer's checks only look into the functions of the file compiled, which in a batch holds none.)
#
# Usage: scripts/tidy.sh [-j N] [--since REV] [FILE...]
#   no FILE, no --since   every source of the tree (src, tests, module, tools, fuzz)
#   FILE...               only these sources; a header stands for the sources that include it
#   --since REV           the sources that differ from REV (committed or not, new ones too); a header as above
#   -j N                  parallel checks (default: the cores, at most 4)
# It runs at a lower priority (nice 10; KB_TIDY_NICE sets another), so that it slows other work little.
# Exit status: 0 no finding, 1 findings (printed once each), 2 usage or set-up error.
#
# CI (scripts/test.sh) runs it beside the tests only on the sources that the last commit touched: --since
# KB_TIDY_BASE, by default HEAD~1, which for a merge is its first parent, so the whole merged branch is
# checked. The whole tree (about 1,000 sources at 10 to 120 seconds of processor time each, 3 to 4 hours in
# all) takes some 2 hours on two cores, far more than CI's 30 minutes leave next to the build and the tests
# (about 20 minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

checks='-*'
checks+=',clang-analyzer-optin.cplusplus.VirtualCall'
checks+=',clang-analyzer-core.DivideZero'
checks+=',bugprone-use-after-move'
checks+=',bugprone-integer-division'
checks+=',bugprone-undelegated-constructor'
checks+=',bugprone-unhandled-self-assignment'

jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
since=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --since) since=$2; shift 2 ;;
    --since=*) since=${1#--since=}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "tidy.sh: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
command -v clang-tidy >/dev/null || { echo "tidy.sh: clang-tidy is missing (scripts/setup.sh installs it)" >&2; exit 2; }

# configure DIR UNITY: the compile commands of the tree, with or without the unity build
configure() {
  CC=clang CXX=clang++ cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_TESTS=ON -DKB_UNITY="$2" \
    -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
}
dir=build/tidy
configure "$dir" OFF
# every C++ source the compile commands name, relative to the root
mapfile -t known < <(sed -n 's|^ *"file": "'"$root"'/\(.*\.cpp\)",\{0,1\}$|\1|p' "$dir/compile_commands.json" | sort -u)
[ ${#known[@]} -gt 0 ] || { echo "tidy.sh: no sources in $dir/compile_commands.json" >&2; exit 2; }

if [ -n "$since" ]; then
  git rev-parse --verify -q "$since^{commit}" >/dev/null || { echo "tidy.sh: no revision $since" >&2; exit 2; }
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$since" -- '*.cpp' '*.h'
                         git ls-files --others --exclude-standard -- '*.cpp' '*.h')
  files+=("${changed[@]}")
  [ ${#files[@]} -gt 0 ] || { echo "tidy.sh: nothing changed since $since"; exit 0; }
fi

targets=()
if [ ${#files[@]} -eq 0 ]; then
  targets=("${known[@]}")
else
  # the sources asked for that the compile commands know, a header standing for every source that includes it
  # by name
  declare -A known_set=()
  for f in "${known[@]}"; do known_set[$f]=1; done
  declare -A want=()
  for f in "${files[@]}"; do
    f=${f#"$root"/}; f=${f#./}
    case "$f" in
      *.cpp) [ -n "${known_set[$f]:-}" ] && want[$f]=1 ;;
      *.h)
        while IFS= read -r src; do want[$src]=1; done < <(
          grep -l -E "#include [<\"]([^>\"]*/)?$(basename "$f" | sed 's/[.]/[.]/g')[>\"]" "${known[@]}" || true)
        ;;
    esac
  done
  targets=("${!want[@]}")
fi
[ ${#targets[@]} -gt 0 ] || { echo "tidy.sh: no source to check"; exit 0; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "tidy.sh: ${#targets[@]} sources, $jobs at a time" >&2
# each source's findings go to a file of their own; a header's finding is reported by every source that
# includes it and printed once
printf '%s\n' "${targets[@]}" | sort | nice -n "${KB_TIDY_NICE:-10}" xargs -P "$jobs" -I{} sh -c '
  log="$2/$(printf %s "$3" | tr / _).log"
  clang-tidy -p "$1" --quiet --checks="$4" --header-filter="^$5/(src|tests|module|tools|fuzz)/" \
    "$5/$3" >"$log" 2>"$log.err" || echo "$3" >>"$2/failed"
' tidy "$dir" "$out" {} "$checks" "$root"

if [ -s "$out/failed" ]; then
  echo "tidy.sh: clang-tidy failed on:" >&2
  sed 's/^/  /' "$out/failed" >&2
  # clang-tidy prints a source's compile errors with its findings, on standard output
  while IFS= read -r f; do
    grep -h -A3 -E ': error: ' "$out/$(printf %s "$f" | tr / _).log" >&2 || true
  done < "$out/failed"
  cat "$out"/*.err >&2
  exit 2
fi
# a finding is its "file:line:col: warning: ... [check]" line and the lines up to the next one
report=$(cat "$out"/*.log | awk -v root="$root/" '
  /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / {
    key = $0; sub(root, "", key); keep = !(key in seen); seen[key] = 1
    if (keep) print key
    next
  }
  keep && !/^[0-9]+ warnings? generated/ { print }
')
count=$(printf '%s\n' "$report" | grep -c -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' || true)
if [ "$count" -gt 0 ]; then
  printf '%s\n' "$report"
  echo "tidy.sh: $count findings in ${#targets[@]} sources" >&2
  exit 1
fi
echo "tidy.sh: no finding in ${#targets[@]} sources"
