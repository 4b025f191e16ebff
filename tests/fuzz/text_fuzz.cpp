// Fuzzes the text front-end with any bytes: it either fails saying why or
// gives pho text whose every line is a phone with a duration and pitch
// points in range, or a ;kuten line. With MeCab installed, text without
// accent marks goes through the dictionary too.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "frontend/text_to_pho.h"

namespace frontend = murlane::frontend;

namespace {

bool well_formed(const std::string& pho) {
    std::istringstream lines(pho);
    for (std::string line; std::getline(lines, line);) {
        if (line == ";kuten") continue;
        std::istringstream fields(line);
        std::string name;
        long ms = 0;
        if (!(fields >> name >> ms) || ms < 1) return false;
        for (unsigned char c : name)
            if (c <= ' ' || c >= 0x7F) return false;
        for (long position, hz; fields >> position;) {
            if (!(fields >> hz) || position < 0 || position > 100 || hz < 40 || hz > 400) return false;
        }
        if (!fields.eof()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (frontend::phone_set set : {frontend::phone_set::jp1, frontend::phone_set::jp2}) {
        std::string pho, error;
        if (frontend::text_to_pho(text, set, 1.0, pho, error)) {
            if (pho.empty() || !well_formed(pho)) std::abort();
        } else if (error.empty()) {
            std::abort();
        }
    }
    return 0;
}
