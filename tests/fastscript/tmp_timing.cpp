/*
 * Measures how long the Pascal script parser takes on a generated program, and separately how long
 * clearing the resulting tree takes. Nothing is asserted; the parse result and both durations are
 * only printed.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <string>
#include "platform/fastscript/uFsPascalParser.h"
#include "xmldoc/uXMLTree.h"
TEST(Tmp, Timing) {
  // The second size is four times the first, so linear parsing should take about four times as
  // long.
  for (int n : {10000, 40000}) {
    std::string s = "var a: Integer;\nbegin\n";
    for (int i = 0; i < n; ++i) s += "  a := a + " + std::to_string(i) + " * (a - 1); P(a, 'x');\n";
    s += "end.";
    String t = FromUtf8(s);
    auto t0 = std::chrono::steady_clock::now();
    TQxXMLTree tree;
    TfsPascalParser p(&tree, {}, {String()}, false);
    bool ok = p.Parse(t);
    auto t1 = std::chrono::steady_clock::now();
    tree.Clear();
    auto t2 = std::chrono::steady_clock::now();
    printf("%d ok=%d parse %lld ms clear %lld ms\n", n, ok, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t1-t0).count(), (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t2-t1).count());
  }
}
