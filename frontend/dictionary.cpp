#include "frontend/dictionary.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "convert/runtime.h"
#include "platform/platform.h"

namespace murlane {
namespace frontend {

const char* const dictionary_folder_variable = "MURLANE_NAIST_JDIC";

namespace {

namespace platform = murlane::platform;

// MeCab's C interface, the few calls used.
using mecab_new_t = void* (*)(int argc, char** argv);
using mecab_sparse_tostr2_t = const char* (*)(void* mecab, const char* text, std::size_t size);
using mecab_strerror_t = const char* (*)(void* mecab);
using mecab_destroy_t = void (*)(void* mecab);

// The files MeCab maps from a dictionary folder.
constexpr const char* dictionary_files[] = {"sys.dic", "unk.dic", "matrix.bin", "char.bin"};

// Debian's folder has no dicrc, which MeCab will not start without: this is
// the one the folder of links gets. The cost factor is the one the
// dictionary was built with.
constexpr char dicrc[] =
    "; murlane's settings for NAIST-JDIC\n"
    "cost-factor = 800\n"
    "bos-feature = BOS/EOS,*,*,*,*,*,*,*,*\n"
    "eval-size = 8\n"
    "unk-eval-size = 4\n"
    "config-charset = UTF-8\n";

struct mecab_parts {
    void* library = nullptr;
    void* mecab = nullptr;
    mecab_sparse_tostr2_t parse = nullptr;
    mecab_destroy_t destroy = nullptr;
    std::string failure;  // why it could not be opened, once tried
    bool tried = false;
};

// The lock is made anew in the child of a fork that another thread made
// while it held it (that thread is gone, its hold is not): never freed.
std::mutex* lock = new std::mutex;
// Never freed, so that a thread still reading while the process exits
// finds it whole.
mecab_parts& kept = *new mecab_parts;

}  // namespace

// With a trailing separator: the code folder's own beside it.
std::string folder_of_dictionary() {
    const char* const named = std::getenv(dictionary_folder_variable);
    std::string folder;
    char separator = '/';
    if (named != nullptr && *named != '\0') {
        folder = named;
    } else if (!platform::dictionary_beside_code) {
        folder = platform::dictionary_folder;
    } else {
        char code[platform::path_size];
        const std::size_t n = platform::calls.code_folder(code, sizeof code);
        if (n > 0) separator = code[n - 1];
        folder = std::string(code, n) + platform::dictionary_folder;
    }
    if (folder.back() != '/' && folder.back() != '\\') folder += separator;
    return folder;
}

namespace {

bool write_text(const std::string& path, const char* text) {
    const platform::file_handle file = platform::calls.open_write(path.c_str(), nullptr, nullptr);
    if (file == platform::no_file) return false;
    const bool written =
        platform::calls.write(file, text, std::strlen(text)) == 0 && platform::calls.cut(file, std::strlen(text)) == 0;
    return platform::calls.close(file) == 0 && written;
}

// A folder of links to the dictionary's files and a dicrc of murlane's
// own, for MeCab to open; removed once MeCab has mapped the files.
struct link_folder {
    // File names are appended to this directly, so it has to end in a separator. Empty means there
    // is no folder to remove.
    char path[platform::path_size] = {0};
    std::vector<std::string> made;
    bool ok = false;

    explicit link_folder(const std::string& dictionary) {
        char temp[platform::path_size];
        const unsigned long n = platform::calls.temp_dir(temp, sizeof temp);
        if (n == 0 || n >= sizeof temp || platform::calls.temp_folder(temp, "murlane-dic", path) != 0) {
            path[0] = '\0';
            return;
        }
        for (const char* file : dictionary_files) {
            const std::string link = std::string(path) + file;
            // Returning early still leaves a constructed object, so the destructor runs and
            // removes the links listed in `made` so far.
            if (platform::calls.link_file((dictionary + file).c_str(), link.c_str()) != 0) return;
            made.push_back(link);
        }
        const std::string rc = std::string(path) + "dicrc";
        if (!write_text(rc, dicrc)) {
            // The file isn't in `made` yet, so a half-written one has to be removed here.
            platform::calls.remove(rc.c_str());
            return;
        }
        made.push_back(rc);
        ok = true;
    }
    ~link_folder() {
        for (const std::string& file : made) platform::calls.remove(file.c_str());
        if (path[0] != '\0') platform::calls.remove_folder(path);
    }
};

void open_parts(mecab_parts& a) {
    a.library = platform::calls.library_open(platform::dictionary_library);
    if (a.library == nullptr) {
        a.failure = std::string("cannot load ") + platform::dictionary_library;
        return;
    }
    const auto make = reinterpret_cast<mecab_new_t>(platform::calls.library_symbol(a.library, "mecab_new"));
    const auto error = reinterpret_cast<mecab_strerror_t>(platform::calls.library_symbol(a.library, "mecab_strerror"));
    a.parse = reinterpret_cast<mecab_sparse_tostr2_t>(platform::calls.library_symbol(a.library, "mecab_sparse_tostr2"));
    a.destroy = reinterpret_cast<mecab_destroy_t>(platform::calls.library_symbol(a.library, "mecab_destroy"));
    if (make == nullptr || error == nullptr || a.parse == nullptr || a.destroy == nullptr) {
        a.failure = std::string(platform::dictionary_library) + " is not MeCab's library";
        return;
    }
    const std::string dictionary = folder_of_dictionary();
    link_folder links(dictionary);
    if (!links.ok) {
        a.failure = "cannot open NAIST-JDIC in " + dictionary;
        return;
    }
    // Arguments one by one, so that a folder with a blank in its name stays one.
    std::string rc = std::string(links.path) + "dicrc";
    std::string folder = links.path;
    char program[] = "murlane";
    char rc_flag[] = "-r";
    char folder_flag[] = "-d";
    char* argv[] = {program, rc_flag, &rc[0], folder_flag, &folder[0], nullptr};
    a.mecab = make(5, argv);
    if (a.mecab == nullptr) {
        const char* const why = error(nullptr);
        // Out of memory, MeCab gives an empty reason.
        a.failure = "cannot open NAIST-JDIC in " + dictionary;
        if (why != nullptr && *why != '\0') a.failure += std::string(": ") + why;
        return;
    }
    // MeCab has mapped them: written over, they would bring the process down.
    // One that cannot be guarded is not used.
    for (const char* file : dictionary_files) {
        if (!guard_mapped_file((dictionary + file).c_str())) {
            a.destroy(a.mecab);
            a.mecab = nullptr;
            a.failure = "cannot open NAIST-JDIC in " + dictionary;
            return;
        }
    }
}

// In the child of a fork: when another thread held the lock, MeCab may be
// half way through a text, so it is left as it is, unused, and the next
// call opens it again.
void after_fork_in_child() {
    if (lock->try_lock()) {
        lock->unlock();
        return;
    }
    lock = new std::mutex;
    kept = mecab_parts();
}

// Tried once; what failed is let go, its reason kept.
void open(mecab_parts& a) {
    static const bool forks_handled = (platform::calls.at_fork_child(after_fork_in_child), true);
    (void)forks_handled;
    open_parts(a);
    a.tried = true;
    if (a.mecab == nullptr && a.library != nullptr) {
        platform::calls.library_close(a.library);
        a.library = nullptr;
    }
}

void release(mecab_parts& a) {
    if (a.mecab != nullptr) a.destroy(a.mecab);
    if (a.library != nullptr) platform::calls.library_close(a.library);
    a = mecab_parts();
}

// The kept MeCab, under the lock: it keeps one lattice for every parse.
class mecab_dictionary final : public analyser {
public:
    bool parse(const std::string& text, std::string& lines, std::string& why) override;
};

mecab_dictionary the_dictionary;

}  // namespace

bool mecab_dictionary::parse(const std::string& text, std::string& lines, std::string& why) {
    std::lock_guard<std::mutex> hold(*lock);
    if (!kept.tried) open(kept);
    if (kept.mecab == nullptr) {
        why = kept.failure;
        return false;
    }
    const char* out = kept.parse(kept.mecab, text.data(), text.size());
    if (out == nullptr) {
        why = "the dictionary could not analyse the text";
        return false;
    }
    lines.assign(out);
    return true;
}

analyser& dictionary() { return the_dictionary; }

bool dictionary_available(std::string& why) {
    std::lock_guard<std::mutex> hold(*lock);
    if (!kept.tried) open(kept);
    why = kept.failure;
    return kept.mecab != nullptr;
}

bool dictionary_available() {
    std::string why;
    return dictionary_available(why);
}

void close_dictionary() {
    std::lock_guard<std::mutex> hold(*lock);
    release(kept);
}

}  // namespace frontend
}  // namespace murlane
