#pragma once
// A lexer of 1C:Enterprise modules (the built-in language) for the highlighter of the text
// pane and for the import of source modules. It works on CP1251 bytes, the catalogue's own
// text, so that a token's offset is also its position in the pane (every CP1251 character is
// one UTF-16 unit). One pass per line, no backtracking: linear in the length of the text.
//
// Lexical rules:
// - Letter case is ignored in keywords; a letter is an ASCII letter, a CP1251 letter (the
//   Cyrillic ones, "ё" and "Ё" included) or "_"; digits may follow the first letter.
// - Keywords in both spellings (Процедура/Procedure, КонецЕсли/EndIf, Асинх/Async, ...). A
//   word right after "." is a member name, never a keyword (Запрос.Выполнить()).
// - "//" to the end of the line is a comment.
// - A line whose first non-blank character is "#" is a preprocessor line (#Область, #Если,
//   #Вставка, ...); a comment may end it.
// - "&" followed by a word is a compilation directive or an annotation (&НаСервере,
//   &Перед); "~" followed by a word is a label.
// - "..." is a string; "" inside it is one quote. A string left open at the end of a line
//   goes on in the next line that starts (after blanks) with "|"; blank lines, comment lines
//   and preprocessor lines may stand between. Any other line ends the open string, so an unclosed
//   quote never swallows the rest of a module.
// - '...' is a date (to the closing quote or the end of the line); digits, optionally with
//   "." and more digits, are a number. Everything else is an operator, one character each.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kodrun {

enum class BslTokenKind : std::uint8_t {
    Identifier,
    Keyword,
    Directive,     // &НаКлиенте, &AtServer, &Вместо("Имя") (the "&" and the word)
    Preprocessor,  // the whole line up to a comment
    Comment,
    String,  // one piece per line of a string, quotes and "|" included
    Number,
    Date,
    Label,  // ~Метка
    Operator,
};

enum class BslKeyword : std::uint8_t {
    None,
    Procedure,
    Function,
    EndProcedure,
    EndFunction,
    Async,
    Await,
    Export,
    Val,
    Var,
    If,
    Then,
    ElsIf,
    Else,
    EndIf,
    For,
    Each,
    In,
    To,
    While,
    Do,
    EndDo,
    Break,
    Continue,
    Return,
    Try,
    Except,
    Raise,
    EndTry,
    New,
    Execute,
    Goto,
    And,
    Or,
    Not,
    True,
    False,
    Undefined,
    Null,
    AddHandler,
    RemoveHandler,
};

struct BslToken {
    BslTokenKind kind;
    BslKeyword keyword;    // None unless kind is Keyword
    std::uint32_t begin;   // offset in the line
    std::uint32_t length;  // bytes
};

// What a line leaves open for the next one.
enum class BslLineState : std::uint8_t { Code = 0, InString = 1 };

// Splits one line (without its line break) into tokens, replacing the contents of `out`.
// Blanks make no token. `state` is what the previous line left open (Code for the first
// line); the return value is what this line leaves open.
BslLineState LexBslLine(std::string_view line, BslLineState state, std::vector<BslToken>& out);

// The keyword a word spells (letter case ignored), or None.
BslKeyword BslKeywordOf(std::string_view word);

// True for a byte that may be part of a word (a letter, a digit or "_").
bool IsBslWordByte(unsigned char c);

// Preprocessor lines that open and close a region.
enum class BslPreprocessorKind : std::uint8_t { Region, EndRegion, Other };
struct BslPreprocessorLine {
    BslPreprocessorKind kind = BslPreprocessorKind::Other;
    std::string_view regionName;  // Region: the name after #Область / #Region
};
// Reads a Preprocessor token's text ("#Область Имя", "#КонецОбласти", "#Если ...").
BslPreprocessorLine ReadBslPreprocessor(std::string_view text);

}  // namespace kodrun
