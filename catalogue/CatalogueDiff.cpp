/*
 * Boils a packet of functions down to one small entry per CODE and compares two such reductions.
 * The snapshot's constructor reads four fields as they are and has RestHasher fold the others into
 * 64 bits; CompareFunctions then walks the entries of one side and looks each CODE up in the map
 * of the other. Values outside the four fields are compared by hash alone, so both sides have to
 * be hashed in the same way, down to the order of the fields.
 */
#include "catalogue/CatalogueDiff.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "engine/Packet.h"
#include "util/StringUtils.h"

namespace kodrun {

namespace {

// Changes ASCII letters only and does not ask the locale; bytes from 0x80 up pass as they are.
std::string AsciiUpper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The fields kept as they are, and IDTHIS, which a comparison ignores.
bool OutsideTheHash(const std::string& upperName) {
    return upperName == "CODE" || upperName == "FUNCNAME" || upperName == "CODETOP" ||
           upperName == "CODEOBJ" || upperName == "IDTHIS";
}

struct HashedField {
    std::string name;  // upper-cased
    std::size_t index;
    FieldKind kind;
};

// Refers to the packet without owning it, so it must not outlive it. One XXH3 state serves all
// records and is reset for each; copying is off because the destructor frees that state.
class RestHasher {
  public:
    explicit RestHasher(const Packet& packet) : packet_(packet) {
        const auto& fields = packet.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string name = AsciiUpper(fields[i].name);
            if (!OutsideTheHash(name))
                fields_.push_back(HashedField{std::move(name), i, fields[i].kind});
        }
        // By name, so that the order of the packet's fields does not matter.
        std::sort(fields_.begin(), fields_.end(),
                  [](const HashedField& a, const HashedField& b) { return a.name < b.name; });
        state_ = XXH3_createState();
    }
    ~RestHasher() { XXH3_freeState(state_); }
    RestHasher(const RestHasher&) = delete;
    RestHasher& operator=(const RestHasher&) = delete;

    std::uint64_t hash(std::size_t record) {
        XXH3_64bits_reset(state_);
        // The size + 1 takes in the zero that ends the name, which keeps it apart from the bytes
        // that follow.
        for (const HashedField& f : fields_) {
            // Name and kind, then a presence byte and the value (texts with their length).
            XXH3_64bits_update(state_, f.name.data(), f.name.size() + 1);
            const auto kind = static_cast<std::uint8_t>(f.kind);
            XXH3_64bits_update(state_, &kind, 1);
            const std::uint8_t present = packet_.isNull(record, f.index) ? 0 : 1;
            XXH3_64bits_update(state_, &present, 1);
            // An empty field adds nothing after its presence byte 0. An empty text adds presence 1
            // and a length of 0, so the two hash differently.
            if (!present)
                continue;
            switch (f.kind) {
                case FieldKind::Float: {
                    const double v = packet_.floatValue(record, f.index);
                    XXH3_64bits_update(state_, &v, sizeof v);
                    break;
                }
                case FieldKind::Date: {
                    const DateDays d = packet_.dateValue(record, f.index);
                    XXH3_64bits_update(state_, &d, sizeof d);
                    break;
                }
                case FieldKind::String:
                case FieldKind::Memo: {
                    const std::string_view t = packet_.textValue(record, f.index);
                    // The length marks where the text ends, so its last bytes cannot pass for the
                    // start of the next field's name.
                    const std::uint64_t size = t.size();
                    XXH3_64bits_update(state_, &size, sizeof size);
                    XXH3_64bits_update(state_, t.data(), t.size());
                    break;
                }
            }
        }
        return XXH3_64bits_digest(state_);
    }

  private:
    const Packet& packet_;
    std::vector<HashedField> fields_;
    XXH3_state_t* state_;
};

bool SameSummary(const FunctionSummary& a, const FunctionSummary& b) {
    return a.funcName == b.funcName && a.codeTop == b.codeTop && a.codeObj == b.codeObj;
}

}  // namespace

FunctionsSnapshot::FunctionsSnapshot(const Packet& functions) {
    const std::size_t n = functions.recordCount();
    const int code = functions.fieldIndex("CODE");
    const int name = functions.fieldIndex("FUNCNAME");
    const int top = functions.fieldIndex("CODETOP");
    const int obj = functions.fieldIndex("CODEOBJ");
    // A missing field reads as 0. Without a CODE field all records would therefore share CODE 0,
    // and the first alone would be kept.
    auto number = [&](std::size_t r, int f) {
        return f < 0 ? 0.0 : functions.floatValue(r, static_cast<std::size_t>(f));
    };
    RestHasher hasher(functions);
    entries_.reserve(n);
    byCode_.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        const double c = number(r, code);
        // The map receives the index the entry is about to get. For a CODE already there emplace
        // inserts nothing and the record is skipped, which keeps both containers the same size:
        // CODEs 5, 7, 5 leave 5 at index 0 and 7 at index 1.
        if (!byCode_.emplace(c, entries_.size()).second)
            continue;
        Entry e;
        e.summary.code = c;
        if (name >= 0)
            e.summary.funcName =
                std::string(functions.textValue(r, static_cast<std::size_t>(name)));
        e.summary.codeTop = number(r, top);
        e.summary.codeObj = number(r, obj);
        e.restHash = hasher.hash(r);
        entries_.push_back(std::move(e));
    }
}

// An estimate: a map node is counted as its key, its index and two pointers, and a name adds its
// buffer only above 15 characters, as shorter ones are taken to lie inside the string object.
std::size_t FunctionsSnapshot::memoryBytes() const {
    std::size_t bytes = sizeof(*this) + entries_.capacity() * sizeof(Entry) +
                        byCode_.bucket_count() * sizeof(void*) +
                        byCode_.size() * (sizeof(double) + sizeof(std::size_t) + 2 * sizeof(void*));
    for (const Entry& e : entries_)
        bytes += e.summary.funcName.capacity() > 15 ? e.summary.funcName.capacity() : 0;
    return bytes;
}

// With CODEs 1, 2 before and 2, 3 after, the first pass puts 3 into added and tests 2 for a
// change; the second pass puts 1 into removed.
CatalogueChanges CompareFunctions(const FunctionsSnapshot& before, const FunctionsSnapshot& after) {
    CatalogueChanges changes;
    for (const auto& e : after.entries_) {
        const auto old = before.byCode_.find(e.summary.code);
        if (old == before.byCode_.end()) {
            changes.added.push_back(e.summary);
            continue;
        }
        const auto& was = before.entries_[old->second];
        // Both tests are needed: the hash leaves out the summary's fields, so a function that was
        // merely renamed keeps its hash.
        if (was.restHash != e.restHash || !SameSummary(was.summary, e.summary))
            changes.changed.push_back(e.summary);
    }
    for (const auto& e : before.entries_) {
        if (after.byCode_.find(e.summary.code) == after.byCode_.end())
            changes.removed.push_back(e.summary);
    }
    return changes;
}

CatalogueChanges CompareFunctions(const FunctionsSnapshot& before, const Packet& after) {
    return CompareFunctions(before, FunctionsSnapshot(after));
}

}  // namespace kodrun
