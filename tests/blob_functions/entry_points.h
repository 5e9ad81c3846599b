// The blob family's SQL entry points, for the in-process tests.
#pragma once

#include "vexal/blob_functions.h"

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
