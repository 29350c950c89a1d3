/*
 * Turns a folder of *.bsl modules into a three-level catalogue of topics, groups and functions and
 * imports it into a database. The command parses its options, then the builder finds the modules,
 * converts each from UTF-8 to CP1251, splits it into routines and collects these in sorted maps
 * keyed by UTF-8 names. Once all modules are read, codes are derived from the names alone, so an
 * unchanged set of names gives unchanged codes on every import. Three packets are then filled in
 * map order, the codes linking functions to groups and topics, and handed together to the import.
 * A module that cannot be used is reported and skipped, while a bad root folder ends the command.
 */
#include "server/BslImport.h"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/BslModule.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/JsonlPacket.h"
#include "server/AsciiCaseBlind.h"
#include "server/CatalogueImport.h"
#include "util/Cp1251.h"
#include "util/Error.h"
#include "util/StringUtils.h"

namespace kodrun::server {

namespace fs = std::filesystem;

const char* const kImportBslUsage =
    "  Vizivozez import-bsl [--db FILE] DIR [--date YYYY-MM-DD] [--version V] [--author A]\n"
    "                       [--allow-empty]\n"
    "      Replaces the whole catalogue, in one transaction, with the routines of the 1C\n"
    "      modules (*.bsl, UTF-8) below DIR: a topic per top-level folder, a group per\n"
    "      module, a function per procedure or function. Date, version and author go\n"
    "      into every function (empty when not given). A catalogue without functions is\n"
    "      refused unless --allow-empty is given.\n";

namespace {

// These count CP1251 bytes, which equal characters because the code page is single-byte. Names,
// declarations and regions are cut to fit, whereas a version or author that is too long is refused
// by OptionText().
constexpr std::size_t kNameMax = 64;      // NAMEMAX of topics and groups
constexpr std::size_t kFuncNameMax = 96;  // FUNCNAME, FUNCNAME0, PRIM
constexpr std::size_t kVersionMax = 12;   // FUNCVERS
constexpr std::size_t kAuthorMax = 32;    // FUNCAUTHOR
// A double holds every integer up to 2^53 exactly; beyond that neighbouring codes could merge into
// one value.
constexpr std::uint64_t kCodeLimit = std::uint64_t{1} << 53;
// Topic of the modules of the configuration itself (DIR/Ext/*.bsl or DIR/*.bsl).
constexpr const char* kConfigurationTopic = "Configuration";

// Deliberately not a std::exception, so the command can tell wrong usage (exit code 2, usage text
// shown) from a failed import (exit code 1).
struct UsageError {
    std::string text;
};

// Needs at least one character before the extension: "Module.BSL" matches, a file called just
// ".bsl" does not.
bool HasBslExtension(std::string_view name) {
    return name.size() > 4 && EqualsAsciiCaseBlind(name.substr(name.size() - 4), ".bsl");
}

// UTF-8 to CP1251; a character the code page cannot hold becomes "?" and is counted. False
// (with the byte offset) for bytes that are not UTF-8.
bool DecodeUtf8Text(std::string_view utf8, std::string& out, std::size_t& replaced,
                    std::size_t& badOffset) {
    out.clear();
    out.reserve(utf8.size());
    std::string piece;
    // Offset into the whole input; failure.offset counts from the start of the remaining part, so
    // the two are added wherever a position is needed.
    std::size_t at = 0;
    while (at < utf8.size()) {
        Cp1251Failure failure;
        const bool ok = Cp1251FromUtf8(utf8.substr(at), piece, &failure);
        // Relies on piece holding the text converted before the failure, so that nothing ahead of
        // the bad character is lost.
        out += piece;
        if (ok) {
            break;
        }
        if (failure.kind == Cp1251Failure::Kind::InvalidUtf8) {
            badOffset = at + failure.offset;
            return false;
        }
        out.push_back('?');
        ++replaced;
        const auto lead = static_cast<unsigned char>(utf8[at + failure.offset]);
        // Steps over the whole character, its length read from the lead byte. For "a", U+2192
        // (bytes E2 86 92) and "b" the first round fails at offset 1, E2 means 3 bytes, so at
        // becomes 0 + 1 + 3 = 4 and the result is "a?b" with one replacement.
        at += failure.offset + (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2);
    }
    return true;
}

// A name from the file system in CP1251: as DecodeUtf8Text, and should the name not be UTF-8,
// every byte that is not becomes "?" as well (and is counted).
std::string NameCp1251(std::string_view utf8, std::size_t& replaced) {
    std::string out;
    std::size_t bad = 0;
    if (DecodeUtf8Text(utf8, out, replaced, bad)) {
        return out;
    }
    // Overwrites the incomplete output of the strict attempt with a conversion of the whole name.
    out = Cp1251FromUtf8Lossy(utf8);
    // A "?" of the name itself stays one "?".
    replaced += static_cast<std::size_t>(std::count(out.begin(), out.end(), '?') -
                                         std::count(utf8.begin(), utf8.end(), '?'));
    return out;
}

// For CP1251 text only: cutting UTF-8 at a byte count could split a character.
std::string Cut(std::string s, std::size_t size) {
    if (s.size() > size) {
        s.resize(size);
    }
    return s;
}

// Routine names are held in CP1251, while notices are written in UTF-8.
std::string Utf8(std::string_view cp1251) {
    return Utf8FromCp1251(cp1251);
}

// Every *.bsl below the folder, as paths relative to it with "/" between segments, sorted.
std::vector<std::string> FindModules(const fs::path& root, const BslImportNotice& notice) {
    std::vector<std::string> found;
    // Folders still to visit. An explicit list replaces recursion, so the depth of the tree does
    // not use up the call stack.
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            // An unreadable root leaves nothing to import and raises; an unreadable subfolder
            // costs only its own modules.
            if (folder == root) {
                throw Error("Cannot read folder " + root.string() + ": " + ec.message());
            }
            notice("skipped folder " + fs::relative(folder, root, ec).generic_string() +
                   ": cannot read it");
            continue;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                notice("skipped the rest of folder " + folder.string() + ": " + ec.message());
                break;
            }
            std::error_code sec;
            // Does not follow links, so a link to a parent folder cannot cause an endless walk. A
            // link whose name ends in .bsl is still listed, as is an entry whose status cannot be
            // read; ReadWholeFile() then decides whether it is usable.
            const fs::file_status status = it->symlink_status(sec);
            if (!sec && fs::is_directory(status)) {
                folders.push_back(it->path());
            } else if (HasBslExtension(it->path().filename().string())) {
                found.push_back(it->path().lexically_relative(root).generic_string());
            }
        }
    }
    // Directory order is unspecified. Sorting fixes the order in which modules merge into a group,
    // and with it the numbering of functions and of repeated names.
    std::sort(found.begin(), found.end());
    return found;
}

// The whole file, or false with the reason.
bool ReadWholeFile(const fs::path& path, std::string& bytes, std::string& reason) {
    std::error_code ec;
    // Follows links, unlike the folder walk. Checking the type before opening also avoids blocking
    // on a named pipe.
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        reason = "cannot read it (" + ec.message() + ")";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        reason = "not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot open it";
        return false;
    }
    // An empty file inserts no characters and sets failbit on s, not on in. Since s is not tested,
    // such a file counts as read, with empty text.
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        reason = "cannot read it";
        return false;
    }
    bytes = std::move(s).str();
    return true;
}

// One routine waiting for its code. upperName stays uncut so that long names sharing their first
// 96 characters are not taken for repeats; declaration and name0 are the shortened forms that go
// into the packet.
struct FunctionRow {
    std::string key;        // for the CODE
    std::string upperName;  // the whole name upper-cased
    BslRoutine routine;
    std::string declaration, name0;
};

// Functions keep the order of the sorted modules and of the text within each, which becomes their
// number in the group.
struct GroupRows {
    std::string name;  // CP1251, whole
    std::vector<FunctionRow> functions;
};

// Grouping and codes use the UTF-8 map keys, not the CP1251 names. Two names that differ only in
// characters CP1251 lacks, or only beyond the cut, thus remain separate entries.
struct TopicRows {
    std::string name;                         // CP1251, whole
    std::map<std::string, GroupRows> groups;  // by UTF-8 name: sorted and merged
};

// Codes for a set of keys: each key's first candidate unless an earlier key (in byte order)
// took it. The same keys always give the same codes.
std::unordered_map<std::string, double> CodesFor(std::vector<std::string> keys) {
    // Makes the outcome independent of the order the keys arrive in. When two keys share a first
    // candidate, the smaller one keeps it and the other tries the next seed, so adding a key can
    // change the code of a later key that collides with it. Keys are expected to be distinct.
    std::sort(keys.begin(), keys.end());
    std::unordered_map<std::string, double> codes;
    std::unordered_set<double> taken;
    for (const std::string& key : keys) {
        unsigned attempt = 0;
        double code = StableCode(key, attempt);
        while (!taken.insert(code).second) {
            code = StableCode(key, ++attempt);
        }
        codes.emplace(key, code);
    }
    return codes;
}

}  // namespace

// The attempt serves as the hash seed, so each attempt gives another candidate for the same key.
// The result lies between 1 and 2^53 - 1 and is never 0: a hash of 0 gives 1, a hash of 2^53 - 2
// gives 2^53 - 1, and 2^53 - 1 wraps round to 1. Changing the hash, the seed or the layout of the
// keys would change the codes of existing catalogues.
double StableCode(std::string_view key, unsigned attempt) {
    const XXH64_hash_t h = XXH64(key.data(), key.size(), attempt);
    return static_cast<double>(h % (kCodeLimit - 1) + 1);
}

// Derives topic and group from the path, leaving out the technical Ext folders.
// "CommonModules/Foo/Ext/Module.bsl" gives topic "CommonModules" and group "Foo.Module";
// "Documents/Order/Forms/Main/Ext/Form/Module.bsl" gives "Documents" and
// "Order.Forms.Main.Module". The path must use "/" and hold at least one segment.
BslModulePlace PlaceOfModule(const std::string& relativePath) {
    std::vector<std::string> segments;
    std::size_t p = 0;
    while (p <= relativePath.size()) {
        // When no slash is left, find() returns npos and the minimum turns it into the end of the
        // path. Empty segments, as from a doubled slash, are dropped.
        const std::size_t slash = std::min(relativePath.find('/', p), relativePath.size());
        if (slash > p) {
            segments.push_back(relativePath.substr(p, slash - p));
        }
        p = slash + 1;
    }
    BslModulePlace place;
    std::size_t first = 1;
    // A lone "Module.bsl" has no folder to skip, so its group starts at segment 0; for
    // "Ext/Module.bsl" segment 0 is the Ext folder and the group starts at 1. Both end up as group
    // "Module".
    if (segments.size() < 2 || EqualsAsciiCaseBlind(segments[0], "Ext")) {
        place.topic = kConfigurationTopic;
        first = segments.size() < 2 ? 0 : 1;
    } else {
        place.topic = segments[0];
    }
    std::string& file = segments.back();
    if (HasBslExtension(file)) {
        // Done before the loop, which is why the loop checks that Ext is not the last segment:
        // "X/Ext.bsl" is a module called Ext and keeps that name as its group.
        file.resize(file.size() - 4);
    }
    for (std::size_t i = first; i < segments.size(); ++i) {
        if (EqualsAsciiCaseBlind(segments[i], "Ext") && i + 1 < segments.size()) {
            // Forms keep their module in Ext/Form/Module.bsl; without Ext it is Module.bsl.
            if (i + 2 == segments.size() - 1 && EqualsAsciiCaseBlind(segments[i + 1], "Form")) {
                // Skips Form along with Ext, but only directly before the module file, so a form
                // gets the same group in both folder layouts.
                ++i;
            }
            continue;
        }
        if (!place.group.empty()) {
            place.group += '.';
        }
        place.group += segments[i];
    }
    return place;
}

// Works in three passes: read all modules, assign codes, fill the packets. Codes have to wait for
// the complete set of keys because collisions are settled in sorted order. The result lives in
// memory only; no database is touched here.
BslImportResult BuildBslCatalogue(const BslImportOptions& options, const BslImportNotice& notice,
                                  const BslImportProgress& progress) {
    const fs::path root(options.folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        throw Error(options.folder + " is not a folder");
    }
    const std::vector<std::string> modules = FindModules(root, notice);
    BslImportResult result;
    result.filesFound = modules.size();
    // Announces the total before the first file. Afterwards there is one call per module, skipped
    // ones included, so the count always reaches the total.
    progress(0, modules.size());

    std::map<std::string, TopicRows> topics;  // by UTF-8 name
    std::string bytes, text;
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const std::string& rel = modules[m];
        std::string reason;
        std::size_t replaced = 0, bad = 0;
        if (!ReadWholeFile(root / rel, bytes, reason)) {
            notice("skipped " + rel + ": " + reason);
        } else {
            std::string_view utf8(bytes);
            // The byte order mark has no place in CP1251 and would otherwise become a counted "?"
            // at the start of the text.
            if (utf8.substr(0, 3) == "\xEF\xBB\xBF") {
                utf8.remove_prefix(3);
            }
            if (!DecodeUtf8Text(utf8, text, replaced, bad)) {
                notice("skipped " + rel + ": not UTF-8 text (byte " + std::to_string(bad + 1) +
                       " of the file)");
            } else {
                ++result.filesRead;
                const BslModulePlace place = PlaceOfModule(rel);
                // Entries are created only after the text was decoded, so a skipped module leaves
                // no empty topic or group. A readable module without routines does create both.
                TopicRows& topic = topics[place.topic];
                GroupRows& group = topic.groups[place.group];
                // Converted once, by the first module that reaches the topic; characters replaced
                // in the name are counted with that module. The same holds for the group below.
                if (topic.name.empty()) {
                    topic.name = NameCp1251(place.topic, replaced);
                }
                if (group.name.empty()) {
                    group.name = NameCp1251(place.group, replaced);
                }
                // Starts from the functions already present because several modules can share a
                // group: "X/Ext/Module.bsl" and "X/Module.bsl" both lead to group "Module" of
                // topic X.
                std::map<std::string, unsigned> seen;  // upper-cased names so far in the group
                for (const FunctionRow& f : group.functions) {
                    ++seen[f.upperName];
                }
                for (BslRoutine& r : SplitBslModule(text)) {
                    if (!r.complete) {
                        // The routine is kept all the same; the notice only tells where its text
                        // was taken to end.
                        notice(rel + ":" + std::to_string(r.declarationLine) + ": " + Utf8(r.name) +
                               " has no end keyword; taken up to line " +
                               std::to_string(r.lastLine));
                    }
                    FunctionRow row;
                    row.upperName = Uppered(r.name);
                    // Yields 0 for the first routine of a name and counts on from there. Names are
                    // compared upper-cased, so spelling variants in case count as the same name.
                    const unsigned occurrence = seen[row.upperName]++;
                    row.key = "F\n" + place.topic + "\n" + place.group + "\n" + row.upperName;
                    if (occurrence > 0) {
                        // The first occurrence has no suffix and so keeps its code when a repeat
                        // is added later. Two routines Calc in group Module of topic X get keys
                        // ending in "CALC" and "CALC" plus a line break and "2".
                        row.key += "\n" + std::to_string(occurrence + 1);
                    }
                    row.declaration = Cut(r.declaration, kFuncNameMax);
                    row.name0 = Cut(row.upperName, kFuncNameMax);
                    // Must follow the lines that read r, as its strings are moved away here.
                    row.routine = std::move(r);
                    group.functions.push_back(std::move(row));
                }
                if (replaced > 0) {
                    notice(rel + ": " + std::to_string(replaced) +
                           " characters that CP1251 cannot hold became \"?\"");
                }
                result.replaced += replaced;
            }
        }
        progress(m + 1, modules.size());
    }

    // Codes from the keys of every topic, group and function.
    std::vector<std::string> topicKeys, groupKeys, functionKeys;
    // The line breaks keep the parts of a key apart, so "A" with "BC" differs from "AB" with "C".
    // The leading letter makes a topic and a group hash differently even when their names agree.
    for (const auto& [topicName, topic] : topics) {
        topicKeys.push_back("T\n" + topicName);
        for (const auto& [groupName, group] : topic.groups) {
            groupKeys.push_back("G\n" + topicName + "\n" + groupName);
            for (const FunctionRow& f : group.functions) {
                functionKeys.push_back(f.key);
            }
        }
    }
    // Each level is resolved on its own, so codes are unique among topics, among groups and among
    // functions, but not across the three.
    const auto topicCodes = CodesFor(topicKeys);
    const auto groupCodes = CodesFor(groupKeys);
    const auto functionCodes = CodesFor(functionKeys);

    // Topic and group records are filled by field position below, so they depend on the field
    // order PacketFieldsFor() returns. Function fields are looked up by name instead.
    PacketBuilder top(PacketFieldsFor(CatalogueSet::Topics, false));
    PacketBuilder obj(PacketFieldsFor(CatalogueSet::Groups, false));
    const std::vector<FieldDef> fields = PacketFieldsFor(CatalogueSet::Functions, false);
    // Raises for an unknown name, so a schema that lost a field stops the build before any
    // function record is written.
    auto index = [&](const char* name) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == name) {
                return i;
            }
        }
        throw Error(std::string("no field ") + name);
    };
    const std::size_t iNumPP = index("NUMPP"), iCode = index("CODE"), iCodeObj = index("CODEOBJ"),
                      iCodeTop = index("CODETOP"), iName = index("FUNCNAME"),
                      iDate = index("FUNCDATE"), iVers = index("FUNCVERS"),
                      iAuthor = index("FUNCAUTHOR"), iPrim = index("PRIM"),
                      iName0 = index("FUNCNAME0"), iText = index("FUNCTEXT"),
                      iInfo = index("FUNCINFO");
    PacketBuilder func(fields);
    // Leaves the field unset for an empty value instead of storing an empty text.
    auto setText = [](PacketBuilder& b, std::size_t field, const std::string& value) {
        if (!value.empty()) {
            b.setText(field, value);
        }
    };
    std::size_t topicNumber = 0;
    for (const auto& [topicName, topic] : topics) {
        // at() relies on the key being put together exactly as in the pass that collected it; any
        // difference would raise. The group lookup below depends on the same match.
        const double topicCode = topicCodes.at("T\n" + topicName);
        top.beginRecord();
        top.setFloat(0, static_cast<double>(++topicNumber));
        top.setFloat(1, topicCode);
        top.setText(2, Cut(topic.name, kNameMax));
        top.endRecord();
        // Group numbers restart at 1 in every topic, and function numbers in every group.
        std::size_t groupNumber = 0;
        for (const auto& [groupName, group] : topic.groups) {
            const double groupCode = groupCodes.at("G\n" + topicName + "\n" + groupName);
            obj.beginRecord();
            obj.setFloat(0, static_cast<double>(++groupNumber));
            obj.setFloat(1, groupCode);
            obj.setFloat(2, topicCode);
            obj.setText(3, Cut(group.name, kNameMax));
            obj.endRecord();
            std::size_t functionNumber = 0;
            for (const FunctionRow& f : group.functions) {
                func.beginRecord();
                func.setFloat(iNumPP, static_cast<double>(++functionNumber));
                func.setFloat(iCode, functionCodes.at(f.key));
                // A function carries the codes of both its group and its topic, and a group that
                // of its topic; these values tie the three packets together.
                func.setFloat(iCodeObj, groupCode);
                func.setFloat(iCodeTop, topicCode);
                setText(func, iName, f.declaration);
                if (options.date) {
                    func.setDate(iDate, *options.date);
                }
                setText(func, iVers, options.version);
                setText(func, iAuthor, options.author);
                setText(func, iPrim, Cut(f.routine.region, kFuncNameMax));
                setText(func, iName0, f.name0);
                setText(func, iText, f.routine.text);
                setText(func, iInfo, f.routine.info);
                func.endRecord();
            }
        }
    }
    result.topics = top.finish();
    result.groups = obj.finish();
    result.functions = func.finish();
    return result;
}

namespace {

// The length is checked after conversion and thus counts characters: 12 Cyrillic letters take 24
// bytes in UTF-8 but 12 in CP1251 and still fit a version. Unlike module text, a value with a
// character CP1251 lacks is refused, not altered.
std::string OptionText(const std::string& option, const std::string& utf8, std::size_t max) {
    std::string out;
    if (!Cp1251FromUtf8(utf8, out)) {
        throw UsageError{option + " holds a character that CP1251 cannot hold"};
    }
    if (out.size() > max) {
        throw UsageError{option + " is longer than " + std::to_string(max) + " characters"};
    }
    return out;
}

}  // namespace

// Returns 0 on success or for help, 2 for wrong usage and 1 for any other failure. argv[0] is
// skipped, and all arguments are checked before the folder is read. Progress, notices and the
// summary go to stderr; only the help text goes to stdout.
int ImportBslCommand(int argc, char** argv, const std::string& defaultDatabase) {
    try {
        BslImportOptions options;
        std::string db = defaultDatabase;
        bool allowEmpty = false;
        std::vector<std::string> positional;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the next argument and moves i past it, so the loop does not see it again. It
            // is taken as it stands, even when it begins with "-".
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) {
                    throw UsageError{arg + " needs a value"};
                }
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::cout << "Usage:\n" << kImportBslUsage;
                return 0;
            }
            if (arg == "--db") {
                // An empty name is the default database, as for every other command.
                db = value();
                if (db.empty()) {
                    db = defaultDatabase;
                }
            } else if (arg == "--date") {
                const std::string v = value();
                DateDays days = 0;
                if (!ParseJsonlDate(v, days)) {
                    throw UsageError{"--date wants a date YYYY-MM-DD, not '" + v + "'"};
                }
                options.date = days;
            } else if (arg == "--version") {
                options.version = OptionText(arg, value(), kVersionMax);
            } else if (arg == "--author") {
                options.author = OptionText(arg, value(), kAuthorMax);
            } else if (arg == "--allow-empty") {
                allowEmpty = true;
            } else if (!arg.empty() && arg[0] == '-') {
                throw UsageError{"unknown option " + arg};
            } else {
                positional.push_back(arg);
            }
        }
        // Catches a missing folder as well as a second one, such as a path with spaces that was
        // not quoted.
        if (positional.size() != 1) {
            throw UsageError{"import-bsl needs one folder"};
        }
        options.folder = positional[0];

        auto lastReport = std::chrono::steady_clock::now();
        const BslImportResult result = BuildBslCatalogue(
            options, [](const std::string& text) { std::cerr << "Vizivozez: " << text << "\n"; },
            [&](std::size_t done, std::size_t found) {
                const auto now = std::chrono::steady_clock::now();
                // The first and last counts are always shown, those between at most once a second,
                // so a large folder does not flood the terminal.
                if (done == 0 || done == found || now - lastReport >= std::chrono::seconds(1)) {
                    lastReport = now;
                    std::cerr << "Vizivozez: " << done << " of " << found << " files\n";
                }
            });
        const std::size_t functionCount = result.functions.recordCount();
        ImportOptions importOptions;
        // The builder accepts a catalogue without functions; whether it may replace the existing
        // one is decided by the import through this flag.
        importOptions.allowEmpty = allowEmpty;
        ImportCatalogue(
            db, {&result.topics, &result.groups, &result.functions},
            {options.folder + " (topics)", options.folder + " (groups)", options.folder},
            importOptions);
        // Reached only when the import did not throw, so the summary is not printed for a failed
        // one.
        std::cerr << "Vizivozez: imported " << result.topics.recordCount() << " topics, "
                  << result.groups.recordCount() << " groups and " << functionCount
                  << " functions from " << result.filesRead << " of " << result.filesFound
                  << " files into " << db << "; " << result.replaced
                  << " characters that CP1251 cannot hold became \"?\"\n";
        return 0;
    } catch (const UsageError& e) {
        std::cerr << "Vizivozez: " << e.text << "\nUsage:\n" << kImportBslUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "Vizivozez: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kodrun::server
