/*
 * Turns the text of a voice file into the fixed tables of a voice, and looks phones and releases
 * up in them afterwards. Loading reads the file whole, then one parser walks it line by line: the
 * header, an optional base voice, then statements that fill the tables directly and refer to
 * phones by index. A name must be defined before another line uses it, since names are resolved as
 * they are read. The first failure stops the parse with a message in the caller's buffer, and the
 * voice may then be partly filled. A final check confirms that the parts a voice must have were
 * given.
 */
#include "engine/voice.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/os.h"
#include "engine/text.h"
#include "mbrola_api/mbrola_api.h"

namespace murlane {
namespace engine {

namespace {

// The longest phone line, a plosive with its seven required and four optional keys, takes 13
// fields with the kind and the name.
constexpr int max_fields = 16;

// The keys a phone line may carry, with their ranges.
enum key_bit : unsigned {
    // One bit a key, so that the keys a line gave can be compared with a kind's required and
    // optional sets in one operation. key_voiced has no row in keys[]: phone_line() reads it by
    // hand, as its value is a flag.
    key_f = 1u << 0, key_b = 1u << 1, key_av = 1u << 2, key_af = 1u << 3, key_fn = 1u << 4,
    key_bn = 1u << 5, key_ah = 1u << 6, key_closure = 1u << 7, key_burst = 1u << 8,
    key_nasal = 1u << 9, key_voiced = 1u << 10, key_aspiration = 1u << 11,
};

// How to read one numeric key. The slot gives the first of `count` floats in a row inside the
// phone, so the count must not exceed the member it points into; both ends of the range are
// allowed.
struct key_rule {
    const char* name;
    unsigned bit;
    int count;  // numbers in the value, comma-separated
    float min, max;
    float* (*slot)(phone&);
};

// Taken from the engine's own rate, not from the voice's rate line, so the limits below are the
// same whatever the file says.
constexpr float nyquist = sample_rate / 2.0f;

const key_rule keys[] = {
    {"f", key_f, 3, 50, nyquist - 50, [](phone& p) { return p.f.data(); }},
    {"b", key_b, 3, 20, 5000, [](phone& p) { return p.b.data(); }},
    {"av", key_av, 1, 0, 4, [](phone& p) { return &p.av; }},
    {"af", key_af, 1, 0, 4, [](phone& p) { return &p.af; }},
    {"fn", key_fn, 1, 50, nyquist - 50, [](phone& p) { return &p.fn; }},
    {"bn", key_bn, 1, 20, 8000, [](phone& p) { return &p.bn; }},
    {"ah", key_ah, 1, 0, 4, [](phone& p) { return &p.ah; }},
    {"closure", key_closure, 1, 0, 1, [](phone& p) { return &p.closure; }},
    {"burst_ms", key_burst, 1, 0, 50, [](phone& p) { return &p.burst_ms; }},
    {"aspiration_ms", key_aspiration, 1, 0, 100, [](phone& p) { return &p.aspiration_ms; }},
    {"nasal", key_nasal, 1, 0, 1, [](phone& p) { return &p.nasal; }},
};

// Both sets are masks of key_bit. A key in neither is refused, and a line lacking a required one
// fails once all its fields are read.
struct kind_rule {
    const char* name;
    phone_kind kind;
    unsigned required;
    unsigned optional;
};

constexpr unsigned noise_keys = key_af | key_fn | key_bn;
// The name is the first word of a phone line. Silence and geminate have empty sets, so a key on
// their lines is an error.
const kind_rule kinds[] = {
    {"silence", phone_kind::silence, 0, 0},
    {"geminate", phone_kind::geminate, 0, 0},
    {"vowel", phone_kind::vowel, key_f | key_b | key_av, key_ah | key_nasal},
    {"nasal", phone_kind::nasal, key_f | key_b | key_av | key_nasal, 0},
    {"approximant", phone_kind::approximant, key_f | key_b | key_av, key_nasal},
    {"aspirate", phone_kind::aspirate, key_ah, key_f | key_b | key_av},
    {"fricative", phone_kind::fricative, key_f | key_b | noise_keys, key_av | key_ah},
    {"plosive", phone_kind::plosive, key_f | key_b | noise_keys | key_closure | key_burst,
     key_av | key_ah | key_voiced | key_aspiration},
    {"affricate", phone_kind::affricate, key_f | key_b | noise_keys | key_closure, key_av | key_voiced},
};

// Good for one parse: it writes straight into the caller's voice, and its counters are never
// reset. A base is read by a second parser on the same voice, with its own line count and error
// buffer.
class parser {
public:
    // The zeros matter later: keys a phone line leaves out stay 0, and names are compared with the
    // bytes after their end. Silence starts at -1 because 0 is a valid phone index.
    parser(voice& v, char* error, std::size_t error_size, const base_reader* bases)
        : v_(v), error_(error), error_size_(error_size), bases_(bases) {
        std::memset(&v_, 0, sizeof v_);
        v_.silence = -1;
    }

    bool parse(const char* text, std::size_t length);

private:
    bool line(const char* text, std::size_t length);
    bool finish();
    // Returns false in every case, so that a caller can report and give up in one statement.
    bool fail(const char* what, const field* about = nullptr);
    bool statement(const field* f, int n);
    bool base_line(const field* f, int n);
    bool phone_line(const kind_rule& kind, const field* f, int n);
    bool compose_line(const field* f, int n);
    bool alias_line(const field* f, int n);
    enum class release_statement { voice_onset, burst, breath };
    bool release_line(const field* f, int n, release_statement what);
    bool new_name(const field& f, phone_name*& out);
    bool number(const field& f, double& out, double min, double max);
    bool single_number(const field* f, int n, double min, double max, double& out);

    voice& v_;
    char* error_;
    std::size_t error_size_;
    const base_reader* bases_;  // null in a base: it may not have one
    // Raised before a line is looked at, so messages count from 1.
    int line_ = 0;
    int statements_ = 0;  // after the header
    bool header_ = false;
    bool have_rate_ = false, have_pitch_ = false, have_name_ = false;
    // Names taken from a base, which this file may define again once.
    int inherited_ = 0;
    // Indexed like the voice's names; an entry is set when this file redefines the base's name
    // there.
    std::array<bool, max_names> replaced_{};
};

// The text needs no NUL at its end, and its last line no line feed. For "rate 1\nx", the first
// line ends at 6 and the next starts at 7; no line feed follows, so that one ends at the length,
// 8, and the loop stops.
bool parser::parse(const char* text, std::size_t length) {
    std::size_t start = 0;
    while (start < length) {
        const void* lf = std::memchr(text + start, '\n', length - start);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : length;
        // Checked before the line is split: a NUL inside a name would look the same as the zeros
        // that pad names in voice::find().
        if (std::memchr(text + start, '\0', end - start) != nullptr) {
            std::snprintf(error_, error_size_, "voice file holds a NUL byte");
            return false;
        }
        if (!line(text + start, end - start)) return false;
        start = end + 1;
    }
    return finish();
}

// Fields point into the file's text and have no NUL of their own, so the precision bounds the
// print, at 40 bytes at most.
bool parser::fail(const char* what, const field* about) {
    if (about != nullptr)
        std::snprintf(error_, error_size_, "voice line %d: %s '%.*s'", line_, what,
                      static_cast<int>(about->length < 40 ? about->length : 40), about->text);
    else
        std::snprintf(error_, error_size_, "voice line %d: %s", line_, what);
    return false;
}

// "rate 22050": a statement and one number.
bool parser::single_number(const field* f, int n, double min, double max, double& out) {
    if (n != 2) return fail("expected one number after", &f[0]);
    return number(f[1], out, min, max);
}

// Both limits are included. `out` may be written even when the result is false, so callers use it
// only after success.
bool parser::number(const field& f, double& out, double min, double max) {
    if (!parse_decimal(f.text, f.length, out)) return fail("bad number", &f);
    if (out < min || out > max) return fail("value out of range", &f);
    return true;
}

bool parser::line(const char* text, std::size_t length) {
    ++line_;
    // A '#' starts a comment anywhere on the line.
    const void* hash = std::memchr(text, '#', length);
    if (hash != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(hash) - text);
    field f[max_fields];
    // The count returned goes past max_fields when the line has more, though only the first 16 are
    // stored; the check below must come before statement() reads the array.
    const int n = split_fields(text, length, f, max_fields);
    if (n == 0) return true;
    if (n > max_fields) return fail("too many fields");
    return statement(f, n);
}

// The first line that is not blank or a comment must be the header; after it, the first word picks
// the handler. Kinds of phone are tried last.
bool parser::statement(const field* f, int n) {
    if (!header_) {
        if (n != 2 || !f[0].equals(MURLANE_VOICE_HEADER) || !f[1].equals(MURLANE_VOICE_FORMAT))
            return fail("not a murlane voice (expected '" MURLANE_VOICE_HEADER " " MURLANE_VOICE_FORMAT "')");
        header_ = true;
        return true;
    }
    // Counts the statement in hand too, so base_line() finds 1 when it comes first.
    ++statements_;
    if (f[0].equals("base")) return base_line(f, n);
    if (f[0].equals("name")) {
        // The length must leave room for a NUL. A later name, rate or pitch line overwrites the
        // earlier value, which is how a file changes what its base gave.
        if (n != 2 || f[1].length >= sizeof v_.name) return fail("bad name line");
        std::memset(v_.name, 0, sizeof v_.name);  // a base's may be longer
        std::memcpy(v_.name, f[1].text, f[1].length);
        return have_name_ = true;
    }
    double value;
    if (f[0].equals("rate")) {
        if (!single_number(f, n, 1, 1000000, value)) return false;
        // The fraction is dropped: 22050.9 becomes 22050. Whether the engine can render at this
        // rate is decided by synthesizer::open().
        v_.rate = static_cast<int>(value);
        return have_rate_ = true;
    }
    if (f[0].equals("pitch")) {
        if (!single_number(f, n, 20, 1000, value)) return false;
        v_.pitch = static_cast<float>(value);
        return have_pitch_ = true;
    }
    if (f[0].equals("compose")) return compose_line(f, n);
    if (f[0].equals("alias")) return alias_line(f, n);
    if (f[0].equals("voice_onset")) return release_line(f, n, release_statement::voice_onset);
    if (f[0].equals("burst")) return release_line(f, n, release_statement::burst);
    if (f[0].equals("breath")) return release_line(f, n, release_statement::breath);
    for (const kind_rule& kind : kinds)
        if (f[0].equals(kind.name)) return phone_line(kind, f, n);
    return fail("unknown statement", &f[0]);
}

// "base ja.voice": the voice starts as a copy of another one in its folder.
bool parser::base_line(const field* f, int n) {
    // The base's parser clears the whole voice when it is made, so anything set by an earlier
    // statement would be lost.
    if (statements_ != 1) return fail("base must come first after the header");
    if (n != 2) return fail("base takes one file name");
    // The parser of a base is given no reader, so bases go one level deep and a file that names
    // itself cannot recurse.
    if (bases_ == nullptr) return fail("a base voice cannot have a base of its own");
    const field& name = f[1];
    char file[64];
    // Separators and colons are refused along with the two dot names, so the name stays a single
    // component beside the voice file. The length test also leaves room for the NUL added below.
    bool plain = name.length < sizeof file && !name.equals(".") && !name.equals("..");
    for (std::size_t i = 0; i < name.length; ++i) plain = plain && std::strchr("/\\:", name.text[i]) == nullptr;
    if (!plain) return fail("base is not a file name in the voice's folder", &name);
    std::memcpy(file, name.text, name.length);
    file[name.length] = '\0';
    voice_text text;
    char why[160];
    bool read = bases_->read(file, text, why, sizeof why);
    if (read) {
        parser base(v_, why, sizeof why, nullptr);
        read = base.parse(text.bytes.get(), text.size);
    }
    if (!read) {
        char what[200];
        std::snprintf(what, sizeof what, "base '%s': %s", file, why);
        return fail(what);
    }
    // Names below this index are the base's. The base passed finish(), so it has already supplied
    // a name, rate and pitch, and a silence phone.
    inherited_ = v_.name_count;
    have_name_ = have_rate_ = have_pitch_ = true;
    return true;
}

// Gives the slot for a name this line defines: a fresh one, or the base's slot the first time this
// file redefines it. Only the name is filled in; the caller sets parts, phones and shares.
bool parser::new_name(const field& f, phone_name*& out) {
    if (f.length == 0 || f.length >= max_name) return fail("bad phone name", &f);
    if (const phone_name* known = v_.find(f.text, f.length)) {
        const auto index = static_cast<std::size_t>(known - v_.names.data());
        // With 40 inherited names, redefining the one at index 3 works once and fails the second
        // time; a name this file added sits at 40 or above and fails at once.
        if (index >= static_cast<std::size_t>(inherited_) || replaced_[index]) return fail("phone defined twice", &f);
        // The base's meaning gives way to this file's.
        replaced_[index] = true;
        // Only the name changes its meaning. The base's phone stays in the phone table, and its
        // aliases, composes and releases keep the old index, so they still refer to that phone.
        out = &v_.names[index];
        *out = phone_name{};
        std::memcpy(out->name, f.text, f.length);
        return true;
    }
    if (v_.name_count == max_names) return fail("too many phone names");
    out = &v_.names[static_cast<std::size_t>(v_.name_count++)];
    std::memcpy(out->name, f.text, f.length);
    return true;
}

// Adds one phone and a name that stands for it alone. The table's room is checked before
// new_name(), and the fields after the name may come in any order.
bool parser::phone_line(const kind_rule& kind, const field* f, int n) {
    if (n < 2) return fail("phone line without a name");
    if (v_.phone_count == max_phones) return fail("too many phones");
    phone_name* name;
    if (!new_name(f[1], name)) return false;
    const int index = v_.phone_count++;
    phone& p = v_.phones[static_cast<std::size_t>(index)];
    std::memcpy(p.name, name->name, sizeof p.name);
    p.kind = kind.kind;
    // One part with a full share marks a plain phone; compose_line() and release_line() accept
    // only names with a single part.
    name->parts = 1;
    name->phone[0] = index;
    name->share[0] = 1;
    // Only a phone line sets this; an alias or compose called '_' does not. finish() checks the
    // kind.
    if (f[1].equals("_")) v_.silence = index;

    unsigned seen = 0;
    for (int i = 2; i < n; ++i) {
        const char* eq = static_cast<const char*>(std::memchr(f[i].text, '=', f[i].length));
        if (eq == nullptr) return fail("expected key=value", &f[i]);
        // The first '=' divides the field: in "f=1,2,3", 7 bytes long, the key takes 1 and the
        // value the 5 after the sign.
        const field key{f[i].text, static_cast<std::size_t>(eq - f[i].text)};
        const field value{eq + 1, f[i].length - key.length - 1};
        if (key.equals("voiced")) {
            if (!((kind.required | kind.optional) & key_voiced)) return fail("key not for this kind", &key);
            if (!value.equals("0") && !value.equals("1")) return fail("voiced is 0 or 1", &value);
            p.voiced = value.equals("1");
            seen |= key_voiced;
            continue;
        }
        const key_rule* rule = nullptr;
        for (const key_rule& k : keys)
            if (key.equals(k.name)) rule = &k;
        if (rule == nullptr) return fail("unknown key", &key);
        if (!((kind.required | kind.optional) & rule->bit)) return fail("key not for this kind", &key);
        if (seen & rule->bit) return fail("key given twice", &key);
        seen |= rule->bit;
        float* slot = rule->slot(p);
        field rest = value;
        // Each turn takes one number off the front. "500,1500,2500" is 13 bytes: after "500" and
        // its comma 9 are left, after "1500" and its comma 4, and "2500" is the last.
        for (int k = 0; k < rule->count; ++k) {
            const char* comma = static_cast<const char*>(std::memchr(rest.text, ',', rest.length));
            const bool last = k + 1 == rule->count;
            // A comma must follow every number but the last. For three values, "500,1500" fails on
            // the second turn, where a comma is missing, and a fourth value fails on the third,
            // where one is left over.
            if (last != (comma == nullptr)) return fail("wrong number of values", &value);
            const field item{rest.text, last ? rest.length : static_cast<std::size_t>(comma - rest.text)};
            double x;
            if (!number(item, x, rule->min, rule->max)) return false;
            slot[k] = static_cast<float>(x);
            if (!last) rest = {comma + 1, rest.length - item.length - 1};
        }
    }
    if ((seen & kind.required) != kind.required) return fail("missing a required key for", &f[0]);
    // Breath takes its neighbour's formants; alone, those of a neutral vowel.
    if (kind.kind == phone_kind::aspirate && !(seen & key_f)) p.f = {500, 1500, 2500};
    // Tested apart from f, so a line that gives only one of the two keeps it and gets the default
    // for the other.
    if (kind.kind == phone_kind::aspirate && !(seen & key_b)) p.b = {200, 200, 250};
    return true;
}

// Defines a name as a mix of phones already known. The bound on the fields also keeps the part
// index within the name's arrays.
bool parser::compose_line(const field* f, int n) {
    if (n < 4 || n > 2 + max_parts) return fail("compose takes a name and 2 or 3 parts");
    phone_name* name;
    // Made before its parts are looked up, while its own part count is still 0, so a compose that
    // lists itself is refused below, even when it redefines a base's name.
    if (!new_name(f[1], name)) return false;
    double total = 0;
    for (int i = 2; i < n; ++i) {
        const char* colon = static_cast<const char*>(std::memchr(f[i].text, ':', f[i].length));
        if (colon == nullptr) return fail("expected phone:share", &f[i]);
        const std::size_t part_length = static_cast<std::size_t>(colon - f[i].text);
        const phone_name* part = v_.find(f[i].text, part_length);
        // An alias of a plain phone passes, as it has one part too; a compose does not, so mixes
        // never nest. The phone's index is copied, not its name.
        if (part == nullptr || part->parts != 1) return fail("compose part is not a phone", &f[i]);
        double share;
        if (!number({colon + 1, f[i].length - part_length - 1}, share, 0.01, 1)) return false;
        name->phone[static_cast<std::size_t>(i - 2)] = part->phone[0];
        name->share[static_cast<std::size_t>(i - 2)] = static_cast<float>(share);
        total += share;
    }
    name->parts = n - 2;
    // The tolerance lets rounded thirds through: three shares of 0.3333 make 0.9999 and pass,
    // while three of 0.33 make 0.99 and fail.
    if (std::fabs(total - 1) > 0.001) return fail("compose shares do not add up to 1", &f[1]);
    return true;
}

// The target's meaning is copied now, so an alias of an alias leads directly to the phones, and
// redefining the target later leaves this name as it was.
bool parser::alias_line(const field* f, int n) {
    if (n != 3) return fail("alias takes a name and a target");
    const phone_name* target = v_.find(f[2].text, f[2].length);
    if (target == nullptr) return fail("alias of an unknown phone", &f[2]);
    // When a file redefines a base's name as itself, as in "alias a a", target and new name are
    // the same slot, and new_name() clears it; the copy still holds the meaning.
    const phone_name target_copy = *target;  // new_name() may move the table's end
    phone_name* name;
    if (!new_name(f[1], name)) return false;
    name->parts = target_copy.parts;
    name->phone = target_copy.phone;
    name->share = target_copy.share;
    return true;
}

// "voice_onset k i 43": after k, i is breath for 43 ms before its voicing.
// "burst k a 6": k's burst before a is 6 dB louder than its own.
// "breath h o 5": h's breath before o is 5 dB louder than its own.
bool parser::release_line(const field* f, int n, release_statement what) {
    const bool in_ms = what == release_statement::voice_onset;
    if (n != 4) return fail(in_ms ? "voice_onset takes a stop, a vowel and milliseconds" : "burst and breath take a consonant, a vowel and dB");
    // Gives the phone's index, or -1 when the name is unknown, a compose or of another kind.
    // Aliases lead to the phone itself, so a line written with an alias applies to all names of
    // that phone.
    auto phone_of = [&](const field& name, phone_kind kind) -> int {
        const phone_name* found = v_.find(name.text, name.length);
        if (found == nullptr || found->parts != 1) return -1;
        const int index = found->phone[0];
        return v_.phones[static_cast<std::size_t>(index)].kind == kind ? index : -1;
    };
    const bool aspirate = what == release_statement::breath;
    const int stop = phone_of(f[1], aspirate ? phone_kind::aspirate : phone_kind::plosive);
    const int vowel = phone_of(f[2], phone_kind::vowel);
    if (stop < 0) return fail(aspirate ? "a breath of a name that is not an aspirate" : "a release of a name that is not a plosive", &f[1]);
    if (vowel < 0) return fail("a release into a name that is not a vowel", &f[2]);
    double value;
    if (!(in_ms ? number(f[3], value, 0, 200) : number(f[3], value, -40, 30))) return false;
    stop_release* r = nullptr;
    // An entry already there is kept and only the value this line gives is changed, so voice_onset
    // and burst for the same pair add up in either order.
    for (int i = 0; i < v_.release_count; ++i)
        if (v_.releases[static_cast<std::size_t>(i)].stop == stop && v_.releases[static_cast<std::size_t>(i)].vowel == vowel)
            r = &v_.releases[static_cast<std::size_t>(i)];  // a base's, or the other statement's
    // A new entry starts neutral, with no breath and a gain of 1, so the value that is not given
    // has no effect.
    if (r == nullptr) {
        if (v_.release_count == max_releases) return fail("too many voice_onset, burst and breath lines");
        r = &v_.releases[static_cast<std::size_t>(v_.release_count++)];
        *r = {stop, vowel, 0, 1};
    }
    // Decibels become a factor on amplitude: 6 dB gives about 2, 20 dB gives 10, and the lowest
    // allowed, -40 dB, gives 0.01.
    if (in_ms) r->breath_ms = static_cast<float>(value);
    else r->gain = static_cast<float>(std::pow(10.0, value / 20));
    return true;
}

// Runs for a base as well, so a base must be a complete voice by itself. The line count moves one
// past the last line, where these messages point.
bool parser::finish() {
    ++line_;
    if (!header_) return fail("empty voice file");
    if (!have_name_ || !have_rate_ || !have_pitch_) return fail("name, rate and pitch are required");
    if (v_.silence < 0) return fail("no silence phone '_'");
    if (v_.phones[static_cast<std::size_t>(v_.silence)].kind != phone_kind::silence)
        return fail("'_' is not of kind silence");
    return true;
}

}  // namespace

// Phones are matched by address, so both pointers must be into this voice's own table; a phone of
// another copy of the voice matches nothing. Without a match, or with a null, the result is
// neutral: no indices, no breath and a gain of 1.
stop_release voice::release(const phone* stop, const phone* vowel) const {
    for (int i = 0; i < release_count && stop != nullptr && vowel != nullptr; ++i) {
        const stop_release& r = releases[static_cast<std::size_t>(i)];
        if (&phones[static_cast<std::size_t>(r.stop)] == stop && &phones[static_cast<std::size_t>(r.vowel)] == vowel) return r;
    }
    return {-1, -1, 0, 1};
}

// A name is compared as one word of its eight bytes: the parser clears the
// voice before it writes a name, so the bytes after a name's end are 0.
const phone_name* voice::find(const char* text, std::size_t length) const {
    // Names have at most 7 bytes, so the last byte of the word is 0 on both sides and "a" cannot
    // match "ab". Byte order does not matter, as both words are loaded the same way.
    std::uint64_t key = 0;
    static_assert(sizeof key == max_name, "a name and its end fill one word");
    if (length == 0 || length >= max_name) return nullptr;
    std::memcpy(&key, text, length);
    for (int i = 0; i < name_count; ++i) {
        const phone_name& n = names[static_cast<std::size_t>(i)];
        std::uint64_t word;
        std::memcpy(&word, n.name, sizeof word);
        if (word == key) return &n;
    }
    return nullptr;
}

namespace {

// Reads the file whole, without adding a NUL: the parser goes by the size. A null path is reported
// like a file that does not open.
bool read_voice_file(const char* path, voice_text& out, char* error, std::size_t error_size) {
    struct closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, closer> file(path ? std::fopen(path, "rb") : nullptr);
    if (!file) {
        std::snprintf(error, error_size, "cannot open the voice file");
        return false;
    }
    // Voice files are small: anything larger than this is not one.
    constexpr std::size_t max_size = 64 * 1024;
    // The one byte above the limit shows when a file is too large without asking for its size:
    // 65536 bytes pass, and a read of 65537 is refused.
    out.bytes.reset(new char[max_size + 1]);
    out.size = std::fread(out.bytes.get(), 1, max_size + 1, file.get());
    // A short read is normal at the end of the file; only this tells it from a failed one.
    if (std::ferror(file.get())) {
        std::snprintf(error, error_size, "cannot read the voice file");
        return false;
    }
    // The real synthesizer's diphone databases begin so; the module gives
    // them to this engine only when it finds no real library.
    constexpr char real_voice_start[] = "MBROLA";
    // Tested before the size, so that a large database gets this message and not the one about 64
    // KiB.
    if (out.size >= sizeof real_voice_start - 1 &&
        std::memcmp(out.bytes.get(), real_voice_start, sizeof real_voice_start - 1) == 0) {
        std::snprintf(error, error_size, "a voice of the real synthesizer, which this engine cannot speak: %s",
                      real_library_hint);
        return false;
    }
    if (out.size > max_size) {
        std::snprintf(error, error_size, "voice file larger than 64 KiB");
        return false;
    }
    return true;
}

// Bases are looked for beside the voice file that names them.
class folder_of : public base_reader {
public:
    // Keeps the length up to the last separator, 7 for "voices/x.voice". Without a separator it
    // stays 0, and the base's name is used as it is. The path and `base` must outlive this object.
    folder_of(const char* path, voice_path& base) : path_(path), base_(base) {
        for (std::size_t i = 0; path[i] != '\0'; ++i)
            if (path[i] == '/' || path[i] == '\\') length_ = i + 1;
    }
    bool read(const char* name, voice_text& out, char* error, std::size_t error_size) const override {
        // An equal length is refused too, as the NUL needs the last place.
        if (length_ + std::strlen(name) >= base_.size()) {
            std::snprintf(error, error_size, "voice path too long");
            return false;
        }
        // The path is put together in the caller's buffer, so it remains there as the answer to
        // which base was named, even if reading that file then fails.
        std::memcpy(base_.data(), path_, length_);
        std::strcpy(base_.data() + length_, name);
        return read_voice_file(base_.data(), out, error, error_size);
    }

private:
    const char* path_;
    voice_path& base_;
    std::size_t length_ = 0;  // of the folder, with its last separator
};

}  // namespace

// Clears `out` before reading anything. With `bases` null, a base line is an error.
bool parse_voice(const char* text, std::size_t length, voice& out, char* error, std::size_t error_size,
                 const base_reader* bases) {
    parser p(out, error, error_size, bases);
    return p.parse(text, length);
}

bool load_voice(const char* path, voice& out, char* error, std::size_t error_size, voice_path* base) {
    voice_path unused;
    voice_path& base_read = base != nullptr ? *base : unused;
    // Stays empty unless a base line leads folder_of to write a path here.
    base_read[0] = '\0';
    voice_text text;
    // A failure here leaves `out` untouched, since no parser has been made yet. It also stops a
    // null path before folder_of walks through it.
    if (!read_voice_file(path, text, error, error_size)) return false;
    const folder_of bases(path, base_read);
    return parse_voice(text.bytes.get(), text.size, out, error, error_size, &bases);
}

}  // namespace engine
}  // namespace murlane
