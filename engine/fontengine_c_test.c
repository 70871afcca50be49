/* Calls the engine through its header from C: opens the font file named on
 * the command line, prints each face, and succeeds when every face opens and
 * their number is the one expected. */
#include <stdio.h>
#include <stdlib.h>

#include "fontengine.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int32_t expected = (int32_t)atoi(argv[2]);
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) return 2;
  uint8_t* data = NULL;
  size_t length = 0;
  uint8_t chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
    uint8_t* grown = realloc(data, length + got);
    if (grown == NULL) {
      free(data);
      fclose(file);
      return 2;
    }
    data = grown;
    for (size_t i = 0; i < got; ++i) data[length + i] = chunk[i];
    length += got;
  }
  fclose(file);

  int status = 1;
  FontSetPtr set = openFontSet(data, length);
  if (set != NULL) {
    int32_t count = getTypefaceCount(set);
    int32_t opened = 0;
    for (int32_t i = 0; i < count; ++i) {
      TypefacePtr face = getTypeface(set, (uint64_t)i);
      if (face == NULL) break;
      char* postscript = getFontPostscriptName(face);
      char* family = getFontFamilyName(face);
      printf("face %d: %s / %s weight %d width %d slant %d\n", (int)i, postscript ? postscript : "(null)",
             family ? family : "(null)", (int)getFontWeight(face), (int)getFontWidth(face), (int)getFontItalic(face));
      freeString(family);
      freeString(postscript);
      freeTypeface(face);
      ++opened;
    }
    freeFontSet(set);
    printf("faces %d of %d\n", (int)opened, (int)count);
    status = opened == count && count == expected ? 0 : 1;
  }
  free(data);
  return status;
}
