#!/usr/bin/env bash
# The whole export of a payment order of 100,000 rows through `hbdhost export`, beside libxml2 merely
# parsing the same file into its tree (xmlReadFile, xmlFreeDoc), as whole processes: each pair run in turns on
# one processor, wall time and peak resident memory of each run; the medians and their ratios at the end.
#
# usage: bench/driver_vs_libxml.sh BUILD_DIR [ROUNDS] [CPU]
#   BUILD_DIR  a build with hbdhost and KelvaraBank.hbd (a Release build for figures that mean anything)
#   ROUNDS     pairs of runs (default 7)
#   CPU        the processor both are pinned to (default 2)
# OTHER_MODULE=PATH runs a second driver module in the same turns (an earlier build, to compare with).
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [ROUNDS] [CPU]}
rounds=${2:-7}
cpu=${3:-2}
host="$build/hbdhost"
[ -x "$host" ] || { echo "no hbdhost in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/driver-vs-libxml-XXXXXX")
trap 'rm -rf "$work"' EXIT

# the order, row for row the document of bench/driver_bench.cpp
python3 - "$work/order.xml" <<'EOF'
import sys
rows = []
for i in range(100000):
    foreign = i % 4 == 3
    rows.append(
        "<Row><Amount>%d.%02d</Amount><Urgent>%d</Urgent><PaymentType>%d</PaymentType>"
        "<ForeignIssue>%d</ForeignIssue><TargetBankAccount>%s</TargetBankAccount>"
        "<TargetCompany><Name>Firma č. %d, s.r.o.</Name><Street>Hlavná %d</Street>"
        "<City>Žilina</City><PostCode>01001</PostCode><Country>SK</Country></TargetCompany>"
        "<VarSymbol>%d</VarSymbol><ConstSymbolCode>0308</ConstSymbolCode>"
        "<SpecSymbol>%d</SpecSymbol><Description>Faktúra %d</Description>"
        "<CurrencyCode>EUR</CurrencyCode><SwiftCode>BKAUAT</SwiftCode>"
        "<TargetBankCountryCode>AT</TargetBankCountryCode></Row>\n"
        % (i % 100000, i % 100, i % 2, 2 if foreign else 1, 1 + i % 3,
           "AT611904300234573201" if foreign else "000019-0123456789/0900", i, i % 200, 2026000 + i,
           i % 1000, i))
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ZELVOR-JW-PaymentOrder><SentDate>20261210</SentDate>'
            '<DueDate>20261211</DueDate><BankAccount><BankAccount>19-2000145399/7910</BankAccount>'
            '<CurrencyCode>EUR</CurrencyCode></BankAccount><Rows>\n')
    f.write("".join(rows))
    f.write("</Rows></ZELVOR-JW-PaymentOrder>\n")
EOF

cat > "$work/parse.c" <<'EOF'
#include <libxml/parser.h>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    xmlDocPtr doc = xmlReadFile(argv[1], NULL, XML_PARSE_HUGE);
    if (!doc) return 1;
    xmlFreeDoc(doc);
    xmlCleanupParser();
    return 0;
}
EOF
# shellcheck disable=SC2046
cc -O2 -o "$work/parse" "$work/parse.c" $(pkg-config --cflags --libs libxml-2.0)

mkdir -p "$work/export"
# one run: "seconds kilobytes"
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$cpu" "$@" > /dev/null
    cat "$work/time"
}
driver_t=() driver_m=() libxml_t=() libxml_m=() other_t=() other_m=()
other=${OTHER_MODULE:-}
for ((r = 1; r <= rounds; ++r)); do
    if [ -n "$other" ]; then
        rm -f "$work"/export/*
        read -r t m < <(measure "$host" --module "$other" --set "ExportPath=$work/export" export "$work/order.xml")
        other_t+=("$t") other_m+=("$m")
        echo "round $r: other module ${other_t[-1]} s ${other_m[-1]} KB"
    fi
    rm -f "$work"/export/*
    read -r t m < <(measure "$host" --set "ExportPath=$work/export" export "$work/order.xml")
    driver_t+=("$t") driver_m+=("$m")
    read -r t m < <(measure "$work/parse" "$work/order.xml")
    libxml_t+=("$t") libxml_m+=("$m")
    echo "round $r: export ${driver_t[-1]} s ${driver_m[-1]} KB, libxml2 ${libxml_t[-1]} s ${libxml_m[-1]} KB"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
dt=$(median "${driver_t[@]}") dm=$(median "${driver_m[@]}")
lt=$(median "${libxml_t[@]}") lm=$(median "${libxml_m[@]}")
awk -v dt="$dt" -v lt="$lt" -v dm="$dm" -v lm="$lm" 'BEGIN {
    printf "export of 100,000 rows: %.3f s, %.0f MB; libxml2 parse %.3f s, %.0f MB\n", dt, dm / 1024, lt, lm / 1024
    printf "ratios: time %.2f (bar: 1.0), peak memory %.2f (bar: 0.7)\n", dt / lt, dm / lm
}'
if [ -n "$other" ]; then
    ot=$(median "${other_t[@]}") om=$(median "${other_m[@]}")
    awk -v ot="$ot" -v lt="$lt" -v om="$om" -v lm="$lm" 'BEGIN {
        printf "other module: %.3f s, %.0f MB; ratios: time %.2f, peak memory %.2f\n", ot, om / 1024, ot / lt, om / lm
    }'
fi
