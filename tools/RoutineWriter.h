#pragma once
// Composes 1C-like routines (Russian or English keywords) from the generator's vocabulary:
// the declaration line, a short description and a body of statements, blocks, comments and
// queries grown to a requested length. Text is CP1251 with CR LF line breaks. Every choice is
// drawn from the given generator, so the same generator state gives the same routine.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/GeneratorVocabulary.h"
#include "tools/SplitMix64.h"

namespace kodrun {

struct RoutineHeader {
    bool english = false;
    bool isFunction = true;
    bool exported = false;
    std::size_t verb = 0;
    std::string object;  // the rest of the name after the verb
    std::string name;    // the bare routine name
    std::string declaration;  // "Функция Имя(Знач Параметр, ...) Экспорт", at most kMaxDeclaration
    std::vector<std::string> params;
};

class RoutineWriter {
  public:
    static constexpr std::size_t kMaxDeclaration = 96;

    explicit RoutineWriter(const GeneratorVocabulary& vocabulary) : v_(vocabulary) {}

    // Draws the declaration first of all, so that a generator seeded the same way yields the
    // same header whether or not the rest of the routine is written.
    RoutineHeader header(SplitMix64& rng) const;
    // A one- or two-sentence description; empty for some routines.
    std::string description(const RoutineHeader& header, SplitMix64& rng) const;
    // The routine's text: an optional documentation comment, the declaration, a body and the
    // closing keyword, about `targetLength` characters long (never much shorter than the
    // smallest routine).
    std::string text(const RoutineHeader& header, const std::string& description,
                     std::size_t targetLength, SplitMix64& rng) const;

  private:
    struct Writer;
    const RoutineLanguage& language(const RoutineHeader& h) const {
        return h.english ? v_.english : v_.russian;
    }
    const GeneratorVocabulary& v_;
};

}  // namespace kodrun
