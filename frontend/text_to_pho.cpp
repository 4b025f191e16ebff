/*
 * Runs read_text and then speak behind one call that checks the rate first and turns their reading
 * errors and lack of memory into a message. It also picks the phone set from a voice's file name.
 */
#include "frontend/text_to_pho.h"

#include <cstring>
#include <new>

#include "frontend/reading.h"

namespace murlane {
namespace frontend {

phone_set phone_set_for(const char* voice_path) {
    if (voice_path == nullptr) return phone_set::jp1;
    const char* name = voice_path;
    // Only the part after the last slash of either kind counts, so /jp2/jp1 gives jp1's set.
    for (const char* p = voice_path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return std::strstr(name, "jp2") != nullptr ? phone_set::jp2 : phone_set::jp1;
}

bool text_to_pho(const std::string& text, phone_set set, double rate, std::string& pho, std::string& error) noexcept {
    // Also false for NaN.
    if (!(rate >= slowest_rate && rate <= fastest_rate)) {
        error = "the rate must be between 0.25 and 4";
        return false;
    }
    try {
        pho = speak(read_text(text), set, rate);
        // ー or っ alone leave nothing but silence.
        bool speech = false;
        std::size_t line = 0;
        while (line < pho.size() && !speech) {
            // A line's first character is enough: one line of another kind proves speech.
            speech = pho[line] != '_' && pho[line] != ';';
            // Without a further newline, npos + 1 wraps to 0, which ends the loop below.
            line = pho.find('\n', line) + 1;
            if (line == 0) break;
        }
        if (speech) return true;
        error = "the text has no speech in it";
    } catch (const reading_error& e) {
        error = e.message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return false;
}

}  // namespace frontend
}  // namespace murlane
