/*
 * Four buttons move the current record of a data source's set to the first, prior, next or last
 * one. A click calls the move on the set, and the source's signals then lead back to
 * updateButtons(), which enables only the moves still possible. The glyphs are painted in code,
 * with a separate disabled look.
 */
#include "controls/DBNavigator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QToolButton>

#include "controls/DataSource.h"

namespace kodrun {

namespace {

enum class Move { First, Prior, Next, Last };

constexpr int kGlyphWidth = 11;
constexpr int kGlyphHeight = 9;

// One glyph of the four movements: a triangle pointing left or right, with a bar at the end for
// first and last. Drawn for the left-pointing ones and mirrored for the others.
void DrawGlyph(QPainter& painter, Move move, QPoint offset, const QColor& color) {
    const bool left = move == Move::First || move == Move::Prior;
    const bool bar = move == Move::First || move == Move::Last;
    // Mirrors x within the glyph's width: 7 becomes 11 - 1 - 7 = 3. The offset is added
    // afterwards, so it shifts both directions the same way.
    auto at = [&](int x, int y) { return QPoint(left ? x : kGlyphWidth - 1 - x, y) + offset; };
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygon({at(7, 0), at(3, 4), at(7, 8)}));
    if (bar) {
        // A rectangle grows to the right from its corner, so the mirrored bar starts from its
        // other edge: columns 1 and 2 become 8 and 9, with at(2, 0) giving 8.
        painter.drawRect(QRect(at(left ? 1 : 2, 0), QSize(2, kGlyphHeight)));
    }
}

QIcon MoveIcon(Move move) {
    // One pixel larger each way than the glyph, to hold the disabled icon's shifted copy.
    QPixmap normal(kGlyphWidth + 1, kGlyphHeight + 1);
    normal.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is put into the icon.
        QPainter painter(&normal);
        DrawGlyph(painter, move, {0, 0}, Qt::black);
    }
    QPixmap disabled(kGlyphWidth + 1, kGlyphHeight + 1);
    disabled.fill(Qt::transparent);
    {
        QPainter painter(&disabled);
        // The white copy goes first, one pixel down and right, so that the grey glyph covers it
        // and leaves an engraved edge.
        DrawGlyph(painter, move, {1, 1}, Qt::white);
        DrawGlyph(painter, move, {0, 0}, QColor(0x80, 0x80, 0x80));
    }
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(disabled, QIcon::Disabled);
    return icon;
}

QToolButton* MakeButton(QWidget* parent, const char* name, Move move) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(MoveIcon(move));
    button->setIconSize(QSize(kGlyphWidth + 1, kGlyphHeight + 1));
    // A click leaves the keyboard focus where it was, such as in a grid.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding the button repeats only the single steps; a repeated first or last would have
    // nowhere further to go.
    button->setAutoRepeat(move == Move::Prior || move == Move::Next);
    button->setMinimumSize(23, 22);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setEnabled(false);
    return button;
}

}  // namespace

DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent),
      first_(MakeButton(this, "First", Move::First)),
      prior_(MakeButton(this, "Prior", Move::Prior)),
      next_(MakeButton(this, "Next", Move::Next)),
      last_(MakeButton(this, "Last", Move::Last)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {first_, prior_, next_, last_}) {
        layout->addWidget(button);
    }

    // A press where the move is impossible (a closed or empty set, or already at that end)
    // does nothing, so the set sends no after-scroll.
    auto moveBy = [this](void (ClientDataSet::*step)(), bool towardsEnd) {
        // Looked up at each click, so the buttons follow a later setDataSource().
        ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
        if (set == nullptr || !set->active() || set->isEmpty()) {
            return;
        }
        const int row = set->recNo();
        const int lastRow = static_cast<int>(set->recordCount()) - 1;
        // With 5 records, next and last stop at row 4, first and prior at row 0.
        if (row == (towardsEnd ? lastRow : 0)) {
            return;
        }
        (set->*step)();
    };
    connect(first_, &QToolButton::clicked, this,
            [moveBy] { moveBy(&ClientDataSet::first, false); });
    connect(prior_, &QToolButton::clicked, this,
            [moveBy] { moveBy(&ClientDataSet::prior, false); });
    connect(next_, &QToolButton::clicked, this, [moveBy] { moveBy(&ClientDataSet::next, true); });
    connect(last_, &QToolButton::clicked, this, [moveBy] { moveBy(&ClientDataSet::last, true); });
}

void DBNavigator::setDataSource(DataSource* source) {
    // Drops the destroyed() handler too, so the old source's end cannot clear the new pointer.
    if (source_ != nullptr) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_ != nullptr) {
        connect(source_, &DataSource::dataChanged, this, &DBNavigator::updateButtons);
        connect(source_, qOverload<>(&DataSource::currentChanged), this,
                &DBNavigator::updateButtons);
        connect(source_, &QObject::destroyed, this, [this] {
            // Must come before updateButtons(), which would otherwise call into the destroyed
            // source.
            source_ = nullptr;
            updateButtons();
        });
    }
    updateButtons();
}

void DBNavigator::updateButtons() {
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    const bool open = set != nullptr && set->active() && !set->isEmpty();
    const int row = open ? set->recNo() : -1;
    const int lastRow = open ? static_cast<int>(set->recordCount()) - 1 : -1;
    // At row 0 of 3 only next and last are enabled; a single record leaves all four disabled.
    const bool canGoBack = open && row > 0;
    const bool canGoOn = open && row < lastRow;
    first_->setEnabled(canGoBack);
    prior_->setEnabled(canGoBack);
    next_->setEnabled(canGoOn);
    last_->setEnabled(canGoOn);
}

}  // namespace kodrun
