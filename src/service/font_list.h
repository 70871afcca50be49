// Every face of every installed font file: the files are read and described
// on several workers at once, and their records filed in the order the scan
// found the files, so the list is the one that reading them one after
// another gives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "fonts/skfont.h"
#include "gather/contained_open.h"

namespace fontloop {

// The records of the files at `paths`, filed into one family map in the
// order of `paths`: a face of a later file replaces one of an earlier file
// with the same family and PostScript name. The files are read on at most
// `workers.size()` threads of `workers`, this one among them; of each file
// the engine reads only the ranges that describe its faces. A file is read
// only where the font file endpoint would serve it (inside `places`, see
// OpenContained); one that may not be read, or is not a font, only misses.
// A file that cannot be opened or read for want of resources (descriptors,
// memory) fails the whole list: a list that silently missed it would tell a
// client its faces are gone.
// With `detail` kDetails each record also holds its face's details (axes,
// named instances, names), which the face list is made of.
Result<FontFamilyMap> ReadFontFiles(const std::vector<std::string>& paths, const gather::FontDirectoryPlaces& places,
                                    Workers& workers, FaceDetail detail = FaceDetail::kRecord);

// Where a list's paths come from: gives each to `found`, in order, and the
// error that fails the list, if any (gather::ListEach).
using PathFeed = std::function<Status(const std::function<void(std::string path)>& found)>;

// ReadFontFiles of the paths `feed` gives, read while it is still giving
// them: this thread runs the feed, the others read the files given so far.
// A feed that fails fails the list.
Result<FontFamilyMap> ReadFontFiles(const PathFeed& feed, const gather::FontDirectoryPlaces& places,
                                    Workers& workers, FaceDetail detail = FaceDetail::kRecord);

// The list's JSON body for `families`, each family's records together; a
// family whose styles repeat shows every face by its fallback style.
std::string EncodeFamilies(FontFamilyMap& families);

// The face list's JSON body for `families`: the records in the order, and with
// the styles, that EncodeFamilies gives them, each followed by its named
// instances.
std::string EncodeFaces(FontFamilyMap& families);

// The same bodies, written in parts on the threads of `workers`.
std::string EncodeFamilies(FontFamilyMap& families, Workers& workers);
std::string EncodeFaces(FontFamilyMap& families, Workers& workers);

}  // namespace fontloop
