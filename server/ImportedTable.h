#pragma once
// One table of a catalogue import: the input packet checked against the table's fields,
// with FUNCNAME0 and IDTHIS derived where the input lacks them, in serving order (topics and
// groups on NUMPP, functions on FUNCNAME0 by bytes; equal keys keep the input order).
// Floats are finite: NaN and infinities are refused, and -0 is stored as 0 (the value is
// the same whichever form the input came in, and IDTHIS derived from a CODE of -0 is that
// of 0).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Packet.h"
#include "server/CatalogueTables.h"
#include "server/SqliteStatement.h"

namespace kodrun::server {

class ImportedTable {
  public:
    // Raises Error naming `inputName` for a missing field (FUNCNAME0 and IDTHIS may be
    // missing), a field of another kind, a string longer than its field, or a float that is
    // NaN or infinite (naming the record, counted from 1 in input order, and the field).
    ImportedTable(const CatalogueTableInfo& info, const Packet& packet, std::string inputName);

    std::size_t rowCount() const { return order_.size(); }
    // Binds the values of the n-th row in serving order to parameters 1..columns.
    void bindRow(SqliteStatement& insert, std::size_t n) const;

  private:
    enum class Derive : std::uint8_t { None, FuncName0, IdThis };
    struct Column {
        int packetField = -1;  // -1: not in the input
        Derive derive = Derive::None;
        FieldDef def;
    };
    bool missing(std::size_t record, const Column& column) const;
    void checkSizes() const;
    void checkFloats() const;
    // The value as stored: -0 becomes 0.
    double floatAt(std::size_t record, std::size_t field) const;
    void sortRows();

    const CatalogueTableInfo& info_;
    const Packet& packet_;
    std::string inputName_;
    std::vector<Column> columns_;
    int codeField_ = -1;
    int funcNameField_ = -1;
    std::vector<std::string> derivedName0_;  // per record; filled where FUNCNAME0 is missing
    std::vector<std::uint32_t> order_;
    // Texts of the row being bound (bound without a copy, so one string per column).
    mutable std::string idThisText_;
    mutable std::string dateText_;
};

}  // namespace kodrun::server
