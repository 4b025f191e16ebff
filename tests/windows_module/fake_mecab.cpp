// A stand-in for MeCab's libmecab.dll, found beside the test program as the
// system's search finds it: it loads, and opens no dictionary, so that a
// test sees which NAIST-JDIC folder the front-end looks in.
#include <cstddef>

extern "C" {

void* mecab_new(int, char**) { return nullptr; }
const char* mecab_strerror(void*) { return "the stand-in MeCab has no dictionary"; }
const char* mecab_sparse_tostr2(void*, const char*, std::size_t) { return nullptr; }
void mecab_destroy(void*) {}
}
