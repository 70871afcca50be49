/* fontengine: opens font files, from memory or from a source of byte
 * ranges, and reports each face's names and classes. A plain C interface:
 * opaque handles, plain C types.
 *
 * Ownership: every handle and every name returned is owned by the caller and
 * released with the matching free function. A set is released after every
 * face and name obtained from it. The bytes given to openFontSet must stay
 * unchanged in memory, and the source given to openFontSource must keep
 * answering, until freeFontSet for that set has returned.
 *
 * Threads: calls on different sets may run concurrently. */
#ifndef FONTENGINE_H
#define FONTENGINE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(FONTENGINE_BUILD)
#    define FONTENGINE_API __declspec(dllexport)
#  else
#    define FONTENGINE_API __declspec(dllimport)
#  endif
#else
#  define FONTENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FontSet* FontSetPtr;
typedef struct Typeface* TypefacePtr;

/* What a call that reads gave. */
#define FONTENGINE_OK 0
/* The bytes are no font that is read, or the face is not one that is listed. */
#define FONTENGINE_NOT_A_FONT 1
/* Memory could not be had. */
#define FONTENGINE_NO_MEMORY 2
/* The source's read failed (the source knows why). */
#define FONTENGINE_READ_FAILED 3

/* The bytes of one font file, read by ranges. The engine reads only what
 * describes the faces it is asked for: the header, each face's table
 * directory, its `name` table and the first bytes of `OS/2` and `head`.
 *
 * read fills `into` with the `length` bytes at `offset`, which always lie
 * inside `size`, and returns FONTENGINE_OK, or FONTENGINE_NO_MEMORY or
 * FONTENGINE_READ_FAILED when it cannot (any other value counts as
 * FONTENGINE_READ_FAILED); a file that ends before `size` cannot. It is
 * called only from within the calls on the set, one at a time. */
typedef struct FontSource {
  void* context;
  uint64_t size;
  int32_t (*read)(void* context, uint64_t offset, uint8_t* into, uint64_t length);
} FontSource;

/* Opens the faces of the source into *set and returns FONTENGINE_OK, or
 * another code and leaves *set NULL. The source is copied; its context must
 * stay valid until freeFontSet. Sizes past 0xFFFFFFFF are no font, as for
 * openFontSet, and nothing is read of them. */
FONTENGINE_API int32_t openFontSource(const FontSource* source, FontSetPtr* set);

/* Every face found in the bytes, or NULL when they cannot be opened; more
 * than 0xFFFFFFFF bytes (4 GiB less one) never are, on any platform. */
FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length);
/* The number of faces in the set; 0 means failure. */
FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set);
/* The face at index 0 .. count-1, or NULL; getFontSetStatus says why. */
FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index);
/* What the set's last getTypeface or getTypefaceSource gave: FONTENGINE_OK
 * when it gave its answer, FONTENGINE_NOT_A_FONT for a face that is not
 * listed or an index outside the set, else why it could not read.
 * FONTENGINE_NOT_A_FONT for a NULL set. */
FONTENGINE_API int32_t getFontSetStatus(FontSetPtr set);
/* Where the face at `index` is read from in the set's bytes: two faces of one
 * set with the same source are the same face, and every answer about the one
 * is the answer about the other, so a caller that has read one need not read
 * the other (a collection may name one face any number of times). Reads at
 * most the face's offset and the head of its directory. UINT64_MAX for an
 * index outside the set or a face that cannot be read. */
FONTENGINE_API uint64_t getTypefaceSource(FontSetPtr set, uint64_t index);
/* Names as new NUL-terminated UTF-8 strings, released with freeString; NULL on failure. */
FONTENGINE_API char* getFontPostscriptName(TypefacePtr face);
FONTENGINE_API char* getFontFamilyName(TypefacePtr face);
/* Weight class 0..1000 (400 normal, 700 bold). */
FONTENGINE_API int32_t getFontWeight(TypefacePtr face);
/* Width class 1..9 (5 normal). */
FONTENGINE_API int32_t getFontWidth(TypefacePtr face);
/* 0 upright, 1 italic, 2 oblique. */
FONTENGINE_API int32_t getFontItalic(TypefacePtr face);
FONTENGINE_API void freeString(char* name);
FONTENGINE_API void freeTypeface(TypefacePtr face);
FONTENGINE_API void freeFontSet(FontSetPtr set);

#ifdef __cplusplus
}
#endif

#endif /* FONTENGINE_H */
