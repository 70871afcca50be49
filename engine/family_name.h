// The family name of a face, chosen from its name table the way FreeType
// chooses its own, but decoded in full to UTF-8.
#pragma once

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace fontengine {

// The WWS family (name 21), else the typographic family (16), else the
// family (1); when OS/2 says the names already follow the weight/width/slant
// model (fsSelection bit 8), name 21 is not consulted. Among the entries of
// one name: US-English Windows, other English Windows, English Mac Roman,
// other Mac Roman, other Windows, then Unicode-platform entries. Without any
// such entry, FreeType's own family name; without that, the empty text.
std::string FamilyNameOf(FT_Face face);

}  // namespace fontengine
