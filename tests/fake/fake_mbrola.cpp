// A stand-in for the synthesizer library that logs every call with its
// arguments and behaves as fake_settings says. Samples count up 0, 1, 2, ...
// so a test can tell a lost, doubled or reordered one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "synth/mbrola_api.h"
#include "tests/fake/recorder.h"

namespace {

void log(const std::string& line) { fake_log(line.c_str()); }

// Line feeds, CRs and other unprintable bytes, shown so a log line stays one line.
std::string escaped(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char buf[8];
        if (*p == '\n') out += "\\n";
        else if (*p == '\r') out += "\\r";
        else if (*p == '\\') out += "\\\\";
        else if (*p < 0x20 || *p >= 0x7f) {
            std::snprintf(buf, sizeof buf, "\\x%02x", *p);
            out += buf;
        } else out += static_cast<char>(*p);
    }
    return out;
}

// Logs the library's own load and unload, to show that each conversion
// really loads it afresh.
struct lifetime {
    lifetime() {
        ++fake_state_get()->loaded;
        log("load");
    }
    ~lifetime() {
        --fake_state_get()->loaded;
        log("unload");
    }
} the_lifetime;

}  // namespace

extern "C" {

MURLANE_MBROLA_ENTRY_POINTS(MURLANE_DECLARE_EXPORT)

int MURLANE_MBR_CALL init_MBR(char* database_path) {
    log(std::string("init_MBR ") + database_path);
    fake_state* s = fake_state_get();
    if (std::strcmp(database_path, fake_settings_get()->reject_database) == 0) return -1;
    ++s->runs;
    s->pending = 0;
    s->delivered_in_run = 0;
    s->writes = 0;
    return 0;
}

int MURLANE_MBR_CALL write_MBR(char* line) {
    log("write_MBR " + escaped(line));
    const fake_settings* f = fake_settings_get();
    fake_state* s = fake_state_get();
    s->pending += f->samples_per_line;
    if (f->write_result_count == 0) return 0;
    return f->write_results[s->writes++ % f->write_result_count];
}

int MURLANE_MBR_CALL flush_MBR() {
    log("flush_MBR");
    fake_state_get()->pending += fake_settings_get()->flush_samples;
    return 0;
}

int MURLANE_MBR_CALL read_MBR(short* buffer, int count) {
    const fake_settings* f = fake_settings_get();
    fake_state* s = fake_state_get();
    int n = std::min(s->pending, count);
    if (f->max_read > 0) n = std::min(n, f->max_read);
    const bool failing = s->runs == f->fail_run;
    if (failing) n = std::min(n, f->fail_after - s->delivered_in_run);
    if (failing && n <= 0) n = -1;
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<short>(s->next_sample++);
    if (n > 0) {
        s->pending -= n;
        s->delivered_in_run += n;
    }
    log("read_MBR " + std::to_string(count) + " -> " + std::to_string(n));
    return n;
}

void MURLANE_MBR_CALL close_MBR() { log("close_MBR"); }

int MURLANE_MBR_CALL lastErrorStr_MBR(char* buffer, int size) {
    log("lastErrorStr_MBR " + std::to_string(size));
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", fake_settings_get()->error_text);
    return 0;
}

void MURLANE_MBR_CALL setVolumeRatio_MBR(float ratio) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "setVolumeRatio_MBR %.9g", static_cast<double>(ratio));
    fake_state_get()->last_volume = ratio;
    log(buf);
}

// The driver never calls the rest; they exist because it requires them.
int MURLANE_MBR_CALL init_rename_MBR(char*, char*, char*) { return -1; }
int MURLANE_MBR_CALL readtype_MBR(void*, int, int) { return -1; }
void MURLANE_MBR_CALL reset_MBR() {}
int MURLANE_MBR_CALL lastError_MBR() { return 0; }
void MURLANE_MBR_CALL setNoError_MBR(int) {}
int MURLANE_MBR_CALL getNoError_MBR() { return 0; }
void MURLANE_MBR_CALL setFreq_MBR(int) {}
int MURLANE_MBR_CALL getFreq_MBR() { return 22050; }
float MURLANE_MBR_CALL getVolumeRatio_MBR() { return fake_state_get()->last_volume; }
int MURLANE_MBR_CALL getVersion_MBR(char*, int) { return 0; }
int MURLANE_MBR_CALL getDatabaseInfo_MBR(char*, int, int) { return 0; }
void MURLANE_MBR_CALL setParser_MBR(void*) {}
void* MURLANE_MBR_CALL init_Phone(char*, float) { return nullptr; }
void MURLANE_MBR_CALL reset_Phone(void*) {}
void MURLANE_MBR_CALL close_Phone(void*) {}
int MURLANE_MBR_CALL appendf0_Phone(void*, float, float) { return 0; }
}
