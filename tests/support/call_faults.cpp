#include "tests/support/call_faults.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>

#include "mbrola_api/mbrola_api.h"
#include "platform/platform.h"

namespace platform = murlane::platform;

namespace test {

namespace {

using platform::call_table;
using platform::file_handle;
using platform::no_file;

call_faults* active;
call_table inner;
std::string input_path, output_path;
std::map<file_handle, std::string> roles;
std::set<std::string> replacements;  // the files made to replace the output

std::string role_of(const char* path) {
    if (path == input_path) return "input";
    if (path == output_path) return "output";
    if (replacements.count(path) != 0) return "replacement";
    return "other";
}

std::string role_of(file_handle file) {
    const auto it = roles.find(file);
    return it == roles.end() ? "unknown" : it->second;
}

// Which file a call concerns, where it concerns one: the handle's, the
// path's, or for a rename the file it replaces. The engine's own entry
// point is told apart: the library may lack it.
template <typename... Rest>
std::string role(const char*, Rest...) {
    return "";
}
template <typename... Rest>
std::string role(const char*, file_handle file, Rest...) {
    return " " + role_of(file);
}
template <typename... Rest>
std::string role(const char* call, const char* path, Rest...) {
    for (const char* named : {"open_read", "open_regular", "open_write", "create_new", "replaceable", "create_beside",
                              "remove"})
        if (std::strcmp(call, named) == 0) return " " + role_of(path);
    return "";
}
inline std::string role(const char* call, const char* from, const char* to) {
    (void)from;
    return std::strcmp(call, "rename_over") == 0 ? " " + role_of(to) : "";
}
inline std::string role(const char*, void*, const char* symbol) {
    return std::strcmp(symbol, murlane::mbrola::voice_file_entry_point) == 0 ? " voiceFile_MBR" : "";
}

// Counts the call; true when it is the one to fail.
bool fails(const std::string& what) {
    // The count rises before the comparison: with fail_at 3, calls 1 and 2 pass, the third fails,
    // and the fourth passes again. With fail_at 0 a count that starts at 0 never matches, and the
    // total still builds up.
    if (++active->calls != active->fail_at) return false;
    active->failed = what;
    return true;
}

// What each call gives when it fails, from the list.
struct failed {
    using file_handle = platform::file_handle;
    static constexpr file_handle no_file = platform::no_file;
#define MURLANE_FAILED(result, name, parameters, failure) \
    static result name() { return failure; }
    MURLANE_PLATFORM_CALLS(MURLANE_FAILED)
#undef MURLANE_FAILED
};

// The calls' names, as template arguments need them.
#define MURLANE_NAME(result, name, parameters, failure) const char* const name##_name = #name;
MURLANE_PLATFORM_CALLS(MURLANE_NAME)
#undef MURLANE_NAME

// Bookkeeping after a call that went through: what it opened or made.
template <const char* const* name, typename Result, typename... Args>
void note(const Result& result, Args... args) {
    const char* const call = *name;
    // A file handle and a count of bytes are both of type long here.
    if constexpr (name == &open_read_name || name == &open_regular_name || name == &open_write_name ||
                  name == &create_new_name || name == &create_beside_name) {
        if (result == no_file) return;
        ++active->files_open;
        roles[result] = role(call, args...).substr(1);
    }
    if constexpr (name == &library_open_name) {
        if (result != nullptr) ++active->libraries_open;
    }
}

// A call of the list wrapped: counted, and failing when its turn comes
// with what the list says it gives then. A failed close releases the file
// all the same, as on every system.
template <auto slot, const char* const* name>
struct fault;
template <typename Result, typename... Args, Result (*call_table::*slot)(Args...), const char* const* name>
struct fault<slot, name> {
    static Result call(Args... args) {
        const bool failing = fails(*name + role(*name, args...));
        if constexpr (name == &close_name) {
            --active->files_open;
            roles.erase(args...);
            const Result result = (inner.*slot)(args...);
            return failing ? failed_result() : result;
        } else if constexpr (name == &library_close_name) {
            --active->libraries_open;
            const Result result = (inner.*slot)(args...);
            return failing ? failed_result() : result;
        } else {
            if (failing) {
                errno = EIO;
                return failed_result();
            }
            if constexpr (std::is_void<Result>::value) {
                (inner.*slot)(args...);
            } else {
                const Result result = (inner.*slot)(args...);
                note<name>(result, args...);
                if constexpr (name == &create_beside_name) {
                    if (result != no_file) replacements.insert(last_of(args...));
                }
                return result;
            }
        }
    }
    static Result failed_result();
    template <typename... A>
    static const char* last_of(A... args) {
        const char* all[] = {reinterpret_cast<const char*>(args)...};
        return all[sizeof...(A) - 1];
    }
};

#define MURLANE_FAILED_RESULT(result, name, parameters, failure) \
    template <>                                                   \
    result fault<&call_table::name, &name##_name>::failed_result() { return failed::name(); }
MURLANE_PLATFORM_CALLS(MURLANE_FAILED_RESULT)
#undef MURLANE_FAILED_RESULT

}  // namespace

void install_call_faults(call_faults& faults, const std::string& input, const std::string& output) {
    active = &faults;
    inner = platform::calls;
    input_path = input;
    output_path = output;
    roles.clear();
    replacements.clear();
#define MURLANE_WRAP(result, name, parameters, failure) \
    platform::calls.name = fault<&call_table::name, &name##_name>::call;
    MURLANE_PLATFORM_CALLS(MURLANE_WRAP)
#undef MURLANE_WRAP
}

}  // namespace test
