// Field reads of a record set: the current record through Field, any visible row for grids.
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/ClientDataSet.h"
#include "engine/EngineDataSetImpl.h"

namespace kodrun {

namespace {

// Nearest whole number, halves to the even neighbour, independent of the FPU rounding mode.
double RoundHalfEven(double x) {
    const double f = std::floor(x);
    const double diff = x - f;  // exact: x and floor(x) are within one unit of each other
    // NaN and the infinities give a NaN difference, so both comparisons fail and the last line
    // hands back NaN or the same infinity for the caller to refuse.
    if (diff < 0.5)
        return f;
    if (diff > 0.5)
        return f + 1;
    // On a tie the floor is kept if even: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3
    // and fmod gives -1, so the result is -2.
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

std::string FloatText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buf, r.ptr);
}

bool ParseNumber(std::string_view text, double& out) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // from_chars accepts a leading minus but neither blanks nor a plus, hence the stripping before
    // it.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up: "12" passes, "12x" stops at the x and is refused.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool IsText(FieldKind kind) {
    return kind == FieldKind::String || kind == FieldKind::Memo;
}

}  // namespace

// ---- Field: the current record ----

bool Field::IsNull() const {
    const ClientDataSet::Impl& s = *owner_.impl_;
    std::size_t r;
    // currentRecord must come first: it fills r, and it fails on a closed set before column()
    // reaches into the packet.
    return !s.currentRecord(r) || s.column(index_).isNull(r);
}

double Field::AsFloat() const {
    const ClientDataSet::Impl& s = *owner_.impl_;
    std::size_t r;
    if (!s.currentRecord(r))
        return 0;
    const PacketColumn& c = s.column(index_);
    if (c.isNull(r))
        return 0;
    switch (c.kind) {
        case FieldKind::Float:
            return c.floatAt(r);
        case FieldKind::Date:
            return c.dateAt(r);
        case FieldKind::String:
        case FieldKind::Memo: {
            const std::string_view t = c.textAt(r);
            double v = 0;
            // A stored text of length zero reads as 0 without an error, while one made only of
            // blanks fails in ParseNumber and raises.
            if (!t.empty() && !ParseNumber(t, v))
                throw Error(s.prefixed("'" + std::string(t) + "' is not a valid number (field '" +
                                       spec_.name + "')"));
            return v;
        }
    }
    return 0;
}

std::int64_t Field::AsInteger() const {
    const ClientDataSet::Impl& s = *owner_.impl_;
    std::size_t r;
    if (!s.currentRecord(r))
        return 0;
    const PacketColumn& c = s.column(index_);
    if (c.isNull(r))
        return 0;
    if (c.kind == FieldKind::Date)
        return c.dateAt(r);
    // Floats and texts both go through a double, so a text of digits above 2^53 may lose its last
    // ones: "9007199254740993" reads as 9007199254740992.
    const double v = AsFloat();
    // NaN fails every comparison, so the range test is written negated to make it raise too. The
    // cast below is defined only for values that pass.
    const double rounded = RoundHalfEven(v);
    // The int64 range is [-2^63, 2^63); both bounds are exact doubles.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        throw Error(s.prefixed("Value " + FloatText(v) + " of field '" + spec_.name +
                               "' is not in the integer range"));
    return static_cast<std::int64_t>(rounded);
}

std::string Field::AsString() const {
    const ClientDataSet::Impl& s = *owner_.impl_;
    std::size_t r;
    if (!s.currentRecord(r))
        return {};
    const PacketColumn& c = s.column(index_);
    if (c.isNull(r))
        return {};
    switch (c.kind) {
        case FieldKind::Float:
            return FloatText(c.floatAt(r));
        case FieldKind::Date:
            return FormatDate(c.dateAt(r));
        case FieldKind::String:
        case FieldKind::Memo:
            return std::string(c.textAt(r));
    }
    return {};
}

// ---- Values of visible rows ----

namespace {

// A field index out of range raises even on a closed set, since callers check it before the row; a
// row out of range merely reads as empty.
void CheckField(std::size_t field, std::size_t count) {
    if (field >= count)
        throw std::out_of_range("record set field index out of range");
}

}  // namespace

bool ClientDataSet::isNull(std::size_t row, std::size_t field) const {
    CheckField(field, impl_->fields.size());
    std::size_t r;
    // The row counts visible records, and rowRecord maps it to a packet record: with a view of {4,
    // 7}, row 1 is sorted position 7, then order[7] if an order exists.
    return !impl_->rowRecord(row, r) || impl_->column(field).isNull(r);
}

double ClientDataSet::floatValue(std::size_t row, std::size_t field) const {
    CheckField(field, impl_->fields.size());
    std::size_t r;
    if (!impl_->rowRecord(row, r))
        return 0;
    const PacketColumn& c = impl_->column(field);
    if (c.isNull(r))
        return 0;
    if (c.kind == FieldKind::Float)
        return c.floatAt(r);
    if (c.kind == FieldKind::Date)
        return c.dateAt(r);
    // Texts are not parsed here and give 0, unlike Field::AsFloat.
    return 0;
}

DateDays ClientDataSet::dateValue(std::size_t row, std::size_t field) const {
    CheckField(field, impl_->fields.size());
    std::size_t r;
    if (!impl_->rowRecord(row, r))
        return 0;
    const PacketColumn& c = impl_->column(field);
    // 0 also stands for a missing row, an empty value or a field of another kind.
    return c.kind == FieldKind::Date && !c.isNull(r) ? c.dateAt(r) : 0;
}

std::string_view ClientDataSet::textValue(std::size_t row, std::size_t field) const {
    CheckField(field, impl_->fields.size());
    std::size_t r;
    if (!impl_->rowRecord(row, r))
        return {};
    const PacketColumn& c = impl_->column(field);
    // The result is a view, not a copy as in Field::AsString, so a caller that keeps the text past
    // the set's close must copy it.
    return IsText(c.kind) && !c.isNull(r) ? c.textAt(r) : std::string_view();
}

}  // namespace kodrun
