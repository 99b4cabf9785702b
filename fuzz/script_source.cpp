// Pascal script source of any shape: the parser writes the intermediate code or reports an error with a
// position, never crashes or hangs. Byte 0 bit 0: extended character set; bit 1: a lone expression
// instead of a program; bit 2: a lone designator. The rest is the text, UTF-8.
#include <cstdint>
#include <string_view>

#include "platform/fastscript/uFsPascalParser.h"
#include "xmldoc/uXMLTree.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    const uint8_t flags = data[0];
    const String text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    TQxXMLTree tree;
    // No include folder: an include names a file that is never found.
    TfsPascalParser parser(&tree, {u"DEBUG"}, {}, (flags & 1) != 0);
    bool ok;
    if (flags & 2)
        ok = parser.ParseExpression(text);
    else if (flags & 4)
        ok = parser.ParseDesignator(text);
    else
        ok = parser.Parse(text);
    if (ok == tree.IsEmpty()) FuzzFault("a parse that succeeded left no tree, or a failed one left a tree");
    if (!ok && (parser.ErrorMsg().empty() || parser.ErrorPos().empty())) FuzzFault("an error without a message");
    return 0;
}
