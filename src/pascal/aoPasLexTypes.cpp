/*
 * Turns a token kind into its readable name, from a table expanded from the enum's own list.
 */
#include "pascal/aoPasLexTypes.h"

namespace {

const char* const kKindNames[ptTokenKindCount] = {
#define PT_NAME_ITEM(k) #k,
    PT_TOKEN_KINDS(PT_NAME_ITEM)
#undef PT_NAME_ITEM
};

} // namespace

String TokenName(TptTokenKind Kind) {
    const char* name = kKindNames[Kind] + 2;
    return String(name, name + std::char_traits<char>::length(name));
}
