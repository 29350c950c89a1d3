/*
 * Colours a document block by block: an edit reaches contentsChange(), which picks the first block
 * to redo, and step() lexes from there, writing the formats into the block layouts. The lexer
 * state at the end of a block is kept as its user state, so a later step or edit can resume from
 * the block above. What a step's budget leaves over stays in next_ and is taken up by the
 * zero-interval timer, or at once by finish().
 */
#include "controls/BslHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "util/Cp1251.h"

namespace kodrun {

namespace {

// UTF-16 unit -> CP1251 byte, built from the utility library's code page table; a unit the
// code page lacks (a surrogate half included) becomes "?", so offsets stay one to one.
const std::array<char, 65536>& ByteOfUnit() {
    static const std::array<char, 65536> table = [] {
        std::array<char, 65536> t;
        t.fill('?');
        for (int b = 0; b < 0x80; ++b) {
            t[static_cast<std::size_t>(b)] = static_cast<char>(b);
        }
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string utf8 = Utf8FromCp1251(std::string(1, static_cast<char>(b)));
            const QString unit =
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            // A byte that does not decode to exactly one UTF-16 unit gets no entry.
            if (unit.size() == 1) {
                t[unit.at(0).unicode()] = static_cast<char>(b);
            }
        }
        return t;
    }();
    return table;
}

QTextCharFormat MakeFormat(BslTokenKind kind, const char* color, bool bold = false) {
    QTextCharFormat f;
    f.setProperty(BslHighlighter::kTokenKindProperty, static_cast<int>(kind));
    if (color != nullptr) {
        f.setForeground(QColor(color));
    }
    if (bold) {
        f.setFontWeight(QFont::Bold);
    }
    return f;
}

}  // namespace

QTextCharFormat BslHighlighter::formatOf(BslTokenKind kind) {
    // Looked up by the kind's numeric value, so the order here must match the enum; a new kind
    // needs its entry at the same position.
    static const std::array<QTextCharFormat, 10> formats = {
        MakeFormat(BslTokenKind::Identifier, "#0000FF"),
        MakeFormat(BslTokenKind::Keyword, "#FF0000"),
        MakeFormat(BslTokenKind::Directive, "#963200"),
        MakeFormat(BslTokenKind::Preprocessor, "#963200"),
        MakeFormat(BslTokenKind::Comment, "#008000"),
        MakeFormat(BslTokenKind::String, nullptr),
        MakeFormat(BslTokenKind::Number, nullptr),
        MakeFormat(BslTokenKind::Date, nullptr),
        MakeFormat(BslTokenKind::Label, "#008080"),
        MakeFormat(BslTokenKind::Operator, "#FF0000"),
    };
    return formats[static_cast<std::size_t>(kind)];
}

BslHighlighter::BslHighlighter(QTextDocument* document) : QObject(document), document_(document) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { step(stepMs_); });
    connect(document_, &QTextDocument::contentsChange, this, &BslHighlighter::contentsChange);
    // Text already present sends no change signal, so it is announced by hand as if it had just
    // been added.
    if (!document_->isEmpty()) {
        contentsChange(0, 0, document_->characterCount());
    }
}

void BslHighlighter::finish() {
    if (pending()) {
        timer_.stop();
        step(-1);
    }
}

void BslHighlighter::contentsChange(int position, int, int added) {
    // markContentsDirty() in step() can report a change itself; without this guard that would
    // start another run from within the step.
    if (applying_) {
        return;
    }
    const int block = std::max(0, document_->findBlock(position).blockNumber());
    if (pending()) {
        // Lines of the earlier change may still wait: go on to the end this time.
        next_ = std::min(next_, block);
        changedEnd_ = std::numeric_limits<int>::max();
    } else {
        next_ = block;
        // Counted in the text after the change: typing one character at position 4 gives 5.
        changedEnd_ = position + added;
    }
    step(stepMs_);
}

void BslHighlighter::step(int budgetMs) {
    if (next_ < 0) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const std::array<char, 65536>& byteOf = ByteOfUnit();
    QTextBlock block = document_->findBlockByNumber(next_);
    BslLineState state = BslLineState::Code;
    // A block that was never lexed has user state -1, and like 0 it lets the next line start as
    // Code.
    if (block.previous().isValid() && block.previous().userState() > 0) {
        state = static_cast<BslLineState>(block.previous().userState());
    }
    const int firstPosition = block.position();
    int endPosition = firstPosition;
    std::string line;
    std::vector<BslToken> tokens;
    QList<QTextLayout::FormatRange> ranges;
    applying_ = true;
    while (block.isValid()) {
        const QString text = block.text();
        // One byte per UTF-16 unit, so token offsets serve unchanged as offsets of the layout's
        // formats.
        line.resize(static_cast<std::size_t>(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            line[static_cast<std::size_t>(i)] = byteOf[text.at(i).unicode()];
        }
        const int oldState = block.userState();
        state = LexBslLine(line, state, tokens);
        ranges.clear();
        for (const BslToken& t : tokens) {
            ranges.append(QTextLayout::FormatRange{static_cast<int>(t.begin),
                                                   static_cast<int>(t.length), formatOf(t.kind)});
        }
        block.layout()->setFormats(ranges);
        block.setUserState(static_cast<int>(state));
        endPosition = block.position() + block.length();
        // With changedEnd_ 5, a first line at position 0 is never the last one done; the next
        // line, at position 20, ends the run if its state is unchanged. If it now ends inside
        // something left open, the run goes on down.
        const bool settled = block.position() >= changedEnd_ && oldState == static_cast<int>(state);
        block = block.next();
        if (settled) {
            block = QTextBlock();  // past the change, and the line leaves what it left before
            break;
        }
        // Tested after a line is done, so a budget of 0 still advances by one line.
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs) {
            break;
        }
    }
    // One relayout for every block of this step.
    document_->markContentsDirty(firstPosition, endPosition - firstPosition);
    applying_ = false;
    if (block.isValid()) {
        next_ = block.blockNumber();
        timer_.start();
    } else {
        next_ = -1;
    }
}

}  // namespace kodrun
