// The structure of a TrueType/OpenType font, checked before stb_truetype reads it. stb_truetype
// trusts every offset and count in the file, so this walks everything it will read: the table
// directory, head, hhea, maxp, hmtx, the character map it picks, loca and every glyf outline
// (simple and composite, with component cycles and coordinate ranges), kern, the GPOS pair
// kerning it reads, and for CFF outlines the header, every INDEX, the top, font and private DICTs,
// the subroutine and charstring INDEXes and FDSelect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Throws AssetError naming `name` (with the damaged table) unless `bytes` is a single font whose
// tables stb_truetype can read without leaving them.
void checkFontTables(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace engine
