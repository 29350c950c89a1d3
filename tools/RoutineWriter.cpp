/*
 * Composes random 1C-like routines from the word lists of a RoutineLanguage. header() draws the
 * name, parameters and declaration; description() and text() read that header, so it must be made
 * first, and text() also takes the description for its leading comment. The body comes from
 * Writer, which recurses for nested blocks and appends to one shared string whose size decides
 * when to stop. The draws come from the caller's generator, so adding or reordering one changes
 * what the same seed produces.
 */
#include "tools/RoutineWriter.h"

#include <algorithm>

namespace kodrun {

namespace {

constexpr char kCrLf[] = "\r\n";

// In CP1251 the capitals А to Я are 0xC0 to 0xDF, 32 below their small forms; Ё stands apart at
// 0xA8, with ё at 0xB8.
bool IsUpperLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF) || c == 0xA8;
}

char LowerLetter(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 32);
    if (c >= 0xC0 && c <= 0xDF)
        return static_cast<char>(c + 32);
    if (c == 0xA8)
        return static_cast<char>(0xB8);
    return static_cast<char>(c);
}

// "ОстатокТовараНаДату" -> "остаток товара на дату"
std::string SplitCamelLower(const std::string& camel) {
    std::string out;
    for (std::size_t i = 0; i < camel.size(); ++i) {
        const auto c = static_cast<unsigned char>(camel[i]);
        // Adjacent capitals are split one by one: ABCode gives "a b code".
        if (i > 0 && IsUpperLetter(c))
            out.push_back(' ');
        out.push_back(LowerLetter(c));
    }
    return out;
}

}  // namespace

// Writes one routine body; keeps the placeholder choices of the template being expanded.
struct RoutineWriter::Writer {
    // A Writer is filled by position, so the order of these members matters.
    const RoutineLanguage& lang;
    const RoutineHeader& header;
    SplitMix64& rng;
    std::string& out;
    std::size_t limit;  // stop opening new statements once the text is this long

    void indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

    const std::string& param() {
        return header.params.empty() || rng.chance(30) ? rng.pick(lang.locals)
                                                       : rng.pick(header.params);
    }

    // Expands the placeholders of `tmpl` into `out`; a "\n" of the template starts a new line
    // at the same depth.
    void expand(const std::string& tmpl, int depth) {
        // One slot per placeholder, filled at first use, so a repeated name stays the same: in {V}
        // = {V} + {N} both {V} give one variable. The array lives for one expand call, so the next
        // template draws afresh. {V} and {V2} are drawn separately and may coincide.
        const std::string* chosen[10] = {};
        auto choice = [&](int slot, auto&& draw) -> const std::string& {
            if (!chosen[slot])
                chosen[slot] = &draw();
            return *chosen[slot];
        };
        for (std::size_t i = 0; i < tmpl.size(); ++i) {
            const char c = tmpl[i];
            if (c == '\n') {
                out += kCrLf;
                indent(depth);
                continue;
            }
            if (c != '{') {
                out.push_back(c);
                continue;
            }
            // A template must close each brace it opens, as the search result is used directly. An
            // unknown key adds nothing to the output.
            const std::size_t close = tmpl.find('}', i);
            const std::string_view key(tmpl.data() + i + 1, close - i - 1);
            i = close;
            if (key == "V") {
                out += choice(0, [&]() -> const std::string& { return rng.pick(lang.locals); });
            } else if (key == "V2") {
                out += choice(1, [&]() -> const std::string& { return rng.pick(lang.locals); });
            } else if (key == "P") {
                out += choice(2, [&]() -> const std::string& { return param(); });
            } else if (key == "I") {
                out += choice(3, [&]() -> const std::string& { return rng.pick(lang.items); });
            } else if (key == "O" || key == "F") {
                out +=
                    choice(4, [&]() -> const std::string& { return rng.pick(lang.queryFields); });
            } else if (key == "O2" || key == "F2") {
                out +=
                    choice(5, [&]() -> const std::string& { return rng.pick(lang.queryFields); });
            } else if (key == "T") {
                out +=
                    choice(6, [&]() -> const std::string& { return rng.pick(lang.queryTables); });
            } else if (key == "S") {
                out += choice(7, [&]() -> const std::string& { return rng.pick(lang.messages); });
            } else if (key == "N") {
                out += choice(8, [&]() -> const std::string& { return rng.pick(lang.numbers); });
            } else if (key == "C") {
                // The condition has its own expand call and so its own choices: its {V} need not
                // match the {V} of the surrounding template.
                Writer inner{lang, header, rng, out, limit};
                inner.expand(rng.pick(lang.conditions), depth);
            }
        }
    }

    void line(const std::string& tmpl, int depth) {
        indent(depth);
        expand(tmpl, depth);
        out += kCrLf;
    }

    void keywordLine(int depth, const std::string& a) {
        indent(depth);
        out += a;
        out += kCrLf;
    }

    // 1..n statements one level deeper, fewer when the text is already long enough.
    void block(int depth, unsigned most) {
        const unsigned n = static_cast<unsigned>(rng.between(1, most));
        for (unsigned k = 0; k < n; ++k) {
            // The length is tested after the statement, so a block is never empty, even past the
            // limit.
            statement(depth);
            if (out.size() >= limit)
                break;
        }
    }

    void statement(int depth) {
        // One roll picks the form. When nesting is allowed, rolls below 50 give a plain statement
        // and those from 89 a blank line, with comments, blocks and queries between; otherwise
        // everything below 89 is a plain statement. Blocks open at depth 3 at the deepest, which
        // bounds the recursion. With limit 1000, nesting stops once the text has 800 characters.
        const unsigned r = static_cast<unsigned>(rng.below(100));
        // Near the requested length only single lines are added, so short routines stay short.
        const bool canNest = depth < 4 && out.size() + 200 < limit;
        if (r < 50 || (!canNest && r < 89)) {
            line(rng.pick(lang.statements), depth);
        } else if (r < 58) {
            indent(depth);
            out += "// ";
            out += rng.pick(lang.comments);
            out += kCrLf;
        } else if (r < 68) {
            indent(depth);
            out += lang.ifWord + " ";
            expand("{C}", depth);
            out += " " + lang.then + kCrLf;
            block(depth + 1, 3);
            if (rng.chance(25)) {
                indent(depth);
                out += lang.elsIf + " ";
                expand("{C}", depth);
                out += " " + lang.then + kCrLf;
                block(depth + 1, 2);
            }
            if (rng.chance(40)) {
                keywordLine(depth, lang.elseWord);
                block(depth + 1, 2);
            }
            // Closing keywords are written whatever the length by now, so each construct is
            // complete and the text may run past the limit.
            keywordLine(depth, lang.endIf);
        } else if (r < 75) {
            indent(depth);
            out += lang.forEach + " ";
            // The language words pass through expand as part of the template, so they must hold no
            // braces.
            expand("{I} " + lang.in + " {V} " + lang.loop, depth);
            out += kCrLf;
            block(depth + 1, 4);
            keywordLine(depth, lang.endLoop);
        } else if (r < 78) {
            indent(depth);
            out += lang.forWord + " ";
            expand("{I} = 0 " + lang.to + " {V}." + lang.count + "() - 1 " + lang.loop, depth);
            out += kCrLf;
            block(depth + 1, 3);
            keywordLine(depth, lang.endLoop);
        } else if (r < 81) {
            indent(depth);
            out += lang.whileWord + " ";
            expand(rng.pick(lang.whileHeads), depth);
            out += " " + lang.loop + kCrLf;
            block(depth + 1, 3);
            keywordLine(depth, lang.endLoop);
        } else if (r < 85) {
            keywordLine(depth, lang.tryWord);
            block(depth + 1, 3);
            keywordLine(depth, lang.except);
            line(rng.pick(lang.exceptStatements), depth + 1);
            keywordLine(depth, lang.endTry);
        } else if (r < 89 && depth <= 2 && out.size() + 600 < limit) {
            line(rng.pick(lang.queries), depth);
        } else {
            // Rolls 85 to 88 also end here when a query would be too deep or lacks room. Each call
            // thus adds at least a line break, which lets the loop in text() end.
            out += kCrLf;
        }
    }
};

RoutineHeader RoutineWriter::header(SplitMix64& rng) const {
    RoutineHeader h;
    h.english = rng.chance(15);
    const RoutineLanguage& lang = language(h);
    h.isFunction = rng.chance(60);
    h.exported = rng.chance(55);
    // Kept as an index because description() needs the other half of the same pair.
    h.verb = static_cast<std::size_t>(rng.below(lang.verbs.size()));
    h.object = rng.pick(lang.objects);
    if (rng.chance(60))
        h.object += rng.pick(lang.qualifiers);
    h.name = lang.verbs[h.verb].first + h.object;

    const unsigned roll = static_cast<unsigned>(rng.below(10));
    // Rolls 0-1 give no parameter, 2-4 one, 5-6 two, 7-8 three and 9 four. Repeated names are
    // skipped, so the list can be shorter.
    const std::size_t count = roll < 2 ? 0 : roll < 5 ? 1 : roll < 7 ? 2 : roll < 9 ? 3 : 4;
    // Runs parallel to h.params, with the by-value word and default added for the declaration.
    std::vector<std::string> decorated;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& p = rng.pick(lang.params);
        if (std::find(h.params.begin(), h.params.end(), p) != h.params.end())
            continue;
        h.params.push_back(p);
        decorated.push_back(rng.chance(20) ? lang.val + " " + p : p);
    }
    // Only the last parameter can get a default, so none without one follows it.
    if (!decorated.empty() && rng.chance(15))
        decorated.back() += " = " + lang.undefinedWord;

    const std::string& kind = h.isFunction ? lang.function : lang.procedure;
    // Drops parameters from the end of both lists until the declaration fits, so the body and
    // documentation do not draw on a parameter that was dropped. Once none is left, the text is
    // cut to the maximum.
    for (;;) {
        std::string d = kind + " " + h.name + "(";
        for (std::size_t k = 0; k < decorated.size(); ++k) {
            if (k)
                d += ", ";
            d += decorated[k];
        }
        d += ")";
        if (h.exported)
            d += " " + lang.exportWord;
        if (d.size() <= kMaxDeclaration || decorated.empty()) {
            h.declaration = d.substr(0, kMaxDeclaration);
            break;
        }
        decorated.pop_back();
        h.params.pop_back();
    }
    return h;
}

std::string RoutineWriter::description(const RoutineHeader& h, SplitMix64& rng) const {
    if (rng.chance(15))
        return {};
    const RoutineLanguage& lang = language(h);
    // The verb text "Returns" with the object StockBalance gives "Returns stock balance."
    std::string d = lang.verbs[h.verb].second + " " + SplitCamelLower(h.object) + ".";
    if (rng.chance(40))
        d += " " + rng.pick(lang.descriptionTails);
    return d;
}

std::string RoutineWriter::text(const RoutineHeader& h, const std::string& description,
                                std::size_t targetLength, SplitMix64& rng) const {
    const RoutineLanguage& lang = language(h);
    std::string out;
    out.reserve(targetLength + 512);
    // A documentation comment only where it leaves room for a body.
    if (!description.empty() && targetLength >= 700 && rng.chance(70)) {
        out += "// " + description + kCrLf + "//" + kCrLf;
        if (!h.params.empty()) {
            out += "// " + lang.paramsHeading + kCrLf;
            for (const std::string& p : h.params) {
                out += "//  " + p + " - " + rng.pick(lang.paramTypes) + " - " + SplitCamelLower(p) +
                       "." + kCrLf;
            }
            out += std::string("//") + kCrLf;
        }
        if (h.isFunction) {
            out += "// " + lang.returnsHeading + kCrLf + "//  " + rng.pick(lang.paramTypes) +
                   kCrLf + "//" + kCrLf;
        }
    }
    out += h.declaration;
    out += kCrLf;

    const std::string& closing = h.isFunction ? lang.endFunction : lang.endProcedure;
    // Room kept for the closing word and, in a function, 24 characters for the return line. With a
    // target of 300 and a closing word of 12, a function's statements stop at 264. A target below
    // the tail gives limit 0 instead of wrapping round.
    const std::size_t tail = closing.size() + (h.isFunction ? 24 : 0);
    const std::size_t limit = targetLength > tail ? targetLength - tail : 0;
    Writer w{lang, h, rng, out, limit};
    if (out.size() < limit && rng.chance(30)) {
        w.line(std::string(h.english ? "Var" : "\xCF\xE5\xF0\xE5\xEC") + " {V};", 1);  // Перем
    }
    // Taken after the variable line, so a procedure with only that line still gets a statement
    // below. A function needs no such test, as its return line is always written.
    const std::size_t bodyStart = out.size();
    while (out.size() < limit)
        w.statement(1);
    if (h.isFunction) {
        w.line(lang.returnWord + " {V};", 1);
    } else if (out.size() == bodyStart) {
        w.line(rng.pick(lang.statements), 1);
    }
    out += closing;
    return out;
}

}  // namespace kodrun
