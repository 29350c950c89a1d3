#pragma once
// Words and statement templates from which the catalogue generator composes 1C-like
// routines, topic and group names, authors and remarks. Everything is CP1251 text. Templates
// hold placeholders in braces that RoutineWriter fills: {V} {V2} local variables, {P} a
// parameter, {I} a loop variable, {O} {O2} object names, {F} {F2} query fields, {T} a query
// table, {S} a message, {N} a number, {C} a condition. A template line break is "\n".
#include <string>
#include <utility>
#include <vector>

namespace kodrun {

struct RoutineLanguage {
    std::string function, endFunction, procedure, endProcedure, exportWord, val, returnWord;
    std::string ifWord, then, elsIf, elseWord, endIf;
    std::string forEach, in, loop, endLoop, forWord, to, whileWord, count;
    std::string tryWord, except, endTry;
    std::string undefinedWord, paramsHeading, returnsHeading;
    std::vector<std::pair<std::string, std::string>> verbs;  // name part, description verb
    std::vector<std::string> objects;                        // CamelCase nouns
    std::vector<std::string> qualifiers;                     // CamelCase tails of a routine name
    std::vector<std::string> params, locals, items, numbers;
    std::vector<std::string> paramTypes;  // for the documentation comment
    std::vector<std::string> conditions, statements, exceptStatements;
    std::vector<std::string> whileHeads;
    std::vector<std::string> comments, messages;
    std::vector<std::string> queryTables, queryFields, queries;
    std::vector<std::string> descriptionTails;
};

struct GeneratorVocabulary {
    RoutineLanguage russian, english;
    std::vector<std::string> topicThemes, topicQualifiers;
    std::vector<std::string> groupKinds, groupKindsEnglish, groupObjects, groupVariants;
    std::vector<std::string> authors, remarks, modulePaths;

    // Built once from the UTF-8 literals of its source.
    static const GeneratorVocabulary& Get();
};

}  // namespace kodrun
