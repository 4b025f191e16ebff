#include "convert/convert_file.h"

#include <array>
#include <cerrno>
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

constexpr std::size_t separator_length = sizeof segment_separator - 1;

// Pieces of the input are cut at 1023 bytes, lines for the synthesizer at
// 259 (synthesis_line_size); samples move in blocks of 4096.
constexpr std::size_t copy_line_size = 1024;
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

// Everything one conversion holds, released in one place: a source of pho
// text (a file, or memory) cut into segments as they are synthesized, and a
// sink for the WAV (a file, or memory the caller grows). Its buffers are
// too large for a small thread's stack: it lives on the heap.
class conversion {
public:
    conversion(const char* database, float volume, failure& why, bool asks_library)
        : database_(database), volume_(volume), why_(why), asks_library_(asks_library) {}
    conversion(const conversion&) = delete;
    conversion& operator=(const conversion&) = delete;
    ~conversion();

    // The command's way: the output is replaced by a new file renamed over
    // it once complete, so that a failure leaves the old file.
    void replace_output() { replace_ = true; }
    void scale(speech_ratios ratios) { ratios_ = ratios; }
    bool run(const char* input_path, const char* output_path);
    bool run(const char* pho, std::size_t size, memory_output& output);
    void abandon_after_fork();

private:
    // What the next piece of the input is.
    enum class piece { text, segment_end, failed };

    // The segment in progress, read as the synthesizer's lines are: the
    // input's pieces, cut and tested at the separator, up to the next one.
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
    bool os_fail(stage s, const message::text& message, const char* path, int error);
    bool output_failed();
    bool voice_changed();
    bool interrupted();
    bool load_library();
    bool open_output(const char* path, const platform::output_guard& guard);
    bool write_placeholder();
    bool run_segments();
    bool run_segment();
    bool same_voice();
    piece next_piece(std::size_t& length);
    bool synthesize();
    bool pass(const char* line);
    bool pass_ratios();
    drained drain();
    bool finish();
    void remove_placeholder();
    void release();

    const char* const database_;
    const float volume_;
    failure& why_;
    runtime& runtime_ = process_runtime();
    synthesizer_binding& synthesizer_ = runtime_.synthesizer;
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
    // No file stood there at the start: held_ is the empty one made in its
    // place, so that a second writer finds the output in use. It is removed
    // on failure while it is still that file, locked and empty.
    bool placeholder_ = false;
    platform::file_facts placeholder_facts_;
    bool in_use_ = false;
    const char* library_ = nullptr;
    // The voice as the call found it: every segment must find it so.
    platform::file_stamp voice_;
    bool voice_stamped_ = false;
    // Why it could not be looked at (0: it could, or the system gave no
    // reason), told if the synthesizer then cannot open it either.
    int voice_error_ = 0;

    platform::text_reader input_;
    wav_output output_;
    segment_source segment_{*this};
    // The segment's lines for the synthesizer, read by the same text rules
    // as the input.
    platform::text_reader segment_reader_;
    bool run_open_ = false;
    std::uint32_t sample_rate_ = 0;  // the first run's; 0 until it opens

    // Lines of the whole input, counted from 1: the one the next piece
    // starts, the one the segment started at (0: not in a segment), and the
    // one the next line for the synthesizer comes from.
    std::int64_t input_line_ = 1;
    std::int64_t segment_line_ = 0;
    std::int64_t write_line_ = 0;
    unsigned segments_ = 0;
    unsigned pieces_ = 0;                 // of this segment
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
    if (runtime_.running == this) runtime_.running = nullptr;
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
    return os_fail(s, message, path, platform::last_os_error());
}

bool conversion::os_fail(stage s, const message::text& message, const char* path, int error) {
    fail(s, message, path);
    if (why_.stage == s && error != 0) {
        why_.os_error = error;
        platform::describe_os_error(error, why_.os_error_text.data(), why_.os_error_text.size());
    }
    return false;
}

bool conversion::output_failed() {
    if (output_.in_memory()) return fail(stage::output, message::out_of_memory, nullptr);
    return os_fail(stage::output, message::cannot_write_output, output_path_);
}

// A synthesis error in murlane's words, naming the voice.
bool conversion::voice_changed() {
    std::snprintf(why_.library_error.data(), why_.library_error.size(), message::localized(message::voice_changed),
                  database_);
    return fail(stage::synthesis, message::synthesis_error, input_path_);
}

bool conversion::interrupted() {
    if (!platform::interrupted()) return false;
    why_.stage = stage::interrupted;
    why_.message = nullptr;
    return true;
}

// The voice is looked at once here: which library speaks it, what the
// output may not be, and what every segment must find again.
bool conversion::load_library() {
    voice_stamped_ = platform::calls.regular_stamp(database_, &voice_) == 0;
    voice_error_ = voice_stamped_ ? 0 : platform::last_os_error();
    library_ = runtime_.voices.library_for(database_, voice_stamped_ ? &voice_ : nullptr);
    return synthesizer_.load(library_) || fail(stage::library, message::cannot_load_library, library_);
}

// No samples yet, until finish() writes the real sizes. What an old file
// held past the new one is dropped at the end, where emptying it first
// would make ext4 write it out when it is closed.
bool conversion::write_placeholder() {
    const auto placeholder = encode_wav_header(wav_header_for(0));
    return output_.write(placeholder.data(), placeholder.size()) || output_failed();
}

bool conversion::run(const char* input_path, const char* output_path) {
    input_path_ = input_path;
    output_path_ = output_path;
    if (!load_library()) return false;
    if (!input_.open(input_path)) return os_fail(stage::input, message::cannot_open_input, input_path);
    // The output may not be a file the call reads: the input, which it would
    // overwrite before reading a byte of it, the voice, the files it reads,
    // or the library (mapped, as every loaded object). Nor may another
    // conversion be writing it: its lock is taken at its opening, before
    // anything is written, and held until the file is closed.
    platform::output_guard guard;
    guard.mapped = &runtime_.mapped;
    guard.add(input_.facts().identity);
    if (voice_stamped_) guard.add({voice_.device, voice_.inode});
    static_assert(mbrola::max_voice_files - 1 <= platform::max_guarded_paths, "the guard holds them all");
    guard.paths[0] = runtime_.voices.base_of(database_, voice_stamped_ ? &voice_ : nullptr,
                                             synthesizer_.entry_points().voiceFile_MBR);
    if (!open_output(output_path, guard)) {
        // Another writer is reason enough; the system's word for it adds nothing.
        if (in_use_) return fail(stage::output, message::output_in_use, output_path);
        return os_fail(stage::output, message::cannot_open_output, output_path);
    }
    return write_placeholder() && run_segments();
}

bool conversion::run(const char* pho, std::size_t size, memory_output& output) {
    if (!load_library()) return false;
    memory_source source(pho, size);
    input_.read_from(source);
    output_.write_to(output);
    const bool converted = write_placeholder() && run_segments();
    input_.close();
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
    if (!held_.is_open() && platform::last_os_error() == ENOENT) {
        held_.reset(platform::calls.create_new(path, &placeholder_facts_));
        placeholder_ = held_.is_open();
        in_use_ = !placeholder_ && platform::last_os_error() == EEXIST;
        if (!placeholder_) return false;
    } else if (held_.is_open() && platform::calls.lock(held_.handle()) != 0) {
        in_use_ = true;
        return false;
    }
    replacing_ = output_.open_beside(path, &guard, replacement_.data());
    return replacing_;
}

// Whether the voice is still the file the call began with: its identity,
// size and times. A voice that could not be looked at then is not looked
// at again.
bool conversion::same_voice() {
    if (!voice_stamped_) return true;
    platform::file_stamp now;
    return platform::calls.regular_stamp(database_, &now) == 0 && now == voice_;
}

// One segment runs in a synthesis run of its own, straight from the input.
// Every run after the first must find the voice and its rate as the first
// did: one WAV holds one voice under its header.
bool conversion::run_segment() {
    if (interrupted()) return false;
    segment_line_ = write_line_ = input_line_;
    pieces_ = 0;
    segment_.restart();
    const bool first = segments_++ == 0;
    if (!first && !same_voice()) return voice_changed();

    const mbrola_entry_point_table& mbrola = synthesizer_.entry_points();
    // The synthesizer takes a mutable pointer but does not change the text.
    if (mbrola.init_MBR(const_cast<char*>(database_)) < 0) {
        if (asks_library_) {
            mbrola.lastErrorStr_MBR(why_.library_error.data(), static_cast<int>(why_.library_error.size()));
            why_.library_error.back() = '\0';
        }
        // A voice the system itself could not look at is told by its reason;
        // one the synthesizer rejects has none.
        return os_fail(stage::voice, message::database_not_found, database_, voice_error_);
    }
    run_open_ = true;
    flush_lines_.reset();
    flushes_stored_ = 0;
    zeros_counted_ = 0;
    lines_stored_ = 0;
    // The header states the voice's own rate, as the first run tells it.
    const int told = mbrola.getFreq_MBR();
    const std::uint32_t rate = told > 0 ? static_cast<std::uint32_t>(told) : default_sample_rate;
    if (first) sample_rate_ = rate;
    else if (rate != sample_rate_) return voice_changed();
    mbrola.setVolumeRatio_MBR(volume_);
    if (!pass_ratios()) return false;
    segment_reader_.read_from(segment_);
    if (!synthesize()) return false;
    segment_reader_.close();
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
    if (length >= separator_length && std::memcmp(text, segment_separator, separator_length) == 0)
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

// Feeds the segment to the synthesizer line by line, draining its samples
// whenever it refuses a line, then flushes it. A failure of the input is
// told where it came.
bool conversion::synthesize() {
    char* const line = synthesis_line_.data();
    while (!segment_reader_.eof()) {
        const long read = segment_reader_.read_line(line, synthesis_line_.size());
        if (read < 0) return false;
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

// Writes the real header over the placeholder, and drops what an old file
// held past the new one.
bool conversion::finish() {
    // Every segment, so the first, has opened its run: the rate is known.
    const wav_header_record header = wav_header_for(count_.total(), sample_rate_);
    const auto bytes = encode_wav_header(header);
    const bool written = output_.overwrite_start(bytes.data(), bytes.size()) && output_.drop_old_bytes();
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
        placeholder_ = false;
    }
    return true;
}

// Whatever is still held, in this order: the segment's reader, the input,
// the output (keeping what was written, its old bytes past it dropped,
// unless it was to replace the output), the file being replaced, the
// synthesis run and the library. Results are ignored: the call has already
// failed, or finish() has already closed the files and checked.
void conversion::release() {
    segment_reader_.close();
    input_.close();
    output_.drop_old_bytes();
    output_.close();
    if (replacing_) {
        platform::calls.remove(replacement_.data());
        replacing_ = false;
    }
    remove_placeholder();
    held_.close();
    if (run_open_) {
        synthesizer_.entry_points().close_MBR();
        run_open_ = false;
    }
    synthesizer_.unload();
}

// The empty file made for a new output, removed while this call still
// holds it (once let go, another writer may have taken it) and it is still
// the file made, with nothing written to it.
void conversion::remove_placeholder() {
    if (!placeholder_ || !held_.is_open()) return;
    placeholder_ = false;
    platform::file_stamp now;
    if (platform::calls.regular_stamp(output_path_, &now) == 0 && now.size == 0 &&
        now.device == placeholder_facts_.identity.device && now.inode == placeholder_facts_.identity.inode &&
        platform::calls.remove(output_path_) != 0) {
        // Windows removes no file its opening shares with nobody.
        held_.close();
        platform::calls.remove(output_path_);
    }
}

// The thread that ran this is not in the child: its buffered bytes are the
// parent's, and so are the run and the library.
void conversion::abandon_after_fork() {
    segment_reader_.close();
    input_.close();
    output_.abandon();
    held_.close();
    run_open_ = false;
    replacing_ = false;
    placeholder_ = false;
}

namespace {

// What convert prints for a failure, in the user's encoding.
void print(const failure& why) {
    if (why.message == nullptr || why.message->shift_jis == nullptr) return;
    const char* const text = message::localized(*why.message);
    switch (why.message->takes) {
        case message::argument::library_text: std::fprintf(stderr, text, why.library_error.data()); break;
        case message::argument::database: std::fprintf(stderr, text, why.path); break;
        case message::argument::none: std::fputs(text, stderr); break;
    }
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
