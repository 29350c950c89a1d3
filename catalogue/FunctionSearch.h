#pragma once
// Instant search over the functions: FUNCNAME, FUNCINFO, FUNCTEXT and FUNCAUTHOR, letter case
// ignored by the CP1251 upper-case table of util/StringUtils.h and "ё"/"Ё" read as "е"/"Е".
// A query also finds the abbreviations of long identifiers in FUNCNAME: each capitalised part
// of the query ("Общ", "Назн") is a prefix of successive capitalised parts of one identifier
// ("Общего", "Назначения").
//
// The index is a folded copy of the four fields, made once per functions packet and never
// changed after, so any thread may search it while the window goes on. No widgets, no Qt.
// Texts are CP1251 bytes; offsets count bytes, which are characters in CP1251.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kodrun {

class Packet;

// The searched fields, in the order of their column in the index.
enum class SearchField : std::uint8_t { Name = 0, Info = 1, Text = 2, Author = 3 };
inline constexpr std::size_t kSearchFieldCount = 4;
// "FUNCNAME", "FUNCINFO", "FUNCTEXT", "FUNCAUTHOR".
const char* SearchFieldName(SearchField field);

// Which fields a search looks at (bits of 1 << SearchField).
using SearchScope = std::uint8_t;
inline constexpr SearchScope kScopeName = 1u << 0;
inline constexpr SearchScope kScopeInfo = 1u << 1;
inline constexpr SearchScope kScopeText = 1u << 2;
inline constexpr SearchScope kScopeAuthor = 1u << 3;
inline constexpr SearchScope kScopeAll = kScopeName | kScopeInfo | kScopeText | kScopeAuthor;
// "name", "info", "text", "author", "all"; false for any other word.
bool ParseSearchScope(std::string_view word, SearchScope& scope);

// How well a function matched, best first. A function is listed once, with its best match.
enum class SearchRank : std::uint8_t {
    ExactName = 0,      // the routine name is the query
    NamePrefix = 1,     // the routine name starts with the query
    Abbreviation = 2,   // an identifier of FUNCNAME is abbreviated by the query
    NameSubstring = 3,  // FUNCNAME holds the query elsewhere
    Description = 4,    // FUNCINFO holds it
    Text = 5,           // FUNCTEXT holds it
    Author = 6,         // FUNCAUTHOR holds it
};

// The CP1251 byte as the search compares it: upper-cased, "Ё" as "Е".
char SearchFold(char c);
std::string SearchFolded(std::string_view text);

// The bare routine name of a FUNCNAME declaration line: the word after the first keyword
// "Функция", "Процедура", "Function" or "Procedure" (any letter case, a whole word followed
// by a blank) up to "(", trimmed of blanks and tabs; without a keyword, FUNCNAME up to "(",
// trimmed. Returned as an offset and a length into `funcName`.
struct TextSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};
TextSpan RoutineNameSpan(std::string_view funcName);

// The capitalised parts of an abbreviation query ("ЗначРекО": "Знач", "Рек", "О"), folded.
// A query of fewer than two parts is no abbreviation (an empty list).
std::vector<std::string> AbbreviationParts(std::string_view query);
// Where `parts` abbreviate an identifier of `text` (an identifier is a run of letters, digits
// and "_"; a part of it starts at its first character, at a capital letter, or after "_"):
// the span from the first abbreviated part to the end of the last one's prefix. False when
// no identifier matches.
bool FindAbbreviation(std::string_view text, const std::vector<std::string>& parts,
                      TextSpan& found);

// The line of `text` that holds `offset` (without its line break), and the offset within it.
TextSpan LineAround(std::string_view text, std::size_t offset);

class FunctionSearchIndex {
  public:
    // One function of the index, in packet record order.
    struct Function {
        double code = 0;
        double codeObj = 0;
        double codeTop = 0;
        std::uint32_t record = 0;  // the packet record
    };

    // Indexes the functions of a packet (fields found by name; a missing one counts as empty
    // in every record). The packet may go away afterwards.
    static std::shared_ptr<const FunctionSearchIndex> build(const Packet& functions);

    // Builds an index in steps, so that a window can go on between them. The packet must stay
    // as it is until finish() (a window drops the builder when the set closes).
    class Builder {
      public:
        explicit Builder(const Packet& functions);
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        // Indexes the next records, about `budgetBytes` of their text; true when all are in.
        bool step(std::size_t budgetBytes);
        // Indexes what is left and hands over the index; the builder is spent. Once step()
        // has returned true, finish() no longer reads the packet, so another thread may run it.
        std::shared_ptr<const FunctionSearchIndex> finish();

      private:
        std::string_view text(std::size_t record, int field) const;
        double number(std::size_t record, int field) const;
        const Packet& packet_;
        std::unique_ptr<FunctionSearchIndex> index_;
        int code_ = -1, codeObj_ = -1, codeTop_ = -1;
        int fields_[kSearchFieldCount] = {-1, -1, -1, -1};
        std::size_t next_ = 0;
        bool complete_ = false;
    };

    std::size_t size() const { return functions_.size(); }
    const Function& function(std::size_t i) const { return functions_[i]; }
    // The folded text of one field of function i.
    std::string_view folded(std::size_t i, SearchField field) const;
    // FUNCNAME as stored (the abbreviations need its capitals).
    std::string_view name(std::size_t i) const;
    // Bytes the index holds (its folded columns, names and tables).
    std::size_t memoryBytes() const;

  private:
    FunctionSearchIndex() = default;
    friend class FunctionSearch;
    struct Column {
        std::string folded;                 // every function's text, each followed by '\0'
        std::vector<std::uint64_t> starts;  // size() + 1 entries
        std::array<std::uint64_t, 256> byteCounts{};  // how often each byte occurs
    };
    std::vector<Function> functions_;
    Column columns_[kSearchFieldCount];
    Column names_;                            // FUNCNAME as stored
    std::vector<TextSpan> routineNames_;      // within FUNCNAME
    std::vector<std::uint32_t> orderInList_;  // rank among functions by routine name, CODE
};

struct SearchQuery {
    std::string text;  // CP1251; blanks count
    SearchScope scope = kScopeAll;
    bool topicOnly = false;  // only the functions whose CODETOP is `topicCode`
    double topicCode = 0;
};

struct SearchHit {
    std::size_t function = 0;  // index in the FunctionSearchIndex
    SearchRank rank = SearchRank::Text;
    SearchField field = SearchField::Text;
    std::size_t offset = 0;  // of the match in the field's text
    std::size_t length = 0;  // of the match
};

class FunctionSearch {
  public:
    // Hits of the query, best first: by rank, then by routine name (folded) and CODE. An
    // empty query finds nothing. When `cancel` becomes true the search stops soon and returns
    // false with `hits` cleared; a stale search is dropped that way.
    static bool run(const FunctionSearchIndex& index, const SearchQuery& query,
                    std::vector<SearchHit>& hits, const std::atomic<bool>* cancel = nullptr);
    static std::vector<SearchHit> run(const FunctionSearchIndex& index, const SearchQuery& query);
    // The same search, the same hits in the same order, straight over a functions packet
    // without an index: for a one-shot program (cds search), where making the index would cost
    // more than the search. SearchHit::function is then the packet record. The records are
    // scanned in blocks on up to 8 threads (only reads of the packet, which must not change
    // meanwhile); an error raised on any of them is raised here once all have stopped.
    static std::vector<SearchHit> runOnPacket(const Packet& functions, const SearchQuery& query);
};

}  // namespace kodrun
