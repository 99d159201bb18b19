/*
 * Maps byte codes of the Symbol and Wingdings fonts to Unicode look-alikes, and font names to the
 * SymbolFont that selects a table. Symbol codes index two fixed strings directly, one for
 * 0x20-0x7E and one for 0xA0-0xFE. Wingdings codes are looked up by binary search in a sorted list
 * that holds only some codes. A code with no look-alike becomes U+F000 plus the code, except that
 * codes below 0x20 stay as they are.
 */
#include "components/richtext/symbol_fonts.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/text.h"

namespace vcl::richtext {

namespace {

// The Symbol font from 0x20 to 0x7E and from 0xA0 to 0xFE, 32 codes a line
// (its 0x7F-0x9F hold nothing).
constexpr std::u32string_view kSymbolLow =
    U" !∀#∃%&∋()∗+,−./0123456789:;<=>?"
    U"≅ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ[∴]⊥_"
    U"‾αβχδεφγηιϕκλμνοπθρστυϖωξψζ{|}∼";
constexpr std::u32string_view kSymbolHigh =
    U"€ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓°±″≥×∝∂•÷≠≡≈…⏐⎯↵"
    U"ℵℑℜ℘⊗⊕∅∩∪⊃⊇⊄⊂⊆∈∉∠∇®©™∏√⋅¬∧∨⇔⇐⇑⇒⇓"
    U"◊〈®©™∑⎛⎜⎝⎡⎢⎣⎧⎨⎩⎪\uF0F0〉∫⌠⎮⌡⎞⎟⎠⎤⎥⎦⎫⎬⎭";

// Each table must hold exactly one character per code (0x7F-0x20 = 95 and 0xFF-0xA0 = 95), so the
// subtractions in symbolCharacter always index within range.
static_assert(kSymbolLow.size() == 0x7F - 0x20 && kSymbolHigh.size() == 0xFF - 0xA0);

// One Wingdings entry; kWingdings must stay sorted by code, because symbolCharacter finds entries
// with std::lower_bound.
struct Glyph {
  unsigned char code;
  char32_t cp;
};

// The Wingdings characters documents use as bullets, marks and signs (sorted).
constexpr Glyph kWingdings[] = {
    {0x20, U' '}, {0x21, U'✏'}, {0x22, U'✂'}, {0x23, U'✁'}, {0x28, U'☎'}, {0x29, U'✆'},
    {0x2A, U'✉'}, {0x36, U'⌛'}, {0x37, U'⌨'}, {0x3E, U'✇'}, {0x3F, U'✍'}, {0x41, U'✌'},
    {0x45, U'☜'}, {0x46, U'☞'}, {0x47, U'☝'}, {0x48, U'☟'}, {0x4A, U'☺'}, {0x4B, U'😐'},
    {0x4C, U'☹'}, {0x4D, U'💣'}, {0x4E, U'☠'}, {0x4F, U'⚐'}, {0x51, U'✈'}, {0x52, U'☼'},
    {0x54, U'❄'}, {0x56, U'✞'}, {0x58, U'✠'}, {0x59, U'✡'}, {0x5A, U'☪'}, {0x5B, U'☯'},
    {0x5C, U'ॐ'}, {0x5D, U'☸'}, {0x5E, U'♈'}, {0x5F, U'♉'}, {0x60, U'♊'}, {0x61, U'♋'},
    {0x62, U'♌'}, {0x63, U'♍'}, {0x64, U'♎'}, {0x65, U'♏'}, {0x66, U'♐'}, {0x67, U'♑'},
    {0x68, U'♒'}, {0x69, U'♓'}, {0x6C, U'●'}, {0x6D, U'❍'}, {0x6E, U'■'}, {0x6F, U'□'},
    {0x70, U'◻'}, {0x71, U'❑'}, {0x72, U'❒'}, {0x73, U'⬧'}, {0x74, U'⧫'}, {0x75, U'◆'},
    {0x76, U'❖'}, {0x77, U'⬥'}, {0x78, U'⌧'}, {0x7B, U'❀'}, {0x7C, U'✿'}, {0x7D, U'❝'},
    {0x7E, U'❞'}, {0x80, U'⓪'}, {0x81, U'①'}, {0x82, U'②'}, {0x83, U'③'}, {0x84, U'④'},
    {0x85, U'⑤'}, {0x86, U'⑥'}, {0x87, U'⑦'}, {0x88, U'⑧'}, {0x89, U'⑨'}, {0x8A, U'⑩'},
    {0x8B, U'⓿'}, {0x8C, U'❶'}, {0x8D, U'❷'}, {0x8E, U'❸'}, {0x8F, U'❹'}, {0x90, U'❺'},
    {0x91, U'❻'}, {0x92, U'❼'}, {0x93, U'❽'}, {0x94, U'❾'}, {0x95, U'❿'}, {0x9E, U'·'},
    {0x9F, U'•'}, {0xA0, U'▪'}, {0xA1, U'○'}, {0xA4, U'◉'}, {0xA5, U'◎'}, {0xA7, U'▪'},
    {0xA8, U'◻'}, {0xAA, U'✦'}, {0xAB, U'★'}, {0xAC, U'✶'}, {0xAD, U'✴'}, {0xAE, U'✹'},
    {0xAF, U'✵'}, {0xB1, U'⌖'}, {0xB2, U'⟡'}, {0xB3, U'⌑'}, {0xD5, U'⌫'}, {0xD6, U'⌦'},
    {0xD8, U'➢'}, {0xDF, U'←'}, {0xE0, U'→'}, {0xE1, U'↑'}, {0xE2, U'↓'}, {0xE7, U'⇦'},
    {0xE8, U'➔'}, {0xE9, U'⇧'}, {0xEA, U'⇩'}, {0xEF, U'⇦'}, {0xF0, U'⇨'}, {0xF1, U'⇧'},
    {0xF2, U'⇩'}, {0xF3, U'⬄'}, {0xF4, U'⇳'}, {0xFB, U'✗'}, {0xFC, U'✓'}, {0xFD, U'☒'},
    {0xFE, U'☑'}};

}  // namespace

// Only these two names match, ignoring case; every other name gives None, and symbolCharacter then
// returns the byte unchanged.
SymbolFont symbolFontNamed(std::string_view name) {
  if (platform::equalsNoCase(name, "Symbol"))
    return SymbolFont::Symbol;
  if (platform::equalsNoCase(name, "Wingdings"))
    return SymbolFont::Wingdings;
  return SymbolFont::None;
}

// For example, Symbol 0x41 reads kSymbolLow[0x21]. Symbol 0x80 lies in neither range and falls
// through to U+F080. A Wingdings code missing from the list also falls through.
char32_t symbolCharacter(SymbolFont font, unsigned char code) {
  const char32_t privateUse = 0xF000 + code;
  if (font == SymbolFont::Symbol) {
    if (code >= 0x20 && code <= 0x7E)
      return kSymbolLow[code - 0x20];
    if (code >= 0xA0 && code <= 0xFE)
      return kSymbolHigh[code - 0xA0];
  } else if (font == SymbolFont::Wingdings) {
    // lower_bound gives the first entry whose code is not less than `code`, so the equality test
    // below is what rejects codes absent from the list.
    const auto* found =
        std::lower_bound(std::begin(kWingdings), std::end(kWingdings), code,
                         [](const Glyph& g, unsigned char c) { return g.code < c; });
    if (found != std::end(kWingdings) && found->code == code)
      return found->cp;
  } else {
    return code;
  }
  // Bytes below 0x20 stay as control characters rather than moving to the private-use area.
  return code < 0x20 ? code : privateUse;
}

}  // namespace vcl::richtext
