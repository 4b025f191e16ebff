#include "convert/convert_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "convert/flush_lines.h"
#include "convert/messages.h"
#include "convert/runtime.h"
#include "convert/wav_header.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/text_reader.h"
#include "synth/mbrola_binding.h"
#include "synth/voice_library.h"

namespace murlane {

namespace {

static_assert(sizeof(short) == 2, "samples are 16-bit");

// A line of the input that begins with this ends a segment and is dropped.
constexpr char separator[] = ";kuten";
constexpr std::size_t separator_length = sizeof separator - 1;
constexpr char scratch_prefix[] = "pho";

// Pieces of the input are cut at 1023 bytes, lines for the synthesizer at
// 259; samples move in blocks of 4096.
constexpr std::size_t copy_line_size = 1024;
constexpr std::size_t synthesis_line_size = 260;
constexpr int sample_block_size = 4096;

// How many pieces of the input are copied between two questions whether
// the caller wants the call to end.
constexpr unsigned pieces_per_interrupt_check = 64;

// A block of memory read as a file.
class memory_source : public platform::byte_source {
public:
    memory_source(const char* data, std::size_t size) : data_(data), left_(size) {}
    long read(void* buffer, std::size_t size) override {
        const std::size_t n = size < left_ ? size : left_;
        std::memcpy(buffer, data_, n);
        data_ += n;
        left_ -= n;
        return static_cast<long>(n);
    }

private:
    const char* data_;
    std::size_t left_;
};

// What a drain achieved: a run that made no progress and refuses the same
// line again is stuck.
enum class drained { failed, idle, progressed };

}  // namespace

// Everything one conversion holds, released in one place. Its buffers are
// too large for a small thread's stack: it lives on the heap.
class conversion {
public:
    conversion(const char* database, float volume, failure& why, bool asks_library)
        : database_(database), volume_(volume), why_(why), asks_library_(asks_library) {}
    conversion(const conversion&) = delete;
    conversion& operator=(const conversion&) = delete;
    ~conversion();

    bool run(const char* input_path, const char* output_path);
    void abandon_after_fork();
    // The command's way: the output is replaced by a new file renamed over
    // it once complete, so that a failure leaves the old file.
    void replace_output() { replace_ = true; }
    void scale(speech_ratios ratios) { ratios_ = ratios; }
    bool run(const char* pho, std::size_t size, memory_output& output);

private:
    void learn_voice_files(platform::output_guard& guard);
    bool open_output(const char* path, const platform::output_guard& guard);
    // What the next piece of the input is.
    enum class piece { text, segment_end, failed };

    // A segment of input in memory, read as its scratch copy would be: the
    // same pieces, cut and tested the same way, straight from the input.
    class segment_source : public platform::byte_source {
    public:
        explicit segment_source(conversion& c) : c_(c) {}
        void restart() {
            left_ = 0;
            ended_ = false;
        }
        long read(void* buffer, std::size_t size) override;

    private:
        conversion& c_;
        const char* next_ = nullptr;
        std::size_t left_ = 0;
        bool ended_ = false;
    };

    bool fail(stage s, const message::text& message, const char* path);
    // The same for a failed platform call, with the reason it gave.
    bool os_fail(stage s, const message::text& message, const char* path);
    bool output_failed();
    bool interrupted();
    bool load_library();
    bool write_placeholder();
    bool run_segments();
    bool create_scratch_file();
    bool run_segment();
    piece next_piece(std::size_t& length);
    bool copy_segment();
    bool synthesize();
    bool pass(const char* line);
    bool pass_ratios();
    drained drain();
    bool finish();
    void release();

    const char* const database_;
    const float volume_;
    failure& why_;
    synthesizer_binding& synthesizer_ = process_runtime().synthesizer;
    // Whether a voice that fails to open is asked for its reason: convert
    // keeps to the calls it always made.
    const bool asks_library_;
    speech_ratios ratios_;
    unsigned ratio_lines_ = 0;  // passed before the segment's own, in this run
    const char* input_path_ = nullptr;
    const char* output_path_ = nullptr;
    bool replace_ = false;
    // The new file that replaces the output once complete, while it is not
    // yet renamed over it; removed otherwise.
    std::array<char, platform::library_path_size> replacement_;
    bool replacing_ = false;
    // The file being replaced, held and locked until the new one is renamed
    // over it.
    platform::file held_;
    bool in_use_ = false;
    const char* library_ = nullptr;

    platform::text_reader input_;
    wav_output output_;
    // Memory's input is cut into segments as it is synthesized.
    bool in_memory_ = false;
    memory_source* memory_input_ = nullptr;
    segment_source segment_{*this};
    // The scratch file is used through the handle that created it, never
    // by its name, so no one can put a link in its place.
    platform::file scratch_file_;
    platform::file_writer scratch_writer_;
    platform::text_reader scratch_reader_;
    std::array<char, platform::path_size> scratch_dir_;
    std::array<char, platform::path_size> scratch_name_;
    std::array<char, platform::library_path_size> library_path_;
    std::array<std::array<char, platform::library_path_size>, mbrola::max_voice_files - 1> voice_files_;  // beyond the voice itself
    bool scratch_named_ = false;  // removed by name at the end
    bool scratch_used_ = false;   // holds a segment, or held one
    bool run_open_ = false;
    std::uint32_t sample_rate_ = 0;  // the first run's; 0 until it opens

    // Lines of the whole input, counted from 1: the one the next piece
    // starts, the one the segment started at (0: not in a segment), and the
    // one the next line for the synthesizer comes from.
    std::int64_t input_line_ = 1;
    std::int64_t segment_line_ = 0;
    std::int64_t write_line_ = 0;
    unsigned pieces_ = 0;       // of this segment
    std::int64_t lines_stored_ = 0;  // by write_MBR, in this run

    // Per run: the flush lines the synthesizer stored (flush_MBR's own
    // included), and the zeros read_MBR gave that stood for one of them.
    flush_lines flush_lines_;
    unsigned flushes_stored_ = 0;
    unsigned zeros_counted_ = 0;

    wav_data_count count_;
    std::array<char, copy_line_size> copy_line_;
    std::array<char, synthesis_line_size> synthesis_line_;
    std::array<short, sample_block_size> samples_;
};

conversion::~conversion() {
    release();
    runtime& r = process_runtime();
    if (r.running == this) r.running = nullptr;
}

// Records the failure; one the caller brought about by asking the call to
// end (Ctrl-C) is no failure to tell, and it may have come through the
// synthesizer's own calls, so the caller is asked when there is a message.
bool conversion::fail(stage s, const message::text& message, const char* path) {
    if (message.shift_jis != nullptr && platform::interrupted(true)) s = stage::interrupted;
    why_.stage = s;
    why_.message = s == stage::interrupted ? nullptr : &message;
    why_.path = path;
    why_.line = segment_line_;
    return false;
}

// Read at once, before the caller is asked anything.
bool conversion::os_fail(stage s, const message::text& message, const char* path) {
    const int error = platform::last_os_error();
    fail(s, message, path);
    if (why_.stage == s && error != 0) {
        why_.os_error = error;
        platform::describe_os_error(error, why_.os_error_text.data(), why_.os_error_text.size());
    }
    return false;
}

// Memory's only write error is a buffer that cannot grow.
bool conversion::output_failed() {
    if (in_memory_) return fail(stage::output, message::out_of_memory, nullptr);
    return os_fail(stage::output, message::cannot_write_output, output_path_);
}

bool conversion::interrupted() {
    if (!platform::interrupted()) return false;
    why_.stage = stage::interrupted;
    why_.message = nullptr;
    return true;
}

bool conversion::load_library() {
    library_ = process_runtime().voices.library_for(database_);
    return synthesizer_.load(library_) || fail(stage::library, message::cannot_load_library, library_);
}

// No samples yet, until finish() writes the real sizes. The old bytes are
// cut after it, where emptying the file first would make ext4 write it out
// when it is closed.
bool conversion::write_placeholder() {
    const auto placeholder = encode_wav_header(wav_header_for(0));
    return (output_.write(placeholder.data(), placeholder.size()) && output_.cut()) ||
           output_failed();
}

bool conversion::run(const char* input_path, const char* output_path) {
    input_path_ = input_path;
    output_path_ = output_path;
    if (!load_library()) return false;
    if (!input_.open(input_path)) return os_fail(stage::input, message::cannot_open_input, input_path);
    // The output may not be a file the call reads: the input, which it would
    // overwrite before reading a byte of it, the voice or the library. Nor
    // may another conversion be writing it: its lock is taken before
    // anything is cut, and held until the file is closed.
    platform::output_guard guard;
    guard.file = input_.handle();
    guard.paths[0] = database_;
    guard.paths[1] = library_path_.data();
    learn_voice_files(guard);
    if (!platform::calls.library_path(synthesizer_.entry_points().library, library_path_.data(), library_path_.size()))
        return fail(stage::output, message::cannot_open_output, output_path);
    if (!open_output(output_path, guard) || platform::calls.lock(output_.handle()) != 0) {
        // Another writer is reason enough; the system's word for it adds nothing.
        if (in_use_) return fail(stage::output, message::output_in_use, output_path);
        return os_fail(stage::output, message::cannot_open_output, output_path);
    }
    return write_placeholder() && create_scratch_file() && run_segments();
}

bool conversion::run(const char* pho, std::size_t size, memory_output& output) {
    in_memory_ = true;
    if (!load_library()) return false;
    memory_source source(pho, size);
    memory_input_ = &source;
    input_.read_from(source);
    output_.write_to(output);
    const bool converted = write_placeholder() && run_segments();
    input_.close();
    memory_input_ = nullptr;
    return converted;
}

bool conversion::run_segments() {
    // Every input, an empty one too, makes at least one segment.
    do {
        if (!run_segment()) return false;
    } while (!input_.eof());
    segment_line_ = 0;
    return finish();
}

// A link, a FIFO or a device cannot be replaced by a rename without losing
// what it is: those are written in place. One writer at a time, as convert
// has it: the file being replaced is locked first.
bool conversion::open_output(const char* path, const platform::output_guard& guard) {
    if (!replace_ || platform::calls.replaceable(path) != 1) return output_.open(path, &guard);
    held_.reset(platform::calls.open_regular(path));
    if (held_.is_open() && platform::calls.lock(held_.handle()) != 0) {
        in_use_ = true;
        return false;
    }
    replacing_ = output_.open_beside(path, &guard, replacement_.data());
    return replacing_;
}

// The files the voice reads besides itself (its base), where the library
// can tell them: murlane's own engine can. A voice it cannot read reads
// nothing, and its run will say so.
void conversion::learn_voice_files(platform::output_guard& guard) {
    static_assert(1 + mbrola::max_voice_files <= platform::max_guarded_paths, "the guard holds them all");
    mbrola::voiceFile_MBR_fn const voice_file = synthesizer_.entry_points().voiceFile_MBR;
    if (voice_file == nullptr) return;
    // File 0 is the voice itself, guarded already by its name: asking for
    // it would cost the engine a look at the file and the guard another.
    for (int i = 1; i < mbrola::max_voice_files; ++i) {
        char* const path = voice_files_[static_cast<std::size_t>(i - 1)].data();
        // The library takes a mutable pointer but does not change the text.
        if (voice_file(const_cast<char*>(database_), i, path, static_cast<int>(platform::library_path_size)) <= 0) return;
        guard.paths[1 + i] = path;
    }
}

// An unnamed file where the system has them: it costs the file system no
// directory entry and leaves nothing to remove. Failures here print nothing.
bool conversion::create_scratch_file() {
    const unsigned long length = platform::calls.temp_dir(scratch_dir_.data(), scratch_dir_.size());
    if (length == 0 || length > scratch_dir_.size()) {
        scratch_dir_[0] = '\0';
        return fail(stage::input, message::scratch_file_failed, nullptr);
    }
    scratch_file_.reset(platform::calls.temp_file_unnamed(scratch_dir_.data()));
    if (scratch_file_.is_open()) return true;
    scratch_file_.reset(platform::calls.temp_file(scratch_dir_.data(), scratch_prefix, scratch_name_.data()));
    scratch_named_ = scratch_file_.is_open();
    return scratch_named_ || os_fail(stage::input, message::scratch_file_failed, scratch_dir_.data());
}

// One segment runs in a synthesis run of its own, from its own scratch copy
// (or, in memory, straight from the input).
bool conversion::run_segment() {
    if (interrupted()) return false;
    segment_line_ = write_line_ = input_line_;
    pieces_ = 0;
    if (in_memory_) segment_.restart();
    else if (!copy_segment()) return false;

    const mbrola_entry_point_table& mbrola = synthesizer_.entry_points();
    // The synthesizer takes a mutable pointer but does not change the text.
    if (mbrola.init_MBR(const_cast<char*>(database_)) < 0) {
        if (asks_library_) {
            mbrola.lastErrorStr_MBR(why_.library_error.data(), static_cast<int>(why_.library_error.size()));
            why_.library_error.back() = '\0';
        }
        return fail(stage::voice, message::database_not_found, database_);
    }
    run_open_ = true;
    flush_lines_.reset();
    flushes_stored_ = 0;
    zeros_counted_ = 0;
    lines_stored_ = 0;
    // The header states the voice's own rate, as the first run tells it.
    if (sample_rate_ == 0) {
        const int rate = mbrola.getFreq_MBR();
        sample_rate_ = rate > 0 ? static_cast<std::uint32_t>(rate) : default_sample_rate;
    }
    mbrola.setVolumeRatio_MBR(volume_);
    if (!pass_ratios()) return false;
    if (in_memory_) {
        scratch_reader_.read_from(segment_);
    } else {
        // Read back from the start; the failed rewind stands where reopening
        // the file for reading could fail.
        if (platform::calls.seek_to_start(scratch_file_.handle()) != 0)
            return os_fail(stage::input, message::cannot_open_input, input_path_);
        scratch_reader_.read_from(scratch_file_.handle());
    }
    if (!synthesize()) return false;
    scratch_reader_.close();
    mbrola.close_MBR();
    run_open_ = false;
    return true;
}

// The next piece of the input, in copy_line_: its length up to a NUL byte,
// which ends it for the separator test and the copy. A separator line ends
// the segment and is dropped. An input may never end (/dev/zero): the
// caller may still end the call.
conversion::piece conversion::next_piece(std::size_t& length) {
    if (++pieces_ % pieces_per_interrupt_check == 0 && interrupted()) return piece::failed;
    char* const text = copy_line_.data();
    const long read = input_.read_line(text, copy_line_.size());
    if (read < 0) {
        os_fail(stage::input, message::cannot_read_input, input_path_);
        return piece::failed;
    }
    if (read == 0) return piece::segment_end;
    if (text[read - 1] == '\n') ++input_line_;
    length = std::strlen(text);
    if (length >= separator_length && std::memcmp(text, separator, separator_length) == 0)
        return piece::segment_end;
    return piece::text;
}

long conversion::segment_source::read(void* buffer, std::size_t size) {
    while (left_ == 0) {
        if (ended_) return 0;
        switch (c_.next_piece(left_)) {
            case piece::text:
                next_ = c_.copy_line_.data();
                break;
            case piece::segment_end:
                ended_ = true;
                left_ = 0;
                return 0;
            case piece::failed:
                left_ = 0;
                return -1;
        }
    }
    const std::size_t n = size < left_ ? size : left_;
    std::memcpy(buffer, next_, n);
    next_ += n;
    left_ -= n;
    return static_cast<long>(n);
}

// Copies the input up to the next separator line into the scratch file.
bool conversion::copy_segment() {
    // A new scratch file is empty already; emptying one makes ext4 write it
    // out when it is closed.
    if (scratch_used_ && platform::calls.truncate(scratch_file_.handle()) != 0)
        return os_fail(stage::input, message::scratch_file_failed, scratch_dir_.data());
    scratch_used_ = true;
    scratch_writer_.write_to(scratch_file_.handle());
    for (;;) {
        std::size_t length = 0;
        const piece p = next_piece(length);
        if (p == piece::failed) return false;
        if (p == piece::segment_end) break;
        if (!scratch_writer_.write(copy_line_.data(), length))
            return os_fail(stage::input, message::scratch_file_failed, scratch_dir_.data());
    }
    return scratch_writer_.close() || os_fail(stage::input, message::scratch_file_failed, scratch_dir_.data());
}

// Feeds the segment to the synthesizer line by line, draining its samples
// whenever it refuses a line, then flushes it.
bool conversion::synthesize() {
    char* const line = synthesis_line_.data();
    while (!scratch_reader_.eof()) {
        const long read = scratch_reader_.read_line(line, synthesis_line_.size());
        if (read < 0) {
            // In memory, the input's own failure is already told.
            return why_.stage != stage::none ? false : os_fail(stage::input, message::cannot_read_input, input_path_);
        }
        if (read == 0) break;
        if (!pass(line)) return false;
        if (line[read - 1] == '\n') ++write_line_;
    }
    // The drain before the flush lets the synthesizer read every line first,
    // a ";; FLUSH name" among them, whose symbol flush_MBR then writes.
    return drain() != drained::failed && pass(nullptr) && drain() != drained::failed;
}

// Hands `line` (null: the flush) to the synthesizer until it is stored. A
// refused line waits for a drain and goes again, so none is lost.
bool conversion::pass(const char* line) {
    const mbrola_entry_point_table& mbrola = synthesizer_.entry_points();
    bool stalled = false;
    for (;;) {
        // The synthesizer takes a mutable pointer but does not change the text.
        const int stored = line ? mbrola.write_MBR(const_cast<char*>(line)) : mbrola.flush_MBR();
        if (stored > 0) {
            if (line != nullptr) ++lines_stored_;
            if (line == nullptr || flush_lines_.stored(line)) ++flushes_stored_;
            return true;
        }
        if (stalled) {
            std::strcpy(why_.library_error.data(), message::localized(message::synthesizer_stuck));
            return fail(stage::synthesis, message::synthesis_error, input_path_);
        }
        const drained result = drain();
        if (result == drained::failed) return false;
        stalled = result == drained::idle;
    }
}

// The time and pitch ratios, as the library's commands, before the
// segment's first line; none where a ratio is 1, so that the run is the
// one it always was.
bool conversion::pass_ratios() {
    const struct {
        char key;
        float ratio;
    } commands[] = {{'T', ratios_.time}, {'F', ratios_.pitch}};
    ratio_lines_ = 0;
    for (const auto& c : commands) {
        if (c.ratio == 1) continue;
        char line[40];
        std::snprintf(line, sizeof line, ";; %c=%.6g\n", c.key, static_cast<double>(c.ratio));
        if (!pass(line)) return false;
        // The library counts them among its lines; the input's are counted
        // apart.
        --lines_stored_;
        ++ratio_lines_;
    }
    return true;
}

// Moves every sample the synthesizer has ready to the output. A 0 may stand
// for a flush line's boundary with more behind it, so while the run has
// given fewer zeros than flush lines stored, reading goes on. The caller
// may end a long synthesis between two blocks.
drained conversion::drain() {
    const mbrola_entry_point_table& mbrola = synthesizer_.entry_points();
    bool progressed = false;
    for (;;) {
        if (interrupted()) return drained::failed;
        const int n = mbrola.read_MBR(samples_.data(), sample_block_size);
        if (n < 0) {
            char* const text = why_.library_error.data();
            mbrola.lastErrorStr_MBR(text, static_cast<int>(why_.library_error.size()));
            why_.library_error.back() = '\0';
            // The library counts the lines of its run; the one it names is
            // the line now refused, or one of the segment's lines before.
            const std::int64_t named = line_named(text) - static_cast<std::int64_t>(ratio_lines_);
            if (named > 0)
                why_.library_line = named == lines_stored_ + 1 ? write_line_ : segment_line_ + named - 1;
            fail(stage::synthesis, message::synthesis_error, input_path_);
            return drained::failed;
        }
        // What lies past the buffer is not samples: none of it is written.
        if (n > sample_block_size) {
            std::strcpy(why_.library_error.data(), message::localized(message::synthesizer_overran));
            fail(stage::synthesis, message::synthesis_error, input_path_);
            return drained::failed;
        }
        if (n == 0) {
            if (zeros_counted_ >= flushes_stored_) break;
            ++zeros_counted_;
        } else {
            const auto bytes = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(sizeof(short));
            // Past 4 GiB the block is dropped and the synthesis goes on.
            if (count_.admit(bytes) && !output_.write(samples_.data(), bytes)) {
                output_failed();
                return drained::failed;
            }
        }
        progressed = true;
    }
    return progressed ? drained::progressed : drained::idle;
}

// Writes the real header over the placeholder.
bool conversion::finish() {
    // Every segment, so the first, has opened its run: the rate is known.
    const wav_header_record header = wav_header_for(count_.total(), sample_rate_);
    const auto bytes = encode_wav_header(header);
    const bool written = output_.rewind() && output_.write(bytes.data(), bytes.size());
    input_.close();
    const bool closed = output_.close();
    if (!(written && closed)) return output_failed();
    if (replacing_) {
        // The rename takes the lock again itself: a writer that took it
        // between the two keeps its file.
        if (!held_.close()) return output_failed();
        const int renamed = platform::calls.rename_over(replacement_.data(), output_path_);
        if (renamed == 1) return fail(stage::output, message::output_in_use, output_path_);
        if (renamed != 0) return output_failed();
        replacing_ = false;
    }
    return true;
}

// Whatever is still held, in this order: the scratch stream, the input, the
// output (keeping what was written, unless it was to replace the output),
// the synthesis run, the library, and the scratch file's name, if it has one. Results are ignored: the call has
// already failed, or finish() has already closed the files and checked.
void conversion::release() {
    scratch_writer_.close();
    scratch_reader_.close();
    scratch_file_.close();
    input_.close();
    output_.close();
    if (replacing_) {
        platform::calls.remove(replacement_.data());
        replacing_ = false;
    }
    held_.close();
    if (run_open_) {
        synthesizer_.entry_points().close_MBR();
        run_open_ = false;
    }
    synthesizer_.unload();
    if (scratch_named_) {
        platform::calls.remove(scratch_name_.data());
        scratch_named_ = false;
    }
}

// The thread that ran this is not in the child: its buffered bytes and its
// scratch file's name are the parent's, and so are the run and the library.
void conversion::abandon_after_fork() {
    scratch_writer_.abandon();
    scratch_reader_.close();
    scratch_file_.close();
    input_.close();
    output_.abandon();
    held_.close();
    run_open_ = false;
    replacing_ = false;
    scratch_named_ = false;
}

namespace {

// What convert prints for a failure, in the user's encoding.
void print(const failure& why) {
    if (why.message == nullptr || why.message->shift_jis == nullptr) return;
    const char* const text = message::localized(*why.message);
    if (why.message == &message::synthesis_error) std::fprintf(stderr, text, why.library_error.data());
    else if (why.message == &message::database_not_found) std::fprintf(stderr, text, why.path);
    else std::fputs(text, stderr);
}

// Runs `work` on a conversion made on the heap, for a child forked during
// it to find, while the call holds the runtime.
template <typename Work>
bool converted(const char* database, float volume, failure& why, bool asks_library, Work work) {
    why = failure{};
    const runtime_call call;
    if (!call.held()) {
        why.stage = stage::interrupted;
        return false;
    }
    const std::unique_ptr<conversion> c(new (std::nothrow) conversion(database, volume, why, asks_library));
    if (c == nullptr) {
        why.stage = stage::output;
        why.message = &message::out_of_memory;
        return false;
    }
    process_runtime().running = c.get();
    return work(*c);
}

}  // namespace

bool convert_file(const char* database, const char* input_path, const char* output_path, float volume,
                  failure& why, speech_ratios ratios) {
    return converted(database, volume, why, true, [&](conversion& c) {
        c.scale(ratios);
        return c.run(input_path, output_path);
    });
}

bool convert_file(const char* database, const char* input_path, const char* output_path, float volume) {
    failure why;
    return converted(database, volume, why, false, [&](conversion& c) {
        // Told before anything is released, as where the failure came.
        const bool done = c.run(input_path, output_path);
        if (!done) print(why);
        return done;
    });
}

bool convert_file_replacing(const char* database, const char* input_path, const char* output_path, float volume,
                            failure& why, speech_ratios ratios) {
    return converted(database, volume, why, true, [&](conversion& c) {
        c.replace_output();
        c.scale(ratios);
        return c.run(input_path, output_path);
    });
}

bool convert_memory(const char* database, const char* pho, std::size_t size, memory_output& output, float volume,
                    failure& why, speech_ratios ratios) {
    return converted(database, volume, why, true, [&](conversion& c) {
        c.scale(ratios);
        return c.run(pho, size, output);
    });
}

// The conversion object stays where it is: the parent's thread owns it.
void abandon_running_conversion(conversion& c) { c.abandon_after_fork(); }

}  // namespace murlane
