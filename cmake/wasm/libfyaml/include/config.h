/* What configure would find on wasm32-wasi. */
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_STRINGS_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define HAVE_SSIZE_T 1
/* A zero is false to #if, yet #ifdef still counts the name as defined. */
#define HAVE_QSORT_R 0
#define STDC_HEADERS 1
/* Matches PACKAGE_VERSION; change both together. */
#define VERSION "0.7.12"
#define PACKAGE_VERSION "0.7.12"
