// What the host wrappers' option readers share: an option with a value,
// given as "--name VALUE" or "--name=VALUE", and the --bell option.
#pragma once

#include <string>
#include <vector>

namespace host_options {

enum class Taken { No, Yes, MissingValue };

// Whether args[*i] is the option `name` (as "--name VALUE" or
// "--name=VALUE"); with Yes its value is in *value and *i is on the last
// argument used.
inline Taken TakeValue(const std::vector<std::string>& args, size_t* i, const std::string& name, std::string* value) {
    const std::string& a = args[*i];
    if (a.compare(0, name.size() + 1, name + "=") == 0) {
        *value = a.substr(name.size() + 1);
        return Taken::Yes;
    }
    if (a != name) return Taken::No;
    if (*i + 1 >= args.size()) return Taken::MissingValue;
    *value = args[++*i];
    return Taken::Yes;
}

// --bell: how a refused key (the PC's beep) is told.
constexpr const char* kBellKinds = "both, sound or flash";
inline bool KnownBell(const std::string& kind) { return kind == "both" || kind == "sound" || kind == "flash"; }

// Reads a --bell option at args[*i] into *bell; false with a message when
// its value is missing or unknown.  *taken tells whether args[*i] was --bell.
inline bool TakeBell(const std::vector<std::string>& args, size_t* i, std::string* bell, bool* taken,
                     std::string* error) {
    std::string kind;
    Taken t = TakeValue(args, i, "--bell", &kind);
    *taken = t != Taken::No;
    if (t == Taken::MissingValue) {
        *error = std::string("--bell needs ") + kBellKinds;
        return false;
    }
    if (t == Taken::Yes && !KnownBell(kind)) {
        *error = std::string("--bell takes ") + kBellKinds + ", not '" + kind + "'";
        return false;
    }
    if (t == Taken::Yes) *bell = kind;
    return true;
}

// The options every wrapper has: --help, --version and --bell.  *taken
// tells whether args[*i] was one of them; false with a message when its
// value is not usable.
inline bool TakeCommon(const std::vector<std::string>& args, size_t* i, bool* help, bool* version, std::string* bell,
                       bool* taken, std::string* error) {
    *taken = true;
    if (args[*i] == "--help") {
        *help = true;
        return true;
    }
    if (args[*i] == "--version") {
        *version = true;
        return true;
    }
    return TakeBell(args, i, bell, taken, error);
}

// What qvsetup and qvinstall read after their switches or arguments: the
// common options, --hidden, and their one option with a value, `name`.
// Done: args[*i] was a common option or --hidden (read into *hidden); Value:
// it was `name`, its value in *value; Failed: a message in *error, `missing`
// for `name` without its value.
enum class Read { Done, Value, Failed };
inline Read TakeWrapperOption(const std::vector<std::string>& args, size_t* i, bool* help, bool* version,
                              std::string* bell, bool* hidden, const std::string& name, const char* missing,
                              std::string* value, std::string* error) {
    bool taken = false;
    if (!TakeCommon(args, i, help, version, bell, &taken, error)) return Read::Failed;
    if (taken) return Read::Done;
    if (args[*i] == "--hidden") {
        *hidden = true;
        return Read::Done;
    }
    Taken t = TakeValue(args, i, name, value);
    if (t == Taken::No) {
        *error = "unknown option '" + args[*i] + "'";
        return Read::Failed;
    }
    if (t == Taken::MissingValue) {
        *error = missing;
        return Read::Failed;
    }
    return Read::Value;
}

}  // namespace host_options
