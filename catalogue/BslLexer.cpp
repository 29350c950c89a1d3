/*
 * Splits one line of 1C code in CP1251 into tokens and reads region markers from preprocessor
 * text. Two lookup tables, built at first use and not changed afterwards, serve both jobs: one
 * classifies and upper-cases bytes, the other finds keywords in Russian or English. LexBslLine
 * keeps nothing between calls, so a caller goes through the lines in order and hands each call the
 * state returned for the line before; that is how a string spanning several lines is followed.
 * ReadBslPreprocessor needs no such state.
 */
#include "catalogue/BslLexer.h"

#include <array>
#include <cstring>
#include <string>

#include "util/Cp1251.h"
#include "util/StringUtils.h"

namespace kodrun {

namespace {

// Byte classes of CP1251.
enum : std::uint8_t { kBlank = 1, kLetter = 2, kDigit = 4 };

// Gives each byte a class and its upper-case form, so the lexer needs no locale calls. A byte left
// at class 0 is neither blank, letter nor digit, and in code it ends up as an operator unless a
// branch of LexBslLine claims it. That includes '\r' and '\n', so lines should come without their
// endings.
struct ByteTable {
    std::array<std::uint8_t, 256> cls{};
    std::array<char, 256> upper{};
    ByteTable() {
        for (int b = 0; b < 256; ++b) {
            char c = static_cast<char>(b);
            UpperCharCp1251(c);
            upper[static_cast<std::size_t>(b)] = c;
        }
        cls[' '] = cls['\t'] = cls['\v'] = cls['\f'] = cls[0xA0] = kBlank;  // 0xA0: no-break space
        for (int b = '0'; b <= '9'; ++b) {
            cls[static_cast<std::size_t>(b)] = kDigit;
        }
        // Lower-case Latin letters lie 32 above the capitals: 'A' is 65 and 'a' is 97, so one pass
        // marks both.
        for (int b = 'A'; b <= 'Z'; ++b) {
            cls[static_cast<std::size_t>(b)] = cls[static_cast<std::size_t>(b + 32)] = kLetter;
        }
        cls['_'] = kLetter;
        for (int b = 0xC0; b <= 0xFF; ++b) {
            cls[static_cast<std::size_t>(b)] = kLetter;  // А..я
        }
        // The other letters of the code page: Ђ Ѓ ѓ Љ Њ Ќ Ћ Џ ђ љ њ ќ ћ џ Ў ў Ј Ґ Ё Є Ї І і ґ µ ё є
        // ј Ѕ ѕ ї.
        for (int b : {0x80, 0x81, 0x83, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C,
                      0x9D, 0x9E, 0x9F, 0xA1, 0xA2, 0xA3, 0xA5, 0xA8, 0xAA, 0xAF, 0xB2,
                      0xB3, 0xB4, 0xB5, 0xB8, 0xBA, 0xBC, 0xBD, 0xBE, 0xBF}) {
            cls[static_cast<std::size_t>(b)] = kLetter;
        }
    }
};

// A function-local static is built on the first call, and the language guarantees that this
// happens once even when several threads arrive together.
const ByteTable& Bytes() {
    static const ByteTable table;
    return table;
}

// The keywords, upper-cased CP1251, in an open-addressed table keyed by an FNV-1a hash.
class KeywordTable {
  public:
    // The spellings are UTF-8 in the source but are stored as upper-cased CP1251, because find()
    // compares raw bytes with text that UpperKeyword has already upper-cased. Both sides must use
    // the same case mapping, or a keyword would be missed.
    KeywordTable() {
        struct Spelling {
            const char* utf8;
            BslKeyword keyword;
        };
        static constexpr Spelling kSpellings[] = {
            {"Процедура", BslKeyword::Procedure},
            {"Procedure", BslKeyword::Procedure},
            {"Функция", BslKeyword::Function},
            {"Function", BslKeyword::Function},
            {"КонецПроцедуры", BslKeyword::EndProcedure},
            {"EndProcedure", BslKeyword::EndProcedure},
            {"КонецФункции", BslKeyword::EndFunction},
            {"EndFunction", BslKeyword::EndFunction},
            {"Асинх", BslKeyword::Async},
            {"Async", BslKeyword::Async},
            {"Ждать", BslKeyword::Await},
            {"Await", BslKeyword::Await},
            {"Экспорт", BslKeyword::Export},
            {"Export", BslKeyword::Export},
            {"Знач", BslKeyword::Val},
            {"Val", BslKeyword::Val},
            {"Перем", BslKeyword::Var},
            {"Var", BslKeyword::Var},
            {"Если", BslKeyword::If},
            {"If", BslKeyword::If},
            {"Тогда", BslKeyword::Then},
            {"Then", BslKeyword::Then},
            {"ИначеЕсли", BslKeyword::ElsIf},
            {"ElsIf", BslKeyword::ElsIf},
            {"Иначе", BslKeyword::Else},
            {"Else", BslKeyword::Else},
            {"КонецЕсли", BslKeyword::EndIf},
            {"EndIf", BslKeyword::EndIf},
            {"Для", BslKeyword::For},
            {"For", BslKeyword::For},
            {"Каждого", BslKeyword::Each},
            {"Each", BslKeyword::Each},
            {"Из", BslKeyword::In},
            {"In", BslKeyword::In},
            {"По", BslKeyword::To},
            {"To", BslKeyword::To},
            {"Пока", BslKeyword::While},
            {"While", BslKeyword::While},
            {"Цикл", BslKeyword::Do},
            {"Do", BslKeyword::Do},
            {"КонецЦикла", BslKeyword::EndDo},
            {"EndDo", BslKeyword::EndDo},
            {"Прервать", BslKeyword::Break},
            {"Break", BslKeyword::Break},
            {"Продолжить", BslKeyword::Continue},
            {"Continue", BslKeyword::Continue},
            {"Возврат", BslKeyword::Return},
            {"Return", BslKeyword::Return},
            {"Попытка", BslKeyword::Try},
            {"Try", BslKeyword::Try},
            {"Исключение", BslKeyword::Except},
            {"Except", BslKeyword::Except},
            {"ВызватьИсключение", BslKeyword::Raise},
            {"Raise", BslKeyword::Raise},
            {"КонецПопытки", BslKeyword::EndTry},
            {"EndTry", BslKeyword::EndTry},
            {"Новый", BslKeyword::New},
            {"New", BslKeyword::New},
            {"Выполнить", BslKeyword::Execute},
            {"Execute", BslKeyword::Execute},
            {"Перейти", BslKeyword::Goto},
            {"Goto", BslKeyword::Goto},
            {"И", BslKeyword::And},
            {"And", BslKeyword::And},
            {"Или", BslKeyword::Or},
            {"Or", BslKeyword::Or},
            {"Не", BslKeyword::Not},
            {"Not", BslKeyword::Not},
            {"Истина", BslKeyword::True},
            {"True", BslKeyword::True},
            {"Ложь", BslKeyword::False},
            {"False", BslKeyword::False},
            {"Неопределено", BslKeyword::Undefined},
            {"Undefined", BslKeyword::Undefined},
            {"NULL", BslKeyword::Null},
            {"ДобавитьОбработчик", BslKeyword::AddHandler},
            {"AddHandler", BslKeyword::AddHandler},
            {"УдалитьОбработчик", BslKeyword::RemoveHandler},
            {"RemoveHandler", BslKeyword::RemoveHandler},
        };
        for (const Spelling& s : kSpellings) {
            std::string word;
            Cp1251FromUtf8(s.utf8, word);
            UpperInPlace(word);
            insert(word, s.keyword);
        }
    }

    // `upper` is upper-cased already.
    BslKeyword find(std::string_view upper) const {
        if (upper.size() > kMaxLength) {
            return BslKeyword::None;
        }
        // Probing starts at the hashed slot and wraps round at the end. It stops at an empty slot,
        // so the table must never be full; 79 spellings in 256 slots leave plenty of gaps.
        for (std::size_t i = Hash(upper) & kMask;; i = (i + 1) & kMask) {
            const Slot& slot = slots_[i];
            if (slot.keyword == BslKeyword::None) {
                return BslKeyword::None;
            }
            if (slot.length == upper.size() &&
                std::memcmp(slot.text, upper.data(), slot.length) == 0) {
                return slot.keyword;
            }
        }
    }

    // Must be no less than the longest spelling in CP1251 bytes, since insert() copies without
    // checking. The longest now is "ДобавитьОбработчик" with 18.
    static constexpr std::size_t kMaxLength = 24;

  private:
    // Has to stay a power of two: kMask then keeps the low bits of the hash, and (i + 1) & kMask
    // turns 255 into 0.
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kMask = kSlots - 1;
    // A slot whose keyword is None counts as empty, so None can't be stored as a value. The text
    // has no terminating zero; length says how much of it is valid.
    struct Slot {
        char text[kMaxLength];
        std::size_t length = 0;
        BslKeyword keyword = BslKeyword::None;
    };

    static std::size_t Hash(std::string_view s) {
        std::uint32_t h = 2166136261u;
        for (char c : s) {
            // The cast keeps Cyrillic bytes, which are above 127, from being sign-extended where
            // char is signed. The multiplication wraps at 32 bits by design of the hash.
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        return h;
    }
    void insert(const std::string& word, BslKeyword keyword) {
        std::size_t i = Hash(word) & kMask;
        // Moves past taken slots without comparing words, so if a spelling were listed twice,
        // find() would return the first one.
        while (slots_[i].keyword != BslKeyword::None) {
            i = (i + 1) & kMask;
        }
        std::memcpy(slots_[i].text, word.data(), word.size());
        slots_[i].length = word.size();
        slots_[i].keyword = keyword;
    }

    std::array<Slot, kSlots> slots_{};
};

const KeywordTable& Keywords() {
    static const KeywordTable table;
    return table;
}

BslKeyword UpperKeyword(std::string_view word) {
    // Protects the fixed buffer below; a word this long can't be a keyword anyway. Upper-casing on
    // the stack avoids an allocation for each word lexed.
    if (word.size() > KeywordTable::kMaxLength) {
        return BslKeyword::None;
    }
    const ByteTable& t = Bytes();
    char upper[KeywordTable::kMaxLength];
    for (std::size_t i = 0; i < word.size(); ++i) {
        upper[i] = t.upper[static_cast<unsigned char>(word[i])];
    }
    return Keywords().find(std::string_view(upper, word.size()));
}

// Scans a string body from `p` (just after the opening quote or "|") to its closing quote.
// Returns the end of the piece; `closed` tells whether a closing quote was found.
std::size_t ScanString(std::string_view line, std::size_t p, bool& closed) {
    const std::size_t n = line.size();
    for (;;) {
        // In the line "a""b" + c, scanned from 1, the quote at 2 is followed by another, so the
        // search resumes at 4; the quote at 5 stands alone and the result is 6, just past it. A
        // quote that is the last byte of the line closes the string.
        const std::size_t q = line.find('"', p);
        if (q == std::string_view::npos) {
            closed = false;
            return n;
        }
        if (q + 1 < n && line[q + 1] == '"') {
            p = q + 2;  // a doubled quote stands for one
            continue;
        }
        closed = true;
        return q + 1;
    }
}

bool StartsWithWord(std::string_view upperText, std::string_view upperWord) {
    if (upperText.size() < upperWord.size() ||
        upperText.compare(0, upperWord.size(), upperWord) != 0) {
        return false;
    }
    // The word must end here, so "REGIONAL" does not count as "REGION".
    return upperText.size() == upperWord.size() ||
           !IsBslWordByte(static_cast<unsigned char>(upperText[upperWord.size()]));
}

}  // namespace

bool IsBslWordByte(unsigned char c) {
    return (Bytes().cls[c] & (kLetter | kDigit)) != 0;
}

// Judges the word alone, in any letter case. For the name after the dot in Запрос.Выполнить it
// returns Execute, where LexBslLine yields an Identifier.
BslKeyword BslKeywordOf(std::string_view word) {
    return UpperKeyword(word);
}

// Earlier contents of `out` are dropped. Tokens come in line order without overlapping, their
// positions and lengths are in bytes, and blanks between them get no token. The result is the
// state to pass in with the next line.
BslLineState LexBslLine(std::string_view line, BslLineState state, std::vector<BslToken>& out) {
    out.clear();
    const ByteTable& t = Bytes();
    const std::size_t n = line.size();
    auto cls = [&](std::size_t i) { return t.cls[static_cast<unsigned char>(line[i])]; };
    auto push = [&](BslTokenKind kind, std::size_t begin, std::size_t end,
                    BslKeyword keyword = BslKeyword::None) {
        out.push_back(BslToken{kind, keyword, static_cast<std::uint32_t>(begin),
                               static_cast<std::uint32_t>(end - begin)});
    };
    auto isComment = [&](std::size_t i) {
        return i + 1 < n && line[i] == '/' && line[i + 1] == '/';
    };

    // The line from `p` ("#") is a preprocessor line; a comment may end it.
    auto preprocessorLine = [&](std::size_t p) {
        std::size_t end = line.find("//", p);
        end = end == std::string_view::npos ? n : end;
        // Blanks before the comment or the line end stay out of the token. For "#Region A  // b"
        // the preprocessor token covers bytes 0 to 8 and the comment starts at 11.
        std::size_t last = end;
        while (last > p && cls(last - 1) == kBlank) {
            --last;
        }
        push(BslTokenKind::Preprocessor, p, last);
        if (end < n) {
            push(BslTokenKind::Comment, end, n);
        }
    };

    std::size_t p = 0;
    while (p < n && cls(p) == kBlank) {
        ++p;
    }
    if (state == BslLineState::InString) {
        if (p == n) {
            return BslLineState::InString;  // a blank line inside a string
        }
        // A comment line between the lines of a string leaves the string open.
        if (isComment(p)) {
            push(BslTokenKind::Comment, p, n);
            return BslLineState::InString;
        }
        if (line[p] == '#') {
            // A preprocessor line between the lines of a string (#Если around query lines).
            preprocessorLine(p);
            return BslLineState::InString;
        }
        // The token starts at the "|", after the indentation. If a closing quote follows, as in
        // |ГДЕ Т.Дата > &Дата"); the rest of the line, here ")" and ";", goes through the code
        // loop below.
        if (line[p] == '|') {
            bool closed = false;
            const std::size_t end = ScanString(line, p + 1, closed);
            push(BslTokenKind::String, p, end);
            if (!closed) {
                return BslLineState::InString;
            }
            p = end;
        }
        // Anything else ends the open string; the line is read as code.
    }
    // The state still reads InString if this line began inside a string, so a "#" right after the
    // closing quote is not mistaken for the start of a preprocessor line.
    if (state == BslLineState::Code && p < n && line[p] == '#') {
        preprocessorLine(p);
        return BslLineState::Code;
    }

    // Set by a "." operator so that a member name spelled like a keyword, such as Выполнить in
    // Запрос.Выполнить(), becomes an Identifier. Blanks don't clear it, so a space after the dot
    // makes no difference.
    bool afterDot = false;
    while (p < n) {
        const std::uint8_t c = cls(p);
        if (c == kBlank) {
            ++p;
            continue;
        }
        const char ch = line[p];
        const std::size_t begin = p;
        if (c == kLetter) {
            while (p < n && (cls(p) & (kLetter | kDigit)) != 0) {
                ++p;
            }
            const BslKeyword keyword =
                afterDot ? BslKeyword::None : UpperKeyword(line.substr(begin, p - begin));
            if (keyword != BslKeyword::None) {
                push(BslTokenKind::Keyword, begin, p, keyword);
            } else {
                push(BslTokenKind::Identifier, begin, p);
            }
            afterDot = false;
            continue;
        }
        afterDot = false;
        if (c == kDigit) {
            while (p < n && cls(p) == kDigit) {
                ++p;
            }
            // The dot joins the number only if a digit follows: "1.2" is one token, "1." is a
            // Number and an Operator, and "1.2.3" gives "1.2", "." and "3".
            if (p + 1 < n && line[p] == '.' && cls(p + 1) == kDigit) {
                p += 2;
                while (p < n && cls(p) == kDigit) {
                    ++p;
                }
            }
            push(BslTokenKind::Number, begin, p);
        } else if (ch == '/' && isComment(p)) {
            push(BslTokenKind::Comment, p, n);
            return BslLineState::Code;
        } else if (ch == '"') {
            bool closed = false;
            p = ScanString(line, p + 1, closed);
            push(BslTokenKind::String, begin, p);
            // An unclosed string carries over to the next line, which continues it with "|".
            if (!closed) {
                return BslLineState::InString;
            }
        } else if (ch == '\'') {
            const std::size_t q = line.find('\'', p + 1);
            // Without a closing apostrophe the date runs to the end of the line. Unlike a string,
            // it does not carry over.
            p = q == std::string_view::npos ? n : q + 1;
            push(BslTokenKind::Date, begin, p);
        } else if ((ch == '&' || ch == '~') && p + 1 < n && cls(p + 1) == kLetter) {
            // Skips the sign and the letter already checked. A "&" or "~" with no letter right
            // after it falls through to the operator branch.
            p += 2;
            while (p < n && (cls(p) & (kLetter | kDigit)) != 0) {
                ++p;
            }
            push(ch == '&' ? BslTokenKind::Directive : BslTokenKind::Label, begin, p);
        } else {
            // Operators are one byte each, so "<=" gives two tokens, "<" and "=".
            ++p;
            push(BslTokenKind::Operator, begin, p);
            afterDot = ch == '.';
        }
    }
    // Also reached when the line started inside a string that was closed or broken off here, so
    // the next line is read as code.
    return BslLineState::Code;
}

BslPreprocessorLine ReadBslPreprocessor(std::string_view text) {
    // The order matters: the first two words open a region and the last two end one, which the
    // index test in the loop relies on. They must be in upper case, as they are compared with
    // upper-cased text.
    static const std::array<std::string, 4> kWords = [] {
        std::array<std::string, 4> words;
        const char* utf8[] = {"ОБЛАСТЬ", "REGION", "КОНЕЦОБЛАСТИ", "ENDREGION"};
        for (std::size_t i = 0; i < words.size(); ++i) {
            Cp1251FromUtf8(utf8[i], words[i]);
        }
        return words;
    }();
    BslPreprocessorLine out;
    std::size_t p = text.find('#');
    // Without a "#", or with any other directive after it, the result is returned as
    // default-constructed.
    if (p == std::string_view::npos) {
        return out;
    }
    ++p;
    const ByteTable& t = Bytes();
    while (p < text.size() && t.cls[static_cast<unsigned char>(text[p])] == kBlank) {
        ++p;
    }
    // A prefix of 32 bytes is enough: the longest word has 12, and StartsWithWord needs one more
    // byte to see where it ends.
    std::string upper(text.substr(p, std::min<std::size_t>(text.size() - p, 32)));
    for (char& ch : upper) {
        ch = t.upper[static_cast<unsigned char>(ch)];
    }
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (!StartsWithWord(upper, kWords[i])) {
            continue;
        }
        if (i >= 2) {
            out.kind = BslPreprocessorKind::EndRegion;
            return out;
        }
        // Upper-casing maps byte to byte, so the length of the matched word is valid as an offset
        // in the original text too.
        std::size_t b = p + kWords[i].size();
        while (b < text.size() && t.cls[static_cast<unsigned char>(text[b])] == kBlank) {
            ++b;
        }
        std::size_t e = b;
        while (e < text.size() && IsBslWordByte(static_cast<unsigned char>(text[e]))) {
            ++e;
        }
        out.kind = BslPreprocessorKind::Region;
        // Taken from `text` rather than from the upper-cased copy, so the name keeps its letter
        // case and isn't cut at 32 bytes. It ends at the first byte that can't be in a word:
        // "#Область Печать // x" gives "Печать", and a bare "#Область" gives an empty name.
        out.regionName = text.substr(b, e - b);
        return out;
    }
    return out;
}

}  // namespace kodrun
