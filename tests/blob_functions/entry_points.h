// The blob family's SQL entry points, for the in-process tests, and their
// results taken back as text (freed as the engine frees them; "NULL" for SQL
// NULL), which is how the tests compare them.
#pragma once

#include "udf_results.h"
#include "vexal/blob_functions.h"

#include <string>

extern "C" {
char* blobaspchar(BLOBCALLBACK);
char* blobmid(BLOBCALLBACK, const int*, const int*);
char* r_blobmid(BLOBCALLBACK, const int*, const int*);
char* blobleft(BLOBCALLBACK, const int*);
char* blobright(BLOBCALLBACK, const int*);
int* blobsize(BLOBCALLBACK);
int* blobmaxsegmentlength(BLOBCALLBACK);
int* blobsegmentcount(BLOBCALLBACK);
BLOBCALLBACK strblob(const char*, BLOBCALLBACK);
BLOBCALLBACK blobcat(BLOBCALLBACK, BLOBCALLBACK, BLOBCALLBACK);
BLOBCALLBACK blobcatstr(BLOBCALLBACK, const char*, BLOBCALLBACK);
BLOBCALLBACK blobreplacestring(BLOBCALLBACK, const char*, const char*, const int*, const int*, BLOBCALLBACK);
char* excelblob(BLOBCALLBACK);
char* blobline(BLOBCALLBACK, const int*);
int* bloblinecount(BLOBCALLBACK);
int* blobwordcount(BLOBCALLBACK);
int* blobcompare(BLOBCALLBACK, BLOBCALLBACK);
int* b_strcmp(BLOBCALLBACK, BLOBCALLBACK);
int* blobsubstr(BLOBCALLBACK, const char*);
int* b_strpos(const char*, BLOBCALLBACK);
int* b_textpos(const char*, BLOBCALLBACK);
}

inline std::string str(char* p) {
    auto s = vxtest::take(p);
    return s ? *s : std::string("NULL");
}
inline std::string num(int* p) {
    auto v = vxtest::take(p);
    return v ? std::to_string(*v) : std::string("NULL");
}
