/* fontengine: opens font files from memory and reports each face's names
 * and classes. A plain C interface: opaque handles, plain C types.
 *
 * Ownership: every handle and every name returned is owned by the caller and
 * released with the matching free function. A set is released after every
 * face and name obtained from it. The bytes given to openFontSet must stay
 * unchanged in memory until freeFontSet for that set has returned.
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

/* Every face found in the bytes, or NULL when they cannot be opened; more
 * than 0xFFFFFFFF bytes (4 GiB less one) never are, on any platform. */
FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length);
/* The number of faces in the set; 0 means failure. */
FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set);
/* The face at index 0 .. count-1, or NULL. */
FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index);
/* Where the face at `index` is read from in the set's bytes: two faces of one
 * set with the same source are the same face, and every answer about the one
 * is the answer about the other, so a caller that has read one need not read
 * the other (a collection may name one face any number of times). Costs
 * constant time. UINT64_MAX for an index outside the set or a face that
 * cannot be read. */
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
