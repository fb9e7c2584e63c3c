/* Writes the sRGB profile that Little CMS builds, as an ICC version 4 file. */
#include <lcms2.h>
#include <stdio.h>
#include <stdlib.h>

/* Serialises the profile in memory before opening the output, so an earlier failure leaves an
   existing file untouched. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.icc\n", argv[0]);
    return 2;
  }
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  if (!p) return 1;
  cmsSetProfileVersion(p, 4.3);
  cmsMLU* desc = cmsMLUalloc(NULL, 1);
  cmsMLUsetASCII(desc, "en", "US", "sRGB IEC61966-2.1");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
  cmsMLUfree(desc);
  cmsUInt32Number n = 0;
  /* A null buffer makes the call only store the needed byte count in n. */
  if (!cmsSaveProfileToMem(p, NULL, &n)) return 1;
  void* buf = malloc(n);
  if (!buf || !cmsSaveProfileToMem(p, buf, &n)) return 1;
  FILE* f = fopen(argv[1], "wb");
  /* Buffered bytes may fail only at fclose. */
  if (!f || fwrite(buf, 1, n, f) != n || fclose(f) != 0) return 1;
  free(buf);
  cmsCloseProfile(p);
  return 0;
}
