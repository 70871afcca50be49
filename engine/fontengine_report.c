/* Calls the engine through its C header and reports its answers for every
 * face of the font files it is given, one line each, so that the reports of
 * two builds can be compared byte for byte:
 *
 *   engine_report [-p PREFIX] FILE... | @LIST_FILE ...
 *
 * @LIST_FILE names a file that holds one path a line. PREFIX goes in front of
 * each path when the file is opened, not when it is reported (wine reaches the
 * host's files through "Z:"). Per file: "LABEL\tset COUNT", "LABEL\tno set" or
 * "LABEL\tunreadable"; per face: "LABEL\tface I\tPOSTSCRIPT\tFAMILY\tWEIGHT\t
 * WIDTH\tSLANT" or "LABEL\tface I\tfailed", each followed by the face's
 * details (report_details). A name is quoted with its quotes,
 * backslashes and control bytes escaped; a null name is the bare word null. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fontengine.h"

static void print_name(char* name) {
  if (name == NULL) {
    fputs("null", stdout);
    return;
  }
  putchar('"');
  for (const unsigned char* c = (const unsigned char*)name; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') {
      printf("\\%c", *c);
    } else if (*c < 0x20 || *c == 0x7F) {
      printf("\\x%02x", *c);
    } else {
      putchar(*c);
    }
  }
  putchar('"');
  freeString(name);
}

/* The whole file, or NULL; a file of no bytes gives a buffer of length 0. */
static uint8_t* read_all(const char* path, size_t* length) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  uint8_t* data = malloc(1);
  size_t size = 0;
  size_t capacity = 1;
  size_t got;
  while (data != NULL && (got = fread(data + size, 1, capacity - size, file)) > 0) {
    size += got;
    if (size == capacity) {
      uint8_t* grown = realloc(data, capacity * 2);
      if (grown == NULL) free(data);
      data = grown;
      capacity *= 2;
    }
  }
  if (data != NULL && ferror(file)) {
    free(data);
    data = NULL;
  }
  fclose(file);
  *length = size;
  return data;
}

/* The face's details: "LABEL\tdetails I\tSUBFAMILY" (or "LABEL\tdetails I\t
 * failed"), then "LABEL\tname I\tTAG\tTEXT" per family name, "LABEL\taxis I\t
 * TAG\tMIN\tDEFAULT\tMAX\tHIDDEN\tNAME" per axis and "LABEL\tinstance I J\t
 * POSTSCRIPT\tSUBFAMILY\tWEIGHT\tWIDTH\tSLANT\tCOORDINATES" per named
 * instance; values are the 16.16 integers, coordinates joined by commas. */
static void report_details(const char* label, FontSetPtr set, int32_t i) {
  printf("%s\tdetails %d\t", label, (int)i);
  FaceDetailsPtr details = getFaceDetails(set, (uint64_t)i);
  if (details == NULL) {
    puts("failed");
    return;
  }
  print_name(getFaceSubfamilyName(details));
  putchar('\n');
  for (int32_t n = 0; n < getFaceFamilyNameCount(details); ++n) {
    printf("%s\tname %d\t", label, (int)i);
    print_name(getFaceFamilyNameLanguage(details, n));
    putchar('\t');
    print_name(getFaceFamilyNameText(details, n));
    putchar('\n');
  }
  const int32_t axes = getFaceAxisCount(details);
  for (int32_t a = 0; a < axes; ++a) {
    FontAxis axis;
    if (getFaceAxis(details, a, &axis) != FONTENGINE_OK) continue;
    printf("%s\taxis %d\t%08x\t%ld\t%ld\t%ld\t%d\t", label, (int)i, (unsigned)axis.tag, (long)axis.minimum,
           (long)axis.default_value, (long)axis.maximum, (int)axis.hidden);
    print_name(getFaceAxisName(details, a));
    putchar('\n');
  }
  for (int32_t n = 0; n < getFaceInstanceCount(details); ++n) {
    printf("%s\tinstance %d %d\t", label, (int)i, (int)n);
    print_name(getFaceInstancePostscriptName(details, n));
    putchar('\t');
    print_name(getFaceInstanceSubfamilyName(details, n));
    printf("\t%d\t%d\t%d\t", (int)getFaceInstanceWeight(details, n), (int)getFaceInstanceWidth(details, n),
           (int)getFaceInstanceItalic(details, n));
    for (int32_t a = 0; a < axes; ++a)
      printf("%s%ld", a == 0 ? "" : ",", (long)getFaceInstanceCoordinate(details, n, a));
    putchar('\n');
  }
  freeFaceDetails(details);
}

static void report(const char* prefix, const char* label) {
  size_t path_length = strlen(prefix) + strlen(label) + 1;
  char* path = malloc(path_length);
  if (path == NULL) return;
  snprintf(path, path_length, "%s%s", prefix, label);
  size_t length = 0;
  uint8_t* data = read_all(path, &length);
  free(path);
  if (data == NULL) {
    printf("%s\tunreadable\n", label);
    return;
  }
  FontSetPtr set = openFontSet(data, length);
  if (set == NULL) {
    printf("%s\tno set\n", label);
  } else {
    const int32_t count = getTypefaceCount(set);
    printf("%s\tset %d\n", label, (int)count);
    for (int32_t i = 0; i < count; ++i) {
      printf("%s\tface %d\t", label, (int)i);
      TypefacePtr face = getTypeface(set, (uint64_t)i);
      if (face == NULL) {
        puts("failed");
        continue;
      }
      print_name(getFontPostscriptName(face));
      putchar('\t');
      print_name(getFontFamilyName(face));
      printf("\t%d\t%d\t%d\n", (int)getFontWeight(face), (int)getFontWidth(face), (int)getFontItalic(face));
      freeTypeface(face);
      report_details(label, set, i);
    }
    freeFontSet(set);
  }
  free(data);
}

static void report_list(const char* prefix, const char* list_path) {
  FILE* list = fopen(list_path, "r");
  if (list == NULL) {
    printf("%s\tunreadable\n", list_path);
    return;
  }
  char line[4096];
  while (fgets(line, sizeof line, list) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] != '\0') report(prefix, line);
  }
  fclose(list);
}

int main(int argc, char** argv) {
  const char* prefix = "";
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-p") == 0) {
    prefix = argv[2];
    first = 3;
  }
  if (first >= argc) {
    fputs("usage: engine_report [-p PREFIX] FILE... | @LIST_FILE ...\n", stderr);
    return 2;
  }
  for (int i = first; i < argc; ++i) {
    if (argv[i][0] == '@') {
      report_list(prefix, argv[i] + 1);
    } else {
      report(prefix, argv[i]);
    }
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
