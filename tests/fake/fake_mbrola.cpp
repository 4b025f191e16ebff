// A stand-in for the synthesizer library that logs every call with its
// arguments and behaves as fake_settings says. Samples count up 0, 1, 2, ...
// so a test can tell a lost, doubled or reordered one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "mbrola_api/mbrola_api.h"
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

// The stored lines not yet read, and the run's flush symbol.
struct stored_line {
    std::string text;
    bool flush;      // a flush line, as the real library reads one
    bool flush_MBR;  // written by flush_MBR
};
std::deque<stored_line> input;
std::string flush_symbol = "#";

bool fits(const char* line) {
    const int size = fake_settings_get()->input_size;
    return size == 0 || static_cast<int>(std::strlen(line)) < size - fake_state_get()->input_used;
}

// Stores a line, reading it for a flush or a new flush symbol.
void store(const std::string& text, bool by_flush_MBR) {
    const std::size_t start = text.find_first_not_of(" \t");
    const std::string rest = start == std::string::npos ? "" : text.substr(start);
    const bool flush = by_flush_MBR || rest.compare(0, flush_symbol.size(), flush_symbol) == 0;
    char name[100];
    if (!flush && std::sscanf(rest.c_str(), ";; FLUSH %99s", name) == 1) flush_symbol = name;
    input.push_back({text, flush, by_flush_MBR});
    fake_state_get()->input_used += static_cast<int>(text.size());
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
    s->input_used = 0;
    s->flush_refusals = 0;
    input.clear();
    flush_symbol = "#";
    return 0;
}

int MURLANE_MBR_CALL write_MBR(char* line) {
    const fake_settings* f = fake_settings_get();
    fake_state* s = fake_state_get();
    int result = static_cast<int>(std::strlen(line));
    if (f->write_result_count != 0) result = f->write_results[s->writes++ % f->write_result_count];
    if (!fits(line)) result = 0;
    log((result > 0 ? "write_MBR " : "refused write_MBR ") + escaped(line));
    if (result > 0) store(line, false);
    return result;
}

int MURLANE_MBR_CALL flush_MBR() {
    const std::string line = flush_symbol + "\n";
    if (!fits(line.c_str()) || fake_state_get()->flush_refusals++ < fake_settings_get()->flush_refusals) {
        log("refused flush_MBR");
        return 0;
    }
    log("flush_MBR");
    store(line, true);
    return static_cast<int>(line.size());
}

int MURLANE_MBR_CALL read_MBR(short* buffer, int count) {
    const fake_settings* f = fake_settings_get();
    fake_state* s = fake_state_get();
    // Stored lines become samples when read, up to the next flush boundary
    // when that gives a 0 of its own.
    while (!input.empty()) {
        const stored_line& next = input.front();
        const bool boundary = f->flush_zeros && next.flush;
        if (boundary && s->pending > 0) break;
        s->pending += next.flush_MBR ? f->flush_samples : next.flush && f->flush_zeros ? 0 : f->samples_per_line;
        s->input_used -= static_cast<int>(next.text.size());
        input.pop_front();
        if (boundary) {
            log("read_MBR " + std::to_string(count) + " -> 0 at a flush");
            return 0;
        }
    }
    int n = static_cast<int>(std::min<long long>(s->pending, count));
    if (f->max_read > 0) n = std::min(n, f->max_read);
    const bool failing = s->runs == f->fail_run;
    if (failing) n = static_cast<int>(std::min<long long>(n, f->fail_after - s->delivered_in_run));
    if (failing && n <= 0) n = f->overclaim > 0 ? count + f->overclaim : -1;
    if (n > count) {
        log("read_MBR " + std::to_string(count) + " -> " + std::to_string(n));
        return n;
    }
    if (f->unfilled && n > 0) s->next_sample += static_cast<unsigned>(n);
    else for (int i = 0; i < n; ++i) buffer[i] = static_cast<short>(s->next_sample++);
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
int MURLANE_MBR_CALL reset_MBR() { return 0; }
int MURLANE_MBR_CALL lastError_MBR() { return 0; }
void MURLANE_MBR_CALL setNoError_MBR(int) {}
int MURLANE_MBR_CALL getNoError_MBR() { return 0; }
void MURLANE_MBR_CALL setFreq_MBR(int) {}
int MURLANE_MBR_CALL getFreq_MBR() { return fake_settings_get()->rate; }
float MURLANE_MBR_CALL getVolumeRatio_MBR() { return fake_state_get()->last_volume; }
int MURLANE_MBR_CALL getVersion_MBR(char*, int) { return 0; }
int MURLANE_MBR_CALL getDatabaseInfo_MBR(char*, int, int) { return 0; }
void MURLANE_MBR_CALL setParser_MBR(void*) {}
void* MURLANE_MBR_CALL init_Phone(char*, float) { return nullptr; }
void MURLANE_MBR_CALL reset_Phone(void*) {}
void MURLANE_MBR_CALL close_Phone(void*) {}
void MURLANE_MBR_CALL appendf0_Phone(void*, float, float) {}
}
