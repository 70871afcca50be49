/*
 * Plays a scripted font engine behind the engine's C functions. Play stores a script and clears
 * the logs; each C call then appends a line to the call log and answers from that script. Sets,
 * faces and names handed out stay in a map of live handles under a label until their release
 * function removes them, which is how leaks and wrong releases show up in Outstanding and Misuse.
 * All of this is one shared state without a lock, so calls must not overlap.
 */
#include "fonts/fake_engine.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "fontengine.h"

struct FontSet {
  const std::uint8_t* data;        // null for a set over a source
  std::vector<std::uint8_t> copy;  // what the bytes were at open
};
// Holds only its place in the script: answers are looked up at call time, so a face kept across
// Play answers from the new script.
struct Typeface {
  std::uint64_t index;
};

namespace fontloop::fake_engine {
namespace {

// Joins the pieces by appending (numbers as decimal).
template <class... Pieces>
std::string Text(const Pieces&... pieces) {
  std::string out;
  auto add = [&out](const auto& piece) {
    // The decay strips const and the reference, without which no piece would count as arithmetic.
    // A char counts as a number too: 'S' would come out as 83.
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(piece)>>) {
      out += std::to_string(piece);
    } else {
      out += piece;
    }
  };
  (add(pieces), ...);
  return out;
}

// A test double has to remember across calls; the tests run one at a time.
struct State {
  Script script;
  std::vector<std::string> calls;
  std::vector<std::string> misuse;
  std::map<const void*, std::string> live;  // handle or name -> its label
};

State& TheState() {
  static State state;
  return state;
}

void Record(std::string call) { TheState().calls.push_back(std::move(call)); }

// Takes the handle out of the live map and gives its label for the call log. A handle not in the
// map is noted as misuse and logged as "?".
std::string Release(const void* handle, const char* what) {
  auto& live = TheState().live;
  const auto it = live.find(handle);
  if (it == live.end()) {
    TheState().misuse.push_back(std::string(what) + " of an unknown handle");
    return "?";
  }
  // Copied first, since erasing the entry destroys the label.
  std::string label = it->second;
  live.erase(it);
  return label;
}

// The pointer leads into the script itself, so it holds only until the next Play.
const FakeFace* FaceOf(TypefacePtr face) {
  const auto& faces = TheState().script.faces;
  return face != nullptr && face->index < faces.size() && faces[face->index] ? &*faces[face->index] : nullptr;
}

// Shared by both name calls; `which` picks the field. The text is copied with malloc because
// freeString releases it with free, and is filed by address under a label such as "F1.family".
char* Name(TypefacePtr face, const std::optional<std::string> FakeFace::*which, const char* kind) {
  const FakeFace* f = FaceOf(face);
  const std::string label = Text("F", face->index, ".", kind);
  if (f == nullptr || !(f->*which)) return nullptr;
  const std::string& text = *(f->*which);
  char* name = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(name, text.c_str(), text.size() + 1);
  TheState().live[name] = label;
  return name;
}

}  // namespace

// Clearing the live map frees nothing: a handle from an earlier script counts as unknown if
// released after this.
void Play(Script script) {
  auto& s = TheState();
  s.script = std::move(script);
  s.calls.clear();
  s.misuse.clear();
  s.live.clear();
}

const std::vector<std::string>& Calls() { return TheState().calls; }
int Outstanding() { return static_cast<int>(TheState().live.size()); }
const std::vector<std::string>& Misuse() { return TheState().misuse; }

}  // namespace fontloop::fake_engine

using namespace fontloop::fake_engine;

extern "C" {

FontSetPtr openFontSet(const uint8_t* data, uint64_t length) {
  Record(Text("openFontSet ", length));
  if (TheState().script.open_fails) return nullptr;
  auto* set = new FontSet{data, std::vector<std::uint8_t>(data, data + length)};
  TheState().live.insert_or_assign(set, std::string(1, 'S'));
  return set;
}

// Reads the source whole at open, as the bytes in memory are copied: the
// reader's source is then seen to give the file's bytes, every range inside
// its size.
int32_t openFontSource(const FontSource* source, FontSetPtr* set) {
  Record(Text("openFontSource ", source->size));
  *set = nullptr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->size));
  // The reader's code is passed on unchanged, with no set made and nothing added to the live map.
  if (const int32_t read = source->read(source->context, 0, bytes.data(), bytes.size()); read != FONTENGINE_OK) {
    return read;
  }
  if (TheState().script.open_fails) return FONTENGINE_NOT_A_FONT;
  *set = new FontSet{nullptr, std::move(bytes)};
  TheState().live.insert_or_assign(*set, std::string(1, 'S'));
  return FONTENGINE_OK;
}

int32_t getFontSetStatus(FontSetPtr) {
  Record("getFontSetStatus");
  return FONTENGINE_NOT_A_FONT;
}

// Scripted apart from the list of faces, so a count of 3 over one face makes getTypeface answer
// null for 1 and 2.
int32_t getTypefaceCount(FontSetPtr) {
  Record("getTypefaceCount");
  return TheState().script.count;
}

TypefacePtr getTypeface(FontSetPtr, uint64_t index) {
  Record("getTypeface " + std::to_string(index));
  const auto& faces = TheState().script.faces;
  if (index >= faces.size() || !faces[index]) return nullptr;
  auto* face = new Typeface{index};
  TheState().live[face] = Text("F", index);
  return face;
}

uint64_t getTypefaceSource(FontSetPtr, uint64_t index) {
  Record("getTypefaceSource " + std::to_string(index));
  const auto& sources = TheState().script.sources;
  return index < sources.size() ? sources[index] : index;
}

char* getFontPostscriptName(TypefacePtr face) {
  Record("getFontPostscriptName F" + std::to_string(face->index));
  return Name(face, &FakeFace::postscript, "postscript");
}

char* getFontFamilyName(TypefacePtr face) {
  Record("getFontFamilyName F" + std::to_string(face->index));
  return Name(face, &FakeFace::family, "family");
}

// The face must still have its entry in the script, as one from getTypeface does until the next
// Play.
int32_t getFontWeight(TypefacePtr face) {
  Record("getFontWeight F" + std::to_string(face->index));
  return FaceOf(face)->weight;
}

int32_t getFontWidth(TypefacePtr face) {
  Record("getFontWidth F" + std::to_string(face->index));
  return FaceOf(face)->width;
}

int32_t getFontItalic(TypefacePtr face) {
  Record("getFontItalic F" + std::to_string(face->index));
  return FaceOf(face)->slant;
}

void freeString(char* name) {
  Record("freeString " + Release(name, "freeString"));
  std::free(name);
}

void freeTypeface(TypefacePtr face) {
  Record("freeTypeface " + Release(face, "freeTypeface"));
  delete face;
}

void freeFontSet(FontSetPtr set) {
  Record("freeFontSet " + Release(set, "freeFontSet"));
  // Release has already removed this set, so whatever is left is still held by the caller.
  if (!TheState().live.empty()) TheState().misuse.push_back("set released before its faces and names");
  // Reading the caller's bytes here also lets ASan see them freed too early.
  if (set->data != nullptr && std::memcmp(set->data, set->copy.data(), set->copy.size()) != 0) {
    TheState().misuse.push_back("bytes changed before the set was released");
  }
  delete set;
}

}  // extern "C"
