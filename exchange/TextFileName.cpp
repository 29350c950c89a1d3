/*
 * Derives a .txt file name from a function's heading by cutting it into words of letters, digits
 * and underscores. The word after the first routine keyword is taken; without a keyword, the text
 * before the first parenthesis must be a single word. An empty result means no name was found.
 */
#include "exchange/TextFileName.h"

#include <QLatin1StringView>
#include <QStringView>
#include <array>

namespace kodrun {

namespace {

constexpr QLatin1StringView kSuffix(".txt");

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// A word of the text and the offset just after it.
struct Word {
    QStringView text;
    qsizetype end;
};

// The word is a view into the caller's text and must not outlive it; an empty one means no words
// are left.
Word WordAt(QStringView text, qsizetype from) {
    qsizetype begin = from;
    while (begin < text.size() && !IsWordChar(text[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < text.size() && IsWordChar(text[end]))
        ++end;
    return {text.mid(begin, end - begin), end};
}

bool IsRoutineKeyword(QStringView word) {
    static const std::array<QString, 4> keywords = {
        QStringLiteral(u"Процедура"), QStringLiteral(u"Функция"), QStringLiteral("Procedure"),
        QStringLiteral("Function")};
    for (const QString& keyword : keywords) {
        if (word.compare(keyword, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

QString ProposedTextFileName(const QString& functionName) {
    const QStringView text(functionName);
    for (Word word = WordAt(text, 0); !word.text.isEmpty(); word = WordAt(text, word.end)) {
        if (!IsRoutineKeyword(word.text))
            continue;
        // The name follows the keyword after blanks only.
        qsizetype at = word.end;
        while (at < text.size() && text[at].isSpace())
            ++at;
        const Word name = WordAt(text, at);
        // WordAt skips punctuation too, so a later start than `at` rejects "Function: Foo".
        if (name.text.isEmpty() || name.end - name.text.size() != at)
            return QString();
        return name.text.toString() + kSuffix;
    }
    // No keyword: "Name(...)" or "Name" alone.
    const QStringView head = text.left(text.indexOf(u'(')).trimmed();
    const Word only = WordAt(head, 0);
    // "Sum(a, b)" gives "Sum.txt", but "My Sum(a)" gives nothing, as "My" is shorter than the
    // head.
    if (only.text.isEmpty() || only.text.size() != head.size())
        return QString();
    return only.text.toString() + kSuffix;
}

}  // namespace kodrun
