// The fake synthesizer's memory. The fake is unloaded after every
// conversion, so what it is told and what it saw live here, in a library
// that the test program keeps loaded.
#pragma once

extern "C" {

enum { fake_max_write_results = 16 };

// How the fake behaves; fake_reset() restores the defaults below.
struct fake_settings {
    char reject_database[260];  // init_MBR fails for this database ("" none)
    int samples_per_line;       // samples each write_MBR adds (default 3)
    int flush_samples;          // samples flush_MBR adds (default 0)
    int max_read;               // most samples one read_MBR hands out (0: count)
    int write_results[fake_max_write_results];  // write_MBR's results, cycled
    int write_result_count;     // 0: write_MBR stores every line, returning its length
    // Like the real library: a line is stored only when shorter than the
    // room left in an input of this many bytes (0: unbounded), and flush_MBR
    // writes its flush line there too.
    int input_size;
    int flush_refusals;         // flush_MBR refuses this many times in a run first
    int flush_zeros;            // read_MBR gives a 0 at each flush line's boundary
    int rate;                   // what getFreq_MBR tells (default 22050)
    int unfilled;               // read_MBR counts samples out but leaves the buffer alone
    int fail_run;               // the run (1-based) whose read_MBR fails (0: none)
    int fail_after;             // samples that run delivers before it fails
    int overclaim;              // that run fails by claiming this many samples more than asked
    char error_text[600];       // what lastErrorStr_MBR hands out
};

// State that must outlive one load of the fake.
struct fake_state {
    int runs;             // init_MBR calls that opened a run
    long long pending;    // samples ready to be read
    long long delivered_in_run;  // a run may pass 2^31 samples
    int writes;           // write_MBR calls in this run
    int input_used;       // bytes of stored lines not yet read
    int flush_refusals;   // flush_MBR's refusals in this run
    unsigned next_sample; // samples are 0, 1, 2, ... across a whole test
    int loaded;           // loads minus unloads
    float last_volume;
};

fake_settings* fake_settings_get();
fake_state* fake_state_get();
void fake_reset();

// One line of the call log; the fake adds the line feed.
void fake_log(const char* line);
// Every call since fake_reset(), one per line.
const char* fake_calls();
}
