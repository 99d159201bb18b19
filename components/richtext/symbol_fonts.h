// The symbol fonts word processors use for bullets, check marks and Greek:
// their characters sit at byte codes (or at U+F020-U+F0FF) and stand for
// Unicode characters, which are shown in the editor's own font.
#pragma once

#include <string_view>

namespace vcl::richtext {

enum class SymbolFont { None, Symbol, Wingdings };

SymbolFont symbolFontNamed(std::string_view name);

// The Unicode look-alike of a byte code of a symbol font; bytes with none keep
// the font's private-use code (U+F000 + byte).
char32_t symbolCharacter(SymbolFont font, unsigned char code);

}  // namespace vcl::richtext
