// The synthesizer library's 23 entry points, over the one synthesizer of
// the process. None of them trusts its arguments: a null pointer or a
// foolish size is refused, never followed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/os.h"
#include "engine/synthesizer.h"
#include "mbrola_api/mbrola_api.h"

namespace {

using murlane::engine::synthesizer;

synthesizer engine;
int no_error_flag = 0;

// Copies `text` into a caller's buffer, cut to fit and NUL-terminated;
// returns the bytes copied.
int copy_out(const char* text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Phones built by the Phone calls: a small fixed pool. The engine speaks
// pho text alone, so a built phone's pitch points are not kept.
struct built_phone {
    bool used;
    char name[murlane::engine::max_name];
    float length_ms;
};
std::array<built_phone, 16> phone_pool{};

built_phone* phone_of(void* handle) {
    for (built_phone& p : phone_pool)
        if (&p == handle && p.used) return &p;
    return nullptr;
}

void after_fork_in_child() { engine.after_fork(); }

// What the engine does once in use: it stays mapped, and a child forked
// while another thread was in it finds it reset.
void start_using() {
    static const bool handler_set = (murlane::engine::at_fork_child(after_fork_in_child), true);
    (void)handler_set;
    murlane::engine::stay_loaded();
}

}  // namespace

extern "C" {

MURLANE_MBROLA_ENTRY_POINTS(MURLANE_DECLARE_EXPORT)
MURLANE_MBR_EXPORT int MURLANE_MBR_CALL voiceFile_MBR(char* database, int index, char* buffer, int size);

int MURLANE_MBR_CALL init_MBR(char* database_path) {
    start_using();
    if (database_path == nullptr) return -1;
    return engine.open(database_path) ? 0 : -1;
}

// Renaming and cloning phones is not offered: the voice is used as it is.
int MURLANE_MBR_CALL init_rename_MBR(char* database_path, char*, char*) { return init_MBR(database_path); }

int MURLANE_MBR_CALL write_MBR(char* line) { return engine.write(line); }

int MURLANE_MBR_CALL flush_MBR() { return engine.flush(); }

int MURLANE_MBR_CALL read_MBR(short* buffer, int count) { return engine.read(buffer, count); }

// Only 16-bit linear samples (type 0) are produced.
int MURLANE_MBR_CALL readtype_MBR(void* buffer, int count, int sample_type) {
    if (sample_type != 0) return -1;
    return engine.read(static_cast<short*>(buffer), count);
}

void MURLANE_MBR_CALL close_MBR() { engine.close(); }

// 1 when a run was reset, 0 when none is open.
int MURLANE_MBR_CALL reset_MBR() {
    engine.reset();
    return engine.is_open() ? 1 : 0;
}

int MURLANE_MBR_CALL lastError_MBR() { return engine.failed() || engine.error_text()[0] ? -1 : 0; }

int MURLANE_MBR_CALL lastErrorStr_MBR(char* buffer, int size) {
    return copy_out(engine.error_text(), buffer, size);
}

void MURLANE_MBR_CALL setNoError_MBR(int no_error) { no_error_flag = no_error; }

int MURLANE_MBR_CALL getNoError_MBR() { return no_error_flag; }

// The engine renders at one rate only.
void MURLANE_MBR_CALL setFreq_MBR(int) {}

int MURLANE_MBR_CALL getFreq_MBR() { return murlane::engine::sample_rate; }

void MURLANE_MBR_CALL setVolumeRatio_MBR(float ratio) { engine.set_volume(ratio); }

float MURLANE_MBR_CALL getVolumeRatio_MBR() { return engine.volume(); }

int MURLANE_MBR_CALL getVersion_MBR(char* buffer, int size) {
    return copy_out(murlane::engine::version, buffer, size);
}

// Index 0: the voice's name; 1: its phone names, separated by spaces.
int MURLANE_MBR_CALL getDatabaseInfo_MBR(char* buffer, int size, int index) {
    if (!engine.is_open()) return copy_out("", buffer, size);
    const murlane::engine::voice& v = engine.current_voice();
    if (index == 0) return copy_out(v.name, buffer, size);
    if (index != 1) return copy_out("", buffer, size);
    std::array<char, murlane::engine::max_names * murlane::engine::max_name> list{};
    std::size_t used = 0;
    for (int i = 0; i < v.name_count; ++i) {
        const char* name = v.names[static_cast<std::size_t>(i)].name;
        const std::size_t n = std::strlen(name);
        if (used != 0) list[used++] = ' ';
        std::memcpy(list.data() + used, name, n);
        used += n;
    }
    return copy_out(list.data(), buffer, size);
}

// Beyond the 23: the files a voice reads, so that a caller can keep from
// writing over one. The voice is read as init_MBR reads it, and kept.
int MURLANE_MBR_CALL voiceFile_MBR(char* database, int index, char* buffer, int size) {
    if (database == nullptr || buffer == nullptr || size <= 0) return -1;
    start_using();
    murlane::engine::voice_path base;
    if (!engine.voice_base(database, base)) return -1;
    const char* const files[murlane::mbrola::max_voice_files] = {database, base.data()};
    if (index < 0 || index >= murlane::mbrola::max_voice_files || files[index][0] == '\0') return 0;
    const std::size_t length = std::strlen(files[index]);
    if (length >= static_cast<std::size_t>(size)) return -1;
    std::memcpy(buffer, files[index], length + 1);
    return static_cast<int>(length);
}

// The engine reads pho text itself; another parser cannot be plugged in.
void MURLANE_MBR_CALL setParser_MBR(void*) {}

void* MURLANE_MBR_CALL init_Phone(char* name, float length_ms) {
    if (name == nullptr || std::strlen(name) >= murlane::engine::max_name || !(length_ms >= 0)) return nullptr;
    for (built_phone& p : phone_pool) {
        if (p.used) continue;
        p = built_phone{};
        p.used = true;
        std::strcpy(p.name, name);
        p.length_ms = length_ms;
        return &p;
    }
    return nullptr;
}

// A built phone's pitch points are taken and dropped.
void MURLANE_MBR_CALL reset_Phone(void*) {}

void MURLANE_MBR_CALL close_Phone(void* phone) {
    if (built_phone* p = phone_of(phone)) p->used = false;
}

void MURLANE_MBR_CALL appendf0_Phone(void*, float, float) {}
}
