/*
 * Prepares one packet for insertion into its table. The constructor matches the packet's fields to
 * the table's columns by name, derives missing sort names, checks sizes and numbers and then
 * sorts, so that a finished object holds only data that passed. The packet itself is not
 * rearranged: the sort works on a list of record numbers, and bindRow() follows that list, filling
 * in derived values as it goes.
 */
#include "server/ImportedTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "catalogue/JsonlPacket.h"
#include "server/DerivedFields.h"
#include "util/Error.h"

namespace kodrun::server {

ImportedTable::ImportedTable(const CatalogueTableInfo& info, const Packet& packet,
                             std::string inputName)
    : info_(info), packet_(packet), inputName_(std::move(inputName)) {
    const bool functions = info.id == CatalogueTable::Functions;
    for (const FieldDef& def : info.fields) {
        Column column;
        column.def = def;
        // Negative when the packet lacks the field. That is accepted only for the two columns the
        // server can derive, and only in the functions table.
        column.packetField = packet.fieldIndex(def.name);
        if (functions && def.name == "FUNCNAME0") {
            column.derive = Derive::FuncName0;
        } else if (functions && def.name == "IDTHIS") {
            column.derive = Derive::IdThis;
        }
        if (column.packetField < 0 && column.derive == Derive::None) {
            throw Error(inputName_ + ": field " + def.name + " is missing");
        }
        if (column.packetField >= 0) {
            const FieldDef& given = packet.fields()[static_cast<std::size_t>(column.packetField)];
            // Kinds must be equal, not just compatible: a String given for a Memo is refused.
            if (given.kind != def.kind) {
                throw Error(inputName_ + ": field " + def.name + " is " +
                            FieldKindName(given.kind) + ", expected " + FieldKindName(def.kind));
            }
        }
        columns_.push_back(column);
    }
    codeField_ = packet.fieldIndex("CODE");
    if (functions) {
        funcNameField_ = packet.fieldIndex("FUNCNAME");
        // One slot per record, filled only where FUNCNAME0 is missing; sortRows() and bindRow()
        // both read it, so it must be ready before the sort.
        derivedName0_.resize(packet.recordCount());
        for (const Column& column : columns_) {
            if (column.derive != Derive::FuncName0) {
                continue;
            }
            for (std::size_t r = 0; r < packet.recordCount(); ++r) {
                if (missing(r, column)) {
                    derivedName0_[r] = DeriveFuncName0(
                        packet.textValue(r, static_cast<std::size_t>(funcNameField_)));
                }
            }
        }
    }
    checkSizes();
    checkFloats();  // before the sort: NUMPP is compared with <, which NaN would break
    sortRows();
}

// Used for the derived columns, which hold text: an absent field, a null and an empty string all
// count as missing and are replaced by the derived value.
bool ImportedTable::missing(std::size_t record, const Column& column) const {
    if (column.packetField < 0) {
        return true;
    }
    const auto field = static_cast<std::size_t>(column.packetField);
    return packet_.isNull(record, field) || packet_.textValue(record, field).empty();
}

void ImportedTable::checkSizes() const {
    for (const Column& column : columns_) {
        // Memos have no limit here. For strings the byte count is the character count, since
        // CP1251 uses one byte for each.
        if (column.def.kind != FieldKind::String || column.packetField < 0) {
            continue;
        }
        const auto field = static_cast<std::size_t>(column.packetField);
        for (std::size_t r = 0; r < packet_.recordCount(); ++r) {
            if (packet_.textValue(r, field).size() > column.def.size) {
                // Records are numbered from 1 in the packet's own order, not in the sorted one.
                throw Error(inputName_ + ": record " + std::to_string(r + 1) + ": field " +
                            column.def.name + " is longer than " + std::to_string(column.def.size) +
                            " characters");
            }
        }
    }
}

void ImportedTable::checkFloats() const {
    for (const Column& column : columns_) {
        if (column.def.kind != FieldKind::Float || column.packetField < 0) {
            continue;
        }
        const auto field = static_cast<std::size_t>(column.packetField);
        for (std::size_t r = 0; r < packet_.recordCount(); ++r) {
            // An empty number is allowed; it is stored as NULL.
            if (packet_.isNull(r, field)) {
                continue;
            }
            const double v = packet_.floatValue(r, field);
            if (std::isnan(v) || std::isinf(v)) {
                throw Error(inputName_ + ": record " + std::to_string(r + 1) + ": field " +
                            column.def.name + " is " + (std::isnan(v) ? "NaN" : "infinite") +
                            "; a catalogue holds finite numbers only");
            }
        }
    }
}

double ImportedTable::floatAt(std::size_t record, std::size_t field) const {
    const double v = packet_.floatValue(record, field);
    // Turns -0.0 into 0.0, as both compare equal to 0. Without this a CODE of -0.0 would be
    // written as "-0" for the hash and get another IDTHIS than 0.
    return v == 0 ? 0.0 : v;
}

void ImportedTable::sortRows() {
    order_.resize(packet_.recordCount());
    for (std::size_t r = 0; r < order_.size(); ++r) {
        order_[r] = static_cast<std::uint32_t>(r);
    }
    if (info_.id == CatalogueTable::Functions) {
        const Column* name0 = nullptr;
        for (const Column& column : columns_) {
            if (column.derive == Derive::FuncName0) {
                name0 = &column;
            }
        }
        // The name that bindRow() will store, given or derived, so the order agrees with the
        // column's contents.
        auto key = [&](std::uint32_t r) -> std::string_view {
            if (missing(r, *name0)) {
                return derivedName0_[r];
            }
            return packet_.textValue(r, static_cast<std::size_t>(name0->packetField));
        };
        std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::string_view x = key(a);
            const std::string_view y = key(b);
            // Compares unsigned bytes, so CP1251 Cyrillic letters come after ASCII ones. When one
            // name begins the other, the shorter goes first: "AB" and "ABC" agree over two bytes,
            // then 2 < 3 decides. Equal names keep the packet's order, as the sort is stable.
            const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
            return c != 0 ? c < 0 : x.size() < y.size();
        });
        return;
    }
    const int numpp = packet_.fieldIndex("NUMPP");
    const auto field = static_cast<std::size_t>(numpp);
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const bool nullA = packet_.isNull(a, field);
        const bool nullB = packet_.isNull(b, field);
        if (nullA || nullB) {
            // Nulls go first and are equal among themselves, which keeps the comparison a valid
            // ordering: 3, null, 1 becomes null, 1, 3.
            return nullA && !nullB;
        }
        return floatAt(a, field) < floatAt(b, field);
    });
}

// Here n is a position in serving order, not a record number of the packet; it must be below
// rowCount().
void ImportedTable::bindRow(SqliteStatement& insert, std::size_t n) const {
    const std::uint32_t r = order_[n];
    int parameter = 1;
    for (const Column& column : columns_) {
        // Parameters count from 1 and follow columns_, the same order as the INSERT's column list.
        // The step is taken before the early continues, so no column can shift the ones after it.
        const int at = parameter++;
        if (column.derive == Derive::FuncName0 && missing(r, column)) {
            insert.bindText(at, derivedName0_[r]);
            continue;
        }
        if (column.derive == Derive::IdThis && missing(r, column)) {
            // A record without a CODE is hashed as 0.
            const double code =
                codeField_ >= 0 && !packet_.isNull(r, static_cast<std::size_t>(codeField_))
                    ? floatAt(r, static_cast<std::size_t>(codeField_))
                    : 0;
            // Kept in a member so that the text is still there when the caller steps the statement
            // after this method returns; the next row overwrites it. The same goes for dateText_
            // below.
            idThisText_ = IdThisFromCode(code);
            insert.bindText(at, idThisText_);
            continue;
        }
        const auto field = static_cast<std::size_t>(column.packetField);
        if (packet_.isNull(r, field)) {
            insert.bindNull(at);
            continue;
        }
        switch (column.def.kind) {
            case FieldKind::Float:
                insert.bindDouble(at, floatAt(r, field));
                break;
            case FieldKind::Date:
                dateText_ = JsonlDate(packet_.dateValue(r, field));
                insert.bindText(at, dateText_);
                break;
            case FieldKind::String:
            case FieldKind::Memo:
                insert.bindText(at, packet_.textValue(r, field));
                break;
        }
    }
}

}  // namespace kodrun::server
