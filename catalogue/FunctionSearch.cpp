/*
 * Searches the functions of a catalogue for a text, ignoring letter case and taking "Ё" as "Е",
 * and returns ranked hits. One way is to build an index, which folds the searched fields into
 * columns once, and to scan those with run(); the other is runOnPacket(), which needs no index and
 * folds while it compares, spread over several threads. Both keep one best hit per function and
 * sort by rank, folded routine name, CODE and record. They share the rules for routine names and
 * abbreviations, so a change to those moves both results.
 */
#include "catalogue/FunctionSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <numeric>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Packet.h"
#include "util/StringUtils.h"

namespace kodrun {

namespace {

constexpr unsigned char kYoUpper = 0xA8;  // Ё
constexpr unsigned char kYoLower = 0xB8;  // ё
constexpr unsigned char kYeUpper = 0xC5;  // Е

// A scan looks at this many bytes between two looks at the cancel flag.
constexpr std::size_t kScanChunk = 256 * 1024;
// The abbreviation check looks at the cancel flag after this many names.
constexpr std::size_t kNameChunk = 4096;

// The utility library's upper-case table with "Ё" as "Е", made once at start-up (a plain
// array, so that the per-byte loops need no guard of a local static).
std::array<char, 256> MakeFoldTable() {
    std::array<char, 256> t{};
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        UpperCharCp1251(c);
        // The test follows the upper-casing, so that a small "ё" which became 0xA8 there is turned
        // into 0xC5 as well.
        if (static_cast<unsigned char>(c) == kYoUpper)
            c = static_cast<char>(kYeUpper);
        t[static_cast<std::size_t>(b)] = c;
    }
    return t;
}
// Filled while the program starts. Folding must not be called from the initialiser of a global in
// another file, which may run before this array has its values.
const std::array<char, 256> kFoldTable = MakeFoldTable();

const std::array<char, 256>& FoldTable() {
    return kFoldTable;
}

// Expects the byte as stored, since folding would wipe out the difference between capitals and
// small letters. "Ё" needs its own test because CP1251 keeps it outside the range 0xC0..0xDF.
bool IsCapital(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF) || b == kYoUpper;
}
bool IsSmall(unsigned char b) {
    return (b >= 'a' && b <= 'z') || b >= 0xE0 || b == kYoLower;
}
bool IsIdentifierChar(unsigned char b) {
    return IsCapital(b) || IsSmall(b) || (b >= '0' && b <= '9') || b == '_';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The routine keywords, folded: "ФУНКЦИЯ", "ПРОЦЕДУРА", "FUNCTION", "PROCEDURE".
const std::array<std::string, 4>& RoutineKeywords() {
    static const std::array<std::string, 4> words = {"\xD4\xD3\xCD\xCA\xD6\xC8\xDF",
                                                     "\xCF\xD0\xCE\xD6\xC5\xC4\xD3\xD0\xC0",
                                                     "FUNCTION", "PROCEDURE"};
    return words;
}

// Folds the first argument alone; the second has to be folded already, or small letters in it
// would match nothing.
bool FoldedEquals(std::string_view text, std::string_view folded) {
    if (text.size() != folded.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (SearchFold(text[i]) != folded[i])
            return false;
    }
    return true;
}

// Appends the folded text and its terminator to a column.
void AppendFolded(std::string& column, std::string_view text) {
    const auto& table = FoldTable();
    // An offset and not a pointer, because the appending below may move the buffer. The text is
    // copied first and folded in place, up to but not including its terminator.
    const std::size_t at = column.size();
    column.append(text);
    column.push_back('\0');
    char* out = column.data() + at;
    char* const end = out + text.size();
    for (; out != end; ++out)
        *out = table[static_cast<unsigned char>(*out)];
}

}  // namespace

const char* SearchFieldName(SearchField field) {
    switch (field) {
        case SearchField::Name:
            return "FUNCNAME";
        case SearchField::Info:
            return "FUNCINFO";
        case SearchField::Text:
            return "FUNCTEXT";
        case SearchField::Author:
            return "FUNCAUTHOR";
    }
    return "";
}

// The word has to match exactly, small letters included. For an unknown word the result is false
// and `scope` keeps its value.
bool ParseSearchScope(std::string_view word, SearchScope& scope) {
    static const std::pair<const char*, SearchScope> words[] = {{"name", kScopeName},
                                                                {"info", kScopeInfo},
                                                                {"text", kScopeText},
                                                                {"author", kScopeAuthor},
                                                                {"all", kScopeAll}};
    for (const auto& [name, value] : words) {
        if (word == name) {
            scope = value;
            return true;
        }
    }
    return false;
}

char SearchFold(char c) {
    return FoldTable()[static_cast<unsigned char>(c)];
}

// Drops the terminator that AppendFolded adds. Each byte folds to one byte, so an offset in the
// folded text is valid in the stored text too; the hits and spans rely on that.
std::string SearchFolded(std::string_view text) {
    std::string out;
    AppendFolded(out, text);
    out.pop_back();
    return out;
}

// Finds where the bare name lies, as offset and length. In "Function Foo(x)" the bracket is at 12
// and the word at 0..7 is a keyword with a blank after it, so the span is offset 9, length 3.
// "Foo(x)" has no keyword and gives the trimmed text before the bracket, offset 0, length 3.
TextSpan RoutineNameSpan(std::string_view funcName) {
    const std::size_t paren = std::min(funcName.find('('), funcName.size());
    // The first keyword that stands as a whole word followed by a blank.
    std::size_t i = 0;
    while (i < paren) {
        if (!IsIdentifierChar(static_cast<unsigned char>(funcName[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < funcName.size() && IsIdentifierChar(static_cast<unsigned char>(funcName[end])))
            ++end;
        const std::string_view word = funcName.substr(i, end - i);
        const bool keyword =
            end < funcName.size() && IsBlank(funcName[end]) &&
            std::any_of(RoutineKeywords().begin(), RoutineKeywords().end(),
                        [&](const std::string& k) { return FoldedEquals(word, k); });
        if (keyword) {
            // The name runs up to the first bracket after the keyword. In "Function (x)" nothing
            // remains after trimming, and the span is empty and placed at the bracket, offset 9.
            const std::size_t nameEnd = std::min(funcName.find('(', end), funcName.size());
            const std::string_view rest = funcName.substr(end, nameEnd - end);
            const std::string_view name = TrimBlanks(rest);
            return TextSpan{
                name.empty() ? nameEnd : static_cast<std::size_t>(name.data() - funcName.data()),
                name.size()};
        }
        i = end;
    }
    const std::string_view name = TrimBlanks(funcName.substr(0, paren));
    return TextSpan{name.empty() ? 0 : static_cast<std::size_t>(name.data() - funcName.data()),
                    name.size()};
}

// Cuts the query at its capitals: "GetVal" gives "GET" and "VAL", and "getVal" gives the same, as
// the first character opens a part in any case. "getval" has a single part and so yields none,
// which tells the callers that the query is no abbreviation. A digit stays in the part it follows;
// an underscore, a blank or any other byte makes the whole result empty.
std::vector<std::string> AbbreviationParts(std::string_view query) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const auto b = static_cast<unsigned char>(query[i]);
        if (!IsIdentifierChar(b) || b == '_')
            return {};
        if (i == 0 || IsCapital(b))
            parts.emplace_back();
        parts.back().push_back(SearchFold(query[i]));
    }
    if (parts.size() < 2)
        parts.clear();
    return parts;
}

// Looks for consecutive parts of one identifier that begin with the given parts. The text must be
// unfolded, because its capitals mark where parts start. For "GetItemValue" and the parts "IT",
// "VAL" the starts are 0, 3 and 7; "Item" and "Value" fit, so the span runs from 3 to 7 + 3 = 10,
// length 7. `found` is written on success only.
bool FindAbbreviation(std::string_view text, const std::vector<std::string>& parts,
                      TextSpan& found) {
    if (parts.empty())
        return false;
    std::vector<std::size_t> partStarts;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsIdentifierChar(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        // One identifier: [i, end), its parts' starts.
        std::size_t end = i;
        partStarts.clear();
        // Starts as true so that the first character opens a part even when it is small.
        // "get_value" has its parts at 0 and 4; the underscore itself opens none.
        bool afterUnderscore = true;
        for (; end < text.size(); ++end) {
            const auto b = static_cast<unsigned char>(text[end]);
            if (!IsIdentifierChar(b))
                break;
            if (b != '_' && (afterUnderscore || IsCapital(b)))
                partStarts.push_back(end);
            afterUnderscore = b == '_';
        }
        // Written as a sum because a subtraction would wrap round when the identifier has fewer
        // parts than the query.
        for (std::size_t s = 0; s + parts.size() <= partStarts.size(); ++s) {
            bool all = true;
            for (std::size_t k = 0; k < parts.size() && all; ++k) {
                const std::size_t from = partStarts[s + k];
                // A part reaches to the start of the next one or to the end of the identifier. The
                // length test that follows keeps the comparison of letters inside the part, and
                // thereby inside the text.
                const std::size_t to = s + k + 1 < partStarts.size() ? partStarts[s + k + 1] : end;
                const std::string& part = parts[k];
                if (to - from < part.size()) {
                    all = false;
                    break;
                }
                for (std::size_t j = 0; j < part.size(); ++j) {
                    if (SearchFold(text[from + j]) != part[j]) {
                        all = false;
                        break;
                    }
                }
            }
            if (all) {
                const std::size_t first = partStarts[s];
                const std::size_t last = partStarts[s + parts.size() - 1] + parts.back().size();
                found = TextSpan{first, last - first};
                return true;
            }
        }
        i = end;
    }
    return false;
}

// Returns the line without its line break. In "ab\ncd" offset 4 gives the span 3, length 2; offset
// 2, the break itself, gives the line before it, offset 0, length 2. An offset past the end is
// taken as the end of the text.
TextSpan LineAround(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t from = offset;
    while (from > 0 && text[from - 1] != '\n' && text[from - 1] != '\r')
        --from;
    std::size_t to = offset;
    while (to < text.size() && text[to] != '\n' && text[to] != '\r')
        ++to;
    return TextSpan{from, to - from};
}

// --- the index --------------------------------------------------------------------------

FunctionSearchIndex::Builder::Builder(const Packet& functions)
    : packet_(functions), index_(new FunctionSearchIndex()) {
    const std::size_t n = functions.recordCount();
    code_ = functions.fieldIndex("CODE");
    codeObj_ = functions.fieldIndex("CODEOBJ");
    codeTop_ = functions.fieldIndex("CODETOP");
    // The order has to follow the values of SearchField, since folded() and run() convert between
    // a field and its column number directly.
    const char* names[kSearchFieldCount] = {"FUNCNAME", "FUNCINFO", "FUNCTEXT", "FUNCAUTHOR"};
    for (std::size_t f = 0; f < kSearchFieldCount; ++f)
        fields_[f] = functions.fieldIndex(names[f]);
    FunctionSearchIndex& x = *index_;
    x.functions_.reserve(n);
    x.routineNames_.reserve(n);
    for (std::size_t f = 0; f < kSearchFieldCount; ++f) {
        // Adds up the exact size of the column, one terminator per text included, so that the
        // appending in step() does not have to move a large buffer. The starts get one place more
        // than there are records, for the closing entry made by finish().
        std::size_t total = 0;
        for (std::size_t r = 0; r < n; ++r)
            total += text(r, fields_[f]).size() + 1;
        x.columns_[f].folded.reserve(total);
        x.columns_[f].starts.reserve(n + 1);
        if (f == 0) {
            x.names_.folded.reserve(total);
            x.names_.starts.reserve(n + 1);
        }
    }
}

FunctionSearchIndex::Builder::~Builder() = default;

std::string_view FunctionSearchIndex::Builder::text(std::size_t record, int field) const {
    return field < 0 ? std::string_view()
                     : packet_.textValue(record, static_cast<std::size_t>(field));
}

double FunctionSearchIndex::Builder::number(std::size_t record, int field) const {
    return field < 0 ? 0.0 : packet_.floatValue(record, static_cast<std::size_t>(field));
}

// Takes in whole records until the budget is used up, so a call can overshoot by one record; the
// caller repeats it until it returns true. A budget of 0 takes in nothing, so a loop with it would
// not end while records remain.
bool FunctionSearchIndex::Builder::step(std::size_t budgetBytes) {
    FunctionSearchIndex& x = *index_;
    const std::size_t n = packet_.recordCount();
    if (complete_)
        return true;
    std::size_t done = 0;
    while (next_ < n && done < budgetBytes) {
        const std::size_t r = next_++;
        x.functions_.push_back(Function{number(r, code_), number(r, codeObj_), number(r, codeTop_),
                                        static_cast<std::uint32_t>(r)});
        for (std::size_t f = 0; f < kSearchFieldCount; ++f) {
            Column& column = x.columns_[f];
            const std::string_view t = text(r, fields_[f]);
            // Noted before the text is appended, so starts[r] is the offset of the first byte of
            // record r.
            column.starts.push_back(column.folded.size());
            AppendFolded(column.folded, t);
            // The 16 per field makes records with empty texts use up the budget as well; otherwise
            // a long run of them would be taken in by a single call.
            done += t.size() + 16;
        }
        // The name is also kept unfolded, because the abbreviation search needs its capitals. The
        // span found in it applies to the folded column too, as both have the same length.
        const std::string_view stored = text(r, fields_[0]);
        x.names_.starts.push_back(x.names_.folded.size());
        x.names_.folded.append(stored);
        x.names_.folded.push_back('\0');
        x.routineNames_.push_back(RoutineNameSpan(stored));
    }
    complete_ = next_ >= n;
    return complete_;
}

// Takes in the records that earlier steps left, then adds what needs the whole: the closing
// starts, the byte counts and the list order. The index is moved out at the end, so the builder
// must not be used afterwards.
std::shared_ptr<const FunctionSearchIndex> FunctionSearchIndex::Builder::finish() {
    while (!step(static_cast<std::size_t>(-1))) {
    }
    FunctionSearchIndex& x = *index_;
    const std::size_t n = x.functions_.size();
    for (Column& column : x.columns_) {
        // The closing start gives the last function a starts[i + 1] like the others. The texts
        // "AB" and "C" take 3 and 2 bytes with their terminators, so the starts are 0, 3, 5 and
        // the lengths 3 - 0 - 1 = 2 and 5 - 3 - 1 = 1.
        column.starts.push_back(column.folded.size());
        // run() uses these counts to pick the byte of the query that is rarest in the column.
        for (char c : column.folded)
            ++column.byteCounts[static_cast<unsigned char>(c)];
    }
    x.names_.starts.push_back(x.names_.folded.size());

    // The list order: by folded routine name, then CODE. The first eight bytes of each name,
    // as one number, settle most comparisons.
    std::vector<std::uint64_t> head(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TextSpan s = x.routineNames_[i];
        const std::string_view name = x.folded(i, SearchField::Name).substr(s.offset, s.length);
        // The first byte goes to the top, so comparing the numbers compares the names. A short
        // name is filled up with zeros: "AB" becomes 0x4142000000000000 and sorts before "ABA",
        // 0x4142410000000000. The bytes are taken as unsigned, as string_view's own comparison
        // does; otherwise the two tests could contradict each other.
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < 8; ++k)
            key = (key << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
        head[i] = key;
    }
    std::vector<std::uint32_t> byName(n);
    std::iota(byName.begin(), byName.end(), 0u);
    std::sort(byName.begin(), byName.end(), [&x, &head](std::uint32_t a, std::uint32_t b) {
        if (head[a] != head[b])
            return head[a] < head[b];
        const TextSpan sa = x.routineNames_[a];
        const TextSpan sb = x.routineNames_[b];
        const std::string_view na = x.folded(a, SearchField::Name).substr(sa.offset, sa.length);
        const std::string_view nb = x.folded(b, SearchField::Name).substr(sb.offset, sb.length);
        if (na != nb)
            return na < nb;
        if (x.functions_[a].code != x.functions_[b].code)
            return x.functions_[a].code < x.functions_[b].code;
        // The record number settles what is left, so functions with the same name and CODE also
        // keep a fixed order.
        return a < b;
    });
    x.orderInList_.resize(n);
    // Turns the sorted list round: byName 2, 0, 1 gives function 2 the place 0, function 0 the
    // place 1 and function 1 the place 2. run() can then compare two functions by one number each.
    for (std::size_t i = 0; i < n; ++i)
        x.orderInList_[byName[i]] = static_cast<std::uint32_t>(i);
    return std::shared_ptr<const FunctionSearchIndex>(std::move(index_));
}

std::shared_ptr<const FunctionSearchIndex> FunctionSearchIndex::build(const Packet& functions) {
    return Builder(functions).finish();
}

// Needs the closing start from finish() for the last function. The view points into the index and
// is valid as long as the index is.
std::string_view FunctionSearchIndex::folded(std::size_t i, SearchField field) const {
    const Column& column = columns_[static_cast<std::size_t>(field)];
    return std::string_view(column.folded.data() + column.starts[i],
                            column.starts[i + 1] - column.starts[i] - 1);
}

std::string_view FunctionSearchIndex::name(std::size_t i) const {
    return std::string_view(names_.folded.data() + names_.starts[i],
                            names_.starts[i + 1] - names_.starts[i] - 1);
}

std::size_t FunctionSearchIndex::memoryBytes() const {
    std::size_t bytes = sizeof(*this) + functions_.capacity() * sizeof(Function) +
                        routineNames_.capacity() * sizeof(TextSpan) +
                        orderInList_.capacity() * sizeof(std::uint32_t);
    for (const Column& c : columns_)
        bytes += c.folded.capacity() + c.starts.capacity() * sizeof(std::uint64_t);
    bytes += names_.folded.capacity() + names_.starts.capacity() * sizeof(std::uint64_t);
    return bytes;
}

// --- the search -------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kNoHit = 0xFFFFFFFFu;

// Keeps at most one hit per function: slot[i] is the place of function i's hit in `hits`. The hits
// must not be reordered or removed while offers still come, or the places would no longer fit;
// run() sorts after the last offer. The caller's vector is used by reference.
struct HitTable {
    std::vector<std::uint32_t> slot;  // per function: its hit, or kNoHit
    std::vector<SearchHit>& hits;

    void offer(const SearchHit& hit) {
        std::uint32_t& s = slot[hit.function];
        if (s == kNoHit) {
            s = static_cast<std::uint32_t>(hits.size());
            hits.push_back(hit);
        } else if (hit.rank < hits[s].rank) {
            hits[s] = hit;
        }
    }
    // An equal rank counts too, since offer() would not replace that hit anyway and the work of
    // finding another can be saved.
    bool hasBetterThan(std::size_t function, SearchRank rank) const {
        const std::uint32_t s = slot[function];
        return s != kNoHit && hits[s].rank <= rank;
    }
};

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The first start of `needle` in data[from, to) that ends by `to`. It looks for the needle's
// byte at `rare` (the one least frequent in the column) with memchr and compares the rest.
std::size_t FindFrom(const char* data, std::size_t from, std::size_t to, const std::string& needle,
                     std::size_t rare) {
    // Needs a needle that is not empty and `from` not past `to`, as the difference below is
    // unsigned.
    const std::size_t n = needle.size();
    if (to - from < n)
        return kNotFound;
    const char key = needle[rare];
    // Starting `rare` bytes in means that a hit less `rare` cannot lie before `from`, and `last`
    // keeps the whole needle before `to`, so memcmp stays within bounds. For "CAB" with rare 0 in
    // the six bytes "XABCAB", `last` is at 3, and the C found there gives the start 3.
    const char* p = data + from + rare;
    const char* last = data + (to - n) + rare;  // the last place the rare byte may be
    while (p <= last) {
        const void* hit = std::memchr(p, key, static_cast<std::size_t>(last - p) + 1);
        if (!hit)
            return kNotFound;
        const char* start = static_cast<const char*>(hit) - rare;
        if (std::memcmp(start, needle.data(), n) == 0)
            return static_cast<std::size_t>(start - data);
        p = static_cast<const char*>(hit) + 1;
    }
    return kNotFound;
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

}  // namespace

// Returns false only when cancelled, and then leaves `hits` empty, so half a result cannot be
// taken for a whole one. An empty query is no error: it returns true with no hits.
bool FunctionSearch::run(const FunctionSearchIndex& index, const SearchQuery& query,
                         std::vector<SearchHit>& hits, const std::atomic<bool>* cancel) {
    hits.clear();
    const std::string needle = SearchFolded(query.text);
    // A zero byte in the query could match a terminator and join the end of one function's text to
    // the start of the next.
    if (needle.empty() || needle.find('\0') != std::string::npos)
        return !Cancelled(cancel);
    const std::size_t n = index.size();
    HitTable table{std::vector<std::uint32_t>(n, kNoHit), hits};
    auto inScope = [&](std::size_t i) {
        return !query.topicOnly || index.functions_[i].codeTop == query.topicCode;
    };

    std::size_t rare[kSearchFieldCount] = {};
    // Chosen for each column apart, because a byte that is rare among the names can be common in
    // the texts. On a tie the first such byte of the query is kept.
    for (std::size_t f = 0; f < kSearchFieldCount; ++f) {
        const auto& counts = index.columns_[f].byteCounts;
        for (std::size_t k = 1; k < needle.size(); ++k) {
            if (counts[static_cast<unsigned char>(needle[k])] <
                counts[static_cast<unsigned char>(needle[rare[f]])])
                rare[f] = k;
        }
    }
    static constexpr SearchRank kFieldRank[kSearchFieldCount] = {
        SearchRank::NameSubstring, SearchRank::Description, SearchRank::Text, SearchRank::Author};
    for (std::size_t f = 0; f < kSearchFieldCount; ++f) {
        // Bit f of the scope switches column f on.
        if (!(query.scope & (1u << f)))
            continue;
        const FunctionSearchIndex::Column& column = index.columns_[f];
        const char* data = column.folded.data();
        const std::size_t end = column.folded.size();
        std::size_t pos = 0;
        while (pos < end) {
            if (Cancelled(cancel)) {
                hits.clear();
                return false;
            }
            const std::size_t chunkEnd = std::min(end, pos + kScanChunk);
            // Reads needle.size() - 1 bytes past the chunk, so that a match across the border is
            // found. With a query of 5 bytes the first chunk covers the starts 0..262143 and ends
            // its reading at 262148; a match starting at 262144 is left to the next chunk.
            const std::size_t searchEnd = std::min(end, chunkEnd + needle.size() - 1);
            const std::size_t found = FindFrom(data, pos, searchEnd, needle, rare[f]);
            if (found == kNotFound) {
                pos = chunkEnd;
                continue;
            }
            const std::size_t at = found;
            // The needle holds no '\0', so the match lies inside one function's text.
            const auto next = std::upper_bound(column.starts.begin(), column.starts.end(), at);
            // `next` is the first start beyond the match, so the function is the one before it:
            // with starts 0, 3, 5 a match at 3 gives next = index 2 and i = 1. The closing start
            // lies past any match, so `next` can be dereferenced.
            const auto i = static_cast<std::size_t>(next - column.starts.begin()) - 1;
            if (inScope(i)) {
                table.offer(SearchHit{i, kFieldRank[f], static_cast<SearchField>(f),
                                      at - column.starts[i], needle.size()});
            }
            // One hit per function and column is enough, so the scan goes on at the next
            // function's text. This also passes over the rest of functions outside the topic.
            pos = *next;
        }
    }

    if (query.scope & kScopeName) {
        // Exact names and name prefixes are among the functions whose FUNCNAME holds the query.
        for (SearchHit& hit : hits) {
            if (hit.field != SearchField::Name)
                continue;
            // Compared with the routine name itself, because the first match may lie elsewhere in
            // FUNCNAME. For the query "fun" and "Function FunA()" the scan stops at 0, in the
            // keyword; the name at 9 begins with the query too, so the hit becomes a NamePrefix at
            // offset 9.
            const TextSpan span = index.routineNames_[hit.function];
            const std::string_view routine =
                index.folded(hit.function, SearchField::Name).substr(span.offset, span.length);
            if (routine.size() >= needle.size() && routine.compare(0, needle.size(), needle) == 0) {
                hit.rank = routine.size() == needle.size() ? SearchRank::ExactName
                                                           : SearchRank::NamePrefix;
                hit.offset = span.offset;
            }
        }
        const std::vector<std::string> parts = AbbreviationParts(query.text);
        if (!parts.empty()) {
            for (std::size_t i = 0; i < n; ++i) {
                if (i % kNameChunk == 0 && Cancelled(cancel)) {
                    hits.clear();
                    return false;
                }
                // The check on the existing hit comes before the costlier look through the name. A
                // plain substring hit ranks lower than an abbreviation and can still be replaced.
                if (!inScope(i) || table.hasBetterThan(i, SearchRank::Abbreviation))
                    continue;
                TextSpan span;
                if (FindAbbreviation(index.name(i), parts, span))
                    table.offer(SearchHit{i, SearchRank::Abbreviation, SearchField::Name,
                                          span.offset, span.length});
            }
        }
    }
    // The last look at the flag; the sort below runs to its end.
    if (Cancelled(cancel)) {
        hits.clear();
        return false;
    }
    std::sort(hits.begin(), hits.end(), [&index](const SearchHit& a, const SearchHit& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return index.orderInList_[a.function] < index.orderInList_[b.function];
    });
    return true;
}

// Without a cancel flag run() cannot return false, so its result needs no check.
std::vector<SearchHit> FunctionSearch::run(const FunctionSearchIndex& index,
                                           const SearchQuery& query) {
    std::vector<SearchHit> hits;
    run(index, query, hits, nullptr);
    return hits;
}

}  // namespace kodrun

namespace kodrun {

namespace {

// How often a folded byte is expected in 1C code and its comments, in parts per thousand of
// letters (Russian and English letter frequencies; blanks are the most frequent of all). The
// rarest byte of a query is the one looked for first.
int ExpectedFrequency(unsigned char b) {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        // The default for digits, signs and whatever is not set below. Only capitals get a value
        // among the letters, since the argument is a folded byte.
        t.fill(10);
        t[' '] = 150;
        t['\t'] = 60;
        const char* latin = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
        const int latinFreq[] = {127, 91, 82, 75, 70, 67, 63, 61, 60, 43, 40, 28, 28,
                                 24,  24, 22, 20, 20, 19, 15, 10, 8,  2,  2,  1,  1};
        for (int i = 0; latin[i]; ++i)
            t[static_cast<unsigned char>(latin[i])] = latinFreq[i];
        // А..Я (0xC0..0xDF).
        const int cyrillic[32] = {80, 16, 45, 17, 30, 85, 9, 16, 74, 12, 35, 44, 32, 67, 110, 28,
                                  47, 55, 63, 26, 3,  10, 5, 14, 7,  4,  1,  19, 17, 3,  6,   20};
        for (int i = 0; i < 32; ++i)
            t[0xC0 + i] = cyrillic[i];
        return t;
    }();
    return table[b];
}

// Finds a folded needle in raw CP1251 text: memchr for each byte that folds to the needle's
// rarest byte, the rest compared folded.
class RawFinder {
  public:
    // Keeps a reference to the needle, which has to outlive the finder, be folded and hold at
    // least one byte. Among equally rare bytes the first is taken.
    explicit RawFinder(const std::string& needle) : needle_(needle) {
        for (std::size_t k = 1; k < needle.size(); ++k) {
            if (ExpectedFrequency(static_cast<unsigned char>(needle[k])) <
                ExpectedFrequency(static_cast<unsigned char>(needle[rare_])))
                rare_ = k;
        }
        // Collects the stored bytes that fold to the rarest one. A digit has one, an ordinary
        // letter two, and "Е" four, being also the folded form of both cases of "Ё"; that is the
        // most the array has room for.
        for (int b = 0; b < 256; ++b) {
            if (SearchFold(static_cast<char>(b)) == needle[rare_] && count_ < 4)
                variants_[count_++] = static_cast<char>(b);
        }
        // A number with a single bit set gives 0 when combined with itself less 1. For "A" and "a"
        // the difference is 0x41 ^ 0x61 = 0x20, and 0x20 & 0x1F is 0, so they qualify for the fast
        // pass.
        const auto diff = static_cast<unsigned char>(variants_[0] ^ variants_[1]);
        oneBit_ = count_ == 2 && (diff & (diff - 1)) == 0;
    }

    // The first match at or after `from`, or kNotFound.
    std::size_t find(std::string_view text, std::size_t from) const {
        const std::size_t n = needle_.size();
        // The size test has to come first: the subtraction beside it is unsigned and would wrap
        // round for a text shorter than the needle.
        if (text.size() < n || from > text.size() - n)
            return kNotFound;
        const char* base = text.data();
        const char* last = base + (text.size() - n) + rare_;
#if defined(__SSE2__)
        if (oneBit_) {
            // Both cases of the byte in one pass: they differ in one bit, which is set first.
            const auto bit = static_cast<char>(variants_[0] ^ variants_[1]);
            const auto key = static_cast<char>(variants_[0] | bit);
            const __m128i bits = _mm_set1_epi8(bit);
            const __m128i keys = _mm_set1_epi8(key);
            const char* p = base + from + rare_;
            // Goes on while all sixteen bytes p..p + 15 are at or before `last`, so a load does
            // not read past the end of the text.
            for (; last - p >= 15; p += 16) {
                // Setting the bit turns both variants, and no other byte, into `key`: with 0x20
                // both 0x41 and 0x61 become 0x61. One comparison thus covers both cases in sixteen
                // places.
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                auto mask = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(x, bits), keys)));
                // Bit k of the mask stands for p[k]. The lowest bit is taken first and then
                // cleared, so the candidates are tried in text order and the first match is the
                // one returned: a mask of binary 1010 tries p[1], then p[3].
                for (; mask; mask &= mask - 1) {
                    const char* start = p + __builtin_ctz(mask) - rare_;
                    if (Matches(start))
                        return static_cast<std::size_t>(start - base);
                }
            }
            // The places left over, fewer than sixteen, one at a time.
            for (; p <= last; ++p) {
                if (static_cast<char>(*p | bit) == key && Matches(p - rare_))
                    return static_cast<std::size_t>(p - rare_ - base);
            }
            return kNotFound;
        }
#endif
        const char* next[4];
        // Each variant has a pointer to its next occurrence, null once there is none.
        for (int v = 0; v < count_; ++v)
            next[v] = Next(base + from + rare_, last, variants_[v]);
        for (;;) {
            // The nearest occurrence is tried first, which makes the first match found the first
            // in the text. Afterwards only the pointer just used moves on; the others still hold.
            int best = -1;
            for (int v = 0; v < count_; ++v) {
                if (next[v] && (best < 0 || next[v] < next[best]))
                    best = v;
            }
            if (best < 0)
                return kNotFound;
            const char* start = next[best] - rare_;
            if (Matches(start))
                return static_cast<std::size_t>(start - base);
            next[best] = Next(next[best] + 1, last, variants_[best]);
        }
    }

  private:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    static const char* Next(const char* from, const char* last, char c) {
        // After an occurrence at `last` itself the caller asks from one byte further. The length
        // below would then be 0 at best, so this case ends the variant here.
        if (from > last)
            return nullptr;
        return static_cast<const char*>(
            std::memchr(from, c, static_cast<std::size_t>(last - from) + 1));
    }
    // Reads as many bytes as the needle has, without a bounds check; find() offers only starts
    // that leave room for them.
    bool Matches(const char* start) const {
        for (std::size_t i = 0; i < needle_.size(); ++i) {
            if (SearchFold(start[i]) != needle_[i])
                return false;
        }
        return true;
    }

    const std::string& needle_;
    std::size_t rare_ = 0;
    char variants_[4] = {};
    int count_ = 0;
    bool oneBit_ = false;  // two variants that differ in one bit (the cases of a letter)
};

// Records per block of the scan over a packet: enough text that handing out a block costs
// nothing beside it, few enough that the threads end together.
constexpr std::size_t kPacketBlock = 1024;
// The scan uses at most this many threads: past it, the memory bus is the limit.
constexpr std::size_t kMaxScanThreads = 8;

std::size_t ScanThreads(std::size_t blocks) {
    // hardware_concurrency() may return 0 when the number is not known, which counts as one core.
    // 5000 records make 5 blocks, so even a machine with 16 cores gets 5 threads; an empty packet
    // gives 0, and the caller then takes the path without threads.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({cores, kMaxScanThreads, blocks});
}

}  // namespace

// Reads the packet from several threads at once, so nothing may change it during the call. The
// order of the hits follows the same four keys as run(), worked out here for the hits alone
// instead of for all functions.
std::vector<SearchHit> FunctionSearch::runOnPacket(const Packet& functions,
                                                   const SearchQuery& query) {
    const std::string needle = SearchFolded(query.text);
    if (needle.empty() || needle.find('\0') != std::string::npos)
        return {};
    const std::size_t n = functions.recordCount();
    const int fields[kSearchFieldCount] = {
        functions.fieldIndex("FUNCNAME"), functions.fieldIndex("FUNCINFO"),
        functions.fieldIndex("FUNCTEXT"), functions.fieldIndex("FUNCAUTHOR")};
    const int codeField = functions.fieldIndex("CODE");
    const int topField = functions.fieldIndex("CODETOP");
    auto text = [&](std::size_t r, SearchField f) {
        const int field = fields[static_cast<std::size_t>(f)];
        return field < 0 ? std::string_view()
                         : functions.textValue(r, static_cast<std::size_t>(field));
    };
    auto number = [&](std::size_t r, int field) {
        return field < 0 ? 0.0 : functions.floatValue(r, static_cast<std::size_t>(field));
    };
    const RawFinder finder(needle);
    const std::vector<std::string> parts =
        (query.scope & kScopeName) ? AbbreviationParts(query.text) : std::vector<std::string>();
    static constexpr SearchRank kFieldRank[kSearchFieldCount] = {
        SearchRank::NameSubstring, SearchRank::Description, SearchRank::Text, SearchRank::Author};

    // One record: its best hit, if any, appended to `out`.
    auto scanRecord = [&](std::size_t r, std::vector<SearchHit>& out) {
        if (query.topicOnly && number(r, topField) != query.topicCode)
            return;
        // The fields in rank order: the first that holds the query gives the best rank.
        for (std::size_t f = 0; f < kSearchFieldCount; ++f) {
            if (!(query.scope & (1u << f)))
                continue;
            const std::string_view t = text(r, static_cast<SearchField>(f));
            SearchHit hit{r, kFieldRank[f], static_cast<SearchField>(f), 0, needle.size()};
            const std::size_t at = finder.find(t, 0);
            // The name is looked at even when the query is not found in it, because an
            // abbreviation may fit all the same: "GetVal" does not occur in "GetItValue"-like
            // names as one piece, yet its parts may match parts of another name such as
            // "GetterValue".
            if (f == 0) {
                TextSpan span;
                if (at != kNotFound) {
                    hit.offset = at;
                    span = RoutineNameSpan(t);
                    // The piece handed to find() is exactly as long as the query, so the result
                    // can be 0 or not found, which makes this a test for a prefix. The length test
                    // before it keeps the piece within the name. For the query "get" the name
                    // "GetValue" becomes a NamePrefix and "Get" an ExactName.
                    if (span.length >= needle.size() &&
                        finder.find(t.substr(span.offset, needle.size()), 0) == 0) {
                        hit.rank = span.length == needle.size() ? SearchRank::ExactName
                                                                : SearchRank::NamePrefix;
                        hit.offset = span.offset;
                    }
                }
                // An exact name or a prefix is left alone, while a plain substring gives way to an
                // abbreviation. With no parts FindAbbreviation returns false at once.
                if (hit.rank > SearchRank::Abbreviation && FindAbbreviation(t, parts, span)) {
                    hit = SearchHit{r, SearchRank::Abbreviation, SearchField::Name, span.offset,
                                    span.length};
                } else if (at == kNotFound) {
                    continue;
                }
            } else if (at == kNotFound) {
                continue;
            } else {
                hit.offset = at;
            }
            out.push_back(hit);
            // The fields after the first one with a hit are not read, so a record adds one hit at
            // most.
            return;
        }
    };

    // The records go in blocks to the worker threads; each block keeps its hits apart, and the
    // blocks are joined in record order, so the hits are those of a scan in one pass.
    const std::size_t blockCount = (n + kPacketBlock - 1) / kPacketBlock;
    const std::size_t workers = ScanThreads(blockCount);
    std::vector<SearchHit> hits;
    if (workers <= 1) {
        for (std::size_t r = 0; r < n; ++r)
            scanRecord(r, hits);
    } else {
        // Sized beforehand and not changed in length later, so that the threads can write to
        // different elements without a lock.
        std::vector<std::vector<SearchHit>> blockHits(blockCount);
        std::atomic<std::size_t> nextBlock{0};
        std::atomic<bool> failed{false};
        std::vector<std::exception_ptr> errors(workers);
        auto work = [&](std::size_t w) {
            try {
                for (;;) {
                    // Hands each block number out once. Relaxed order is enough for that; the hits
                    // themselves become visible to this thread through join().
                    const std::size_t b = nextBlock.fetch_add(1, std::memory_order_relaxed);
                    if (b >= blockCount || failed.load(std::memory_order_relaxed))
                        return;
                    const std::size_t end = std::min(n, (b + 1) * kPacketBlock);
                    for (std::size_t r = b * kPacketBlock; r < end; ++r)
                        scanRecord(r, blockHits[b]);
                }
            } catch (...) {
                // An exception that left a thread's function would end the program. It is stored
                // under the worker's own number instead, and the flag makes the others stop before
                // their next block.
                errors[w] = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        // An exception from starting a thread must not get out here: it would destroy the threads
        // already running without a join, which ends the program.
        try {
            for (std::size_t w = 1; w < workers; ++w)
                threads.emplace_back(work, w);
        } catch (...) {
            // No more threads: those started and this one share the blocks.
        }
        // The calling thread works as number 0, which is why the loop above starts at 1.
        work(0);
        for (std::thread& t : threads)
            t.join();
        // Read after all the joins, when no thread writes any more. The error of the lowest worker
        // number is raised, and the hits are then dropped.
        for (const std::exception_ptr& e : errors) {
            if (e)
                std::rethrow_exception(e);
        }
        std::size_t total = 0;
        for (const auto& b : blockHits)
            total += b.size();
        hits.reserve(total);
        for (const auto& b : blockHits)
            hits.insert(hits.end(), b.begin(), b.end());
    }

    // Best first: by rank, then by routine name (folded) and CODE, as the index orders them.
    struct Key {
        std::string name;
        double code;
    };
    // The folded names are made once per hit, since the sort would otherwise fold and allocate
    // again at each comparison.
    std::vector<Key> keys(hits.size());
    for (std::size_t h = 0; h < hits.size(); ++h) {
        const std::string_view name = text(hits[h].function, SearchField::Name);
        const TextSpan span = RoutineNameSpan(name);
        keys[h] = Key{SearchFolded(name.substr(span.offset, span.length)),
                      number(hits[h].function, codeField)};
    }
    // Positions are sorted and not the hits, so that hits[h] and keys[h] go on belonging together.
    // An order of 2, 0, 1 then copies hits[2], hits[0] and hits[1].
    std::vector<std::size_t> order(hits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (hits[a].rank != hits[b].rank)
            return hits[a].rank < hits[b].rank;
        if (keys[a].name != keys[b].name)
            return keys[a].name < keys[b].name;
        if (keys[a].code != keys[b].code)
            return keys[a].code < keys[b].code;
        return hits[a].function < hits[b].function;
    });
    std::vector<SearchHit> sorted;
    sorted.reserve(hits.size());
    for (std::size_t i : order)
        sorted.push_back(hits[i]);
    return sorted;
}

}  // namespace kodrun
