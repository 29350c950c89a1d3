/*
 * Cuts a module into its procedures and functions in one forward pass over its tokens. LexedModule
 * first splits the text into lines, lexes them in order and gives each line a class; Splitter then
 * feeds every token to step, a state machine that goes from the name through the parameters to the
 * body. On a declaration, begin looks upward for its directives and comments; finish copies the
 * lines out and raises floor_, so an open routine has to be finished before the next one begins.
 * Line numbers are 0-based inside and become 1-based in the result.
 */
#include "catalogue/BslModule.h"

#include <cstdint>

#include "catalogue/BslLexer.h"

namespace kodrun {

namespace {

enum class LineClass : std::uint8_t { Blank, Comment, Directive, Preprocessor, Code };

// The module lexed once: its lines, and the tokens of every line in one array.
struct LexedModule {
    // Views into the caller's text, not copies, so that text must outlive this object.
    std::vector<std::string_view> lines;
    std::vector<BslToken> tokens;
    std::vector<std::uint32_t> firstToken;  // per line, and one more at the end
    std::vector<LineClass> classes;

    explicit LexedModule(std::string_view text) {
        std::size_t p = 0;
        while (p <= text.size()) {
            std::size_t e = p;
            while (e < text.size() && text[e] != '\r' && text[e] != '\n') {
                ++e;
            }
            lines.push_back(text.substr(p, e - p));
            if (e == text.size()) {
                break;
            }
            // CR LF is one break of two bytes; taken as two breaks it would put a blank line after
            // every line and shift all later line numbers.
            p = e + (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? 2 : 1);
            if (p == text.size()) {
                break;  // a break at the very end opens no line
            }
        }
        std::vector<BslToken> lineTokens;
        BslLineState state = BslLineState::Code;
        for (std::string_view line : lines) {
            state = LexBslLine(line, state, lineTokens);
            // Lines with 3, 0 and 2 tokens give 0, 3, 3 and 5: line l owns the indexes from
            // firstToken[l] up to, not including, firstToken[l + 1], and a blank line owns none.
            firstToken.push_back(static_cast<std::uint32_t>(tokens.size()));
            tokens.insert(tokens.end(), lineTokens.begin(), lineTokens.end());
            classes.push_back(Classify(lineTokens));
        }
        firstToken.push_back(static_cast<std::uint32_t>(tokens.size()));
    }

    // The first token decides, so code with a comment after it is Code, and so is a line that
    // continues a string.
    static LineClass Classify(const std::vector<BslToken>& t) {
        if (t.empty()) {
            return LineClass::Blank;
        }
        if (t.front().kind == BslTokenKind::Comment) {
            return LineClass::Comment;
        }
        if (t.front().kind == BslTokenKind::Preprocessor) {
            return LineClass::Preprocessor;
        }
        if (t.front().kind != BslTokenKind::Directive) {
            return LineClass::Code;
        }
        for (const BslToken& token : t) {
            if (token.kind == BslTokenKind::Keyword) {
                return LineClass::Code;  // "&НаКлиенте Процедура А()" on one line
            }
        }
        return LineClass::Directive;
    }

    std::string_view tokenText(std::size_t line, const BslToken& t) const {
        return lines[line].substr(t.begin, t.length);
    }
};

bool IsDeclarationKeyword(const BslToken& t) {
    return t.kind == BslTokenKind::Keyword &&
           (t.keyword == BslKeyword::Procedure || t.keyword == BslKeyword::Function);
}

bool IsEndKeyword(const BslToken& t) {
    return t.kind == BslTokenKind::Keyword &&
           (t.keyword == BslKeyword::EndProcedure || t.keyword == BslKeyword::EndFunction);
}

class Splitter {
  public:
    explicit Splitter(std::string_view text) : m_(text) {}

    std::vector<BslRoutine> run() {
        const std::size_t lineCount = m_.lines.size();
        for (std::size_t line = 0; line < lineCount; ++line) {
            for (std::uint32_t i = m_.firstToken[line]; i < m_.firstToken[line + 1]; ++i) {
                step(line, i);
            }
        }
        if (mode_ != Mode::Outside) {
            closeIncomplete(lineCount);
        }
        return std::move(out_);
    }

  private:
    enum class Mode { Outside, Name, Parameters, AfterParameters, Body };

    // The token after index i that is not a comment, anywhere below; nullptr at the end.
    const BslToken* nextSignificant(std::uint32_t i) const {
        for (++i; i < m_.tokens.size(); ++i) {
            if (m_.tokens[i].kind != BslTokenKind::Comment) {
                return &m_.tokens[i];
            }
        }
        return nullptr;
    }

    void step(std::size_t line, std::uint32_t i) {
        const BslToken& t = m_.tokens[i];
        if (t.kind == BslTokenKind::Comment) {
            return;
        }
        // Regions are tracked in every mode, so one opened or closed inside a routine still counts
        // for the routines after it. A closing line with no open region is ignored.
        if (t.kind == BslTokenKind::Preprocessor) {
            const BslPreprocessorLine pre = ReadBslPreprocessor(m_.tokenText(line, t));
            if (pre.kind == BslPreprocessorKind::Region) {
                regions_.emplace_back(pre.regionName);
            } else if (pre.kind == BslPreprocessorKind::EndRegion && !regions_.empty()) {
                regions_.pop_back();
            }
            return;
        }
        // "Асинх" starts a routine only when "Процедура" or "Функция" is the next token that is
        // not a comment, even some lines below. The flag then lets that second keyword pass as
        // part of the same header instead of opening another routine.
        const bool asyncDeclaration = t.kind == BslTokenKind::Keyword &&
                                      t.keyword == BslKeyword::Async && nextSignificant(i) &&
                                      IsDeclarationKeyword(*nextSignificant(i));
        if (asyncDeclaration || (IsDeclarationKeyword(t) && !pendingAsync_)) {
            if (mode_ != Mode::Outside) {
                // The old routine stops above the comments and directives that belong to the new
                // declaration. This has to precede begin, which overwrites current_.
                closeIncomplete(LeadingBlockStart(line));
            }
            begin(line, t);
            pendingAsync_ = asyncDeclaration;
            return;
        }
        pendingAsync_ = false;
        if (mode_ == Mode::Outside) {
            return;
        }
        if (IsEndKeyword(t)) {
            finish(line, true);
            return;
        }
        switch (mode_) {
            case Mode::Name:
                if (t.kind == BslTokenKind::Identifier) {
                    current_.name = std::string(m_.tokenText(line, t));
                    mode_ = Mode::Parameters;
                }
                setHeaderEnd(line, t);
                break;
            case Mode::Parameters:
                setHeaderEnd(line, t);
                if (t.kind == BslTokenKind::Operator) {
                    const char c = m_.lines[line][t.begin];
                    // Only operator tokens count, so in А(Б = "(") the depth goes to 1 and back to
                    // 0; the bracket within the string is not seen.
                    depth_ += c == '(' ? 1 : c == ')' ? -1 : 0;
                    if (c == ')' && depth_ <= 0) {
                        mode_ = Mode::AfterParameters;
                    }
                }
                break;
            // Just one token is looked at here: "Экспорт" joins the header, while "Возврат" in
            // "Функция А() Возврат 1;" already belongs to the body and leaves the header end at
            // the bracket.
            case Mode::AfterParameters:
                if (t.kind == BslTokenKind::Keyword && t.keyword == BslKeyword::Export) {
                    setHeaderEnd(line, t);
                }
                mode_ = Mode::Body;
                break;
            default:
                break;
        }
    }

    // The first line of the directive and comment lines right above a declaration line.
    std::size_t LeadingBlockStart(std::size_t declarationLine) const {
        std::size_t first = declarationLine;
        // floor_ starts at 0, so testing it first also keeps first - 1 from wrapping around.
        while (first > floor_ && (m_.classes[first - 1] == LineClass::Comment ||
                                  m_.classes[first - 1] == LineClass::Directive)) {
            --first;
        }
        return first;
    }

    void begin(std::size_t line, const BslToken& t) {
        current_ = BslRoutine{};
        mode_ = Mode::Name;
        depth_ = 0;
        declLine_ = line;
        declBegin_ = t.begin;
        setHeaderEnd(line, t);
        const std::size_t block = LeadingBlockStart(line);
        std::size_t first = line;
        for (std::size_t l = block; l < line; ++l) {
            if (m_.classes[l] == LineClass::Directive) {
                first = l;
                break;
            }
        }
        std::size_t infoLines = 0;
        for (std::size_t l = block; l < line; ++l) {
            if (m_.classes[l] != LineClass::Comment) {
                continue;
            }
            std::string_view c = m_.tokenText(l, m_.tokens[m_.firstToken[l]]).substr(2);
            if (!c.empty() && c.front() == ' ') {
                c.remove_prefix(1);
            }
            while (!c.empty() && (c.back() == ' ' || c.back() == '\t')) {
                c.remove_suffix(1);
            }
            // Lines are counted instead of testing info for emptiness, so that a bare "//" on top
            // still yields its empty line.
            if (infoLines++ > 0) {
                current_.info += "\r\n";
            }
            current_.info += c;
        }
        firstLine_ = first;
        current_.region = regions_.empty() ? std::string() : regions_.back();
    }

    void setHeaderEnd(std::size_t line, const BslToken& t) {
        headerEndLine_ = line;
        headerEnd_ = t.begin + t.length;
    }

    // Each line gives the span from its first to its last kept token, so blanks inside it stay and
    // indentation goes. "Процедура А(Б, // первый" followed by "  В) Экспорт" becomes "Процедура
    // А(Б, В) Экспорт".
    std::string declarationText() const {
        std::string out;
        for (std::size_t l = declLine_; l <= headerEndLine_; ++l) {
            std::size_t b = std::string_view::npos;
            std::size_t e = 0;
            for (std::uint32_t i = m_.firstToken[l]; i < m_.firstToken[l + 1]; ++i) {
                const BslToken& t = m_.tokens[i];
                // Besides comments, this skips what stands before the declaration on its own line,
                // such as &НаКлиенте.
                if (t.kind == BslTokenKind::Comment || (l == declLine_ && t.begin < declBegin_)) {
                    continue;
                }
                if (l == headerEndLine_ && t.begin >= headerEnd_) {
                    break;
                }
                b = std::min<std::size_t>(b, t.begin);
                e = t.begin + t.length;
            }
            if (b == std::string_view::npos) {
                continue;
            }
            if (!out.empty()) {
                out += ' ';
            }
            out += m_.lines[l].substr(b, e - b);
        }
        return out;
    }

    void finish(std::size_t lastLine, bool complete) {
        current_.declaration = declarationText();
        current_.firstLine = firstLine_ + 1;
        current_.declarationLine = declLine_ + 1;
        current_.lastLine = lastLine + 1;
        current_.complete = complete;
        std::string& text = current_.text;
        for (std::size_t l = firstLine_; l <= lastLine; ++l) {
            if (l > firstLine_) {
                text += "\r\n";
            }
            text += m_.lines[l];
        }
        out_.push_back(std::move(current_));
        current_ = BslRoutine{};
        mode_ = Mode::Outside;
        floor_ = lastLine + 1;
    }

    // Ends the open routine at the last non-blank line before `limit`.
    void closeIncomplete(std::size_t limit) {
        std::size_t last = limit;
        while (last > declLine_ + 1 && m_.classes[last - 1] == LineClass::Blank) {
            --last;
        }
        // When the next declaration stands on the same line, last does not exceed declLine_, and
        // the routine keeps that one line.
        finish(last > declLine_ ? last - 1 : declLine_, false);
    }

    LexedModule m_;
    std::vector<BslRoutine> out_;
    std::vector<std::string> regions_;
    Mode mode_ = Mode::Outside;
    BslRoutine current_;
    bool pendingAsync_ = false;  // the last token began a declaration with "Асинх"
    int depth_ = 0;
    std::size_t floor_ = 0;  // no leading block reaches above this line
    std::size_t firstLine_ = 0, declLine_ = 0, headerEndLine_ = 0;
    std::size_t declBegin_ = 0, headerEnd_ = 0;
};

}  // namespace

std::vector<BslRoutine> SplitBslModule(std::string_view cp1251) {
    return Splitter(cp1251).run();
}

}  // namespace kodrun
