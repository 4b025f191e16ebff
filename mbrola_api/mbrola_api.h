// The synthesizer library's 23 entry points, declared once.
//
// MURLANE_MBROLA_ENTRY_POINTS(X) calls X(result, name, parameters) for each
// entry point, in the order in which they are resolved. The binding, the
// default engine and the tests' fakes all expand it, so their signatures
// cannot drift apart.
#pragma once

#include "mbrola_api/calling_convention.h"

#define MURLANE_MBROLA_ENTRY_POINTS(X)                                              \
    X(int, init_MBR, (char* database_path))                                         \
    X(int, init_rename_MBR, (char* database_path, char* rename, char* clone))       \
    X(int, write_MBR, (char* line))                                                 \
    X(int, flush_MBR, ())                                                           \
    X(int, read_MBR, (short* buffer, int count))                                    \
    X(int, readtype_MBR, (void* buffer, int count, int sample_type))                \
    X(void, close_MBR, ())                                                          \
    X(int, reset_MBR, ())                                                           \
    X(int, lastError_MBR, ())                                                       \
    X(int, lastErrorStr_MBR, (char* buffer, int size))                              \
    X(void, setNoError_MBR, (int no_error))                                         \
    X(int, getNoError_MBR, ())                                                      \
    X(void, setFreq_MBR, (int frequency))                                           \
    X(int, getFreq_MBR, ())                                                         \
    X(void, setVolumeRatio_MBR, (float ratio))                                      \
    X(float, getVolumeRatio_MBR, ())                                                \
    X(int, getVersion_MBR, (char* buffer, int size))                                \
    X(int, getDatabaseInfo_MBR, (char* buffer, int size, int index))                \
    X(void, setParser_MBR, (void* parser))                                          \
    X(void*, init_Phone, (char* name, float length_ms))                             \
    X(void, reset_Phone, (void* phone))                                             \
    X(void, close_Phone, (void* phone))                                             \
    X(void, appendf0_Phone, (void* phone, float position_percent, float frequency_hz))

namespace murlane {
namespace mbrola {

// Pointer types: init_MBR_fn and so on.
#define MURLANE_DECLARE_TYPE(result, name, parameters) \
    using name##_fn = result(MURLANE_MBR_CALL*) parameters;
MURLANE_MBROLA_ENTRY_POINTS(MURLANE_DECLARE_TYPE)
#undef MURLANE_DECLARE_TYPE

// Beyond the 23, murlane's own engine exports this one, which callers look
// up only where it is present: the path of file `index` of those the voice
// `database` reads (0: the voice file, 1: its base), NUL-terminated in
// `buffer`. Returns its length; 0 when the voice reads no such file; -1
// when the voice cannot be read or the path does not fit.
constexpr char voice_file_entry_point[] = "voiceFile_MBR";

// The first statement of a voice file of murlane's engine: the word and the
// format's version ("murlane-voice 1"); macros, so that messages can quote
// them.
#define MURLANE_VOICE_HEADER "murlane-voice"
#define MURLANE_VOICE_FORMAT "1"
using voiceFile_MBR_fn = int(MURLANE_MBR_CALL*)(char* database, int index, char* buffer, int size);
constexpr int max_voice_files = 2;

}  // namespace mbrola
}  // namespace murlane

// For a library that implements the entry points: the exported prototypes.
#define MURLANE_DECLARE_EXPORT(result, name, parameters) \
    MURLANE_MBR_EXPORT result MURLANE_MBR_CALL name parameters;
