#pragma once
// 1C highlighting of a text document (the text pane of a routine), with the lexer of
// catalogue/BslLexer.h. It only sets the layouts' additional formats: the document's text and
// its character formats stay as they were, so the plain text, the clipboard's plain text and
// the exported file are byte for byte those of an unhighlighted pane.
//
// A change of the text is highlighted from its first line on, in steps of at most
// kStepMilliseconds each: the first step runs at once (the top of a routine is coloured before
// the pane paints), the rest from the event loop, so that a routine of any length never holds
// the window up.
#include <QElapsedTimer>
#include <QObject>
#include <QTextCharFormat>
#include <QTimer>

#include "catalogue/BslLexer.h"

class QTextDocument;

namespace kodrun {

class BslHighlighter : public QObject {
    Q_OBJECT
  public:
    static constexpr int kStepMilliseconds = 5;
    // The property of every format this highlighter sets: the token's BslTokenKind as an int.
    static constexpr int kTokenKindProperty = QTextFormat::UserProperty + 1;

    // Highlights `document` from now on (and its current text); the document owns it.
    explicit BslHighlighter(QTextDocument* document);

    // The format of a class of token (colours as in the 1C configurator: keywords and
    // operators red, names blue, comments green, preprocessor lines and directives brown;
    // strings, numbers and dates in the pane's own colour).
    static QTextCharFormat formatOf(BslTokenKind kind);

    // The budget of one step (kStepMilliseconds unless changed; 0: one line per step).
    void setStepMilliseconds(int ms) { stepMs_ = ms; }

    // True while part of the text waits for its next step.
    bool pending() const { return next_ >= 0; }
    // Runs the remaining steps at once.
    void finish();

  private:
    void contentsChange(int position, int removed, int added);
    // Highlights blocks from next_ until the budget is spent or the text ends; -1 budget: all.
    void step(int budgetMs);

    QTextDocument* document_;
    QTimer timer_;
    int next_ = -1;  // the number of the next block to highlight, -1 when none
    // The end of the changed text: past it, a line that leaves the state it left before ends
    // the run (the lines below keep their formats).
    int changedEnd_ = 0;
    int stepMs_ = kStepMilliseconds;
    bool applying_ = false;
};

}  // namespace kodrun
