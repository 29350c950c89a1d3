/*
 * Turns packet bytes into a read-only Packet, serves its values with range and kind checks, and
 * hands encoding to the binary or XML writer. Both decode overloads move the bytes into a
 * PacketBytes, choose the form by the leading magic and hash what precedes the trailer before the
 * binary parser runs. Accessors go through impl(), which gives a shared empty Impl when there is
 * no packet, so their bounds checks need no separate test for that.
 */
#include "engine/Packet.h"

#include <xxhash.h>
#if KODRUN_XXH_X86_DISPATCH
// Replaces the XXH3 calls below by the library's entry points that pick SSE2, AVX2 or AVX-512
// at run time (the plain ones are built for SSE2 only).
#include <xxh_x86dispatch.h>
#endif

#include <new>
#include <stdexcept>

#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"

namespace kodrun {

namespace pf = packet_format;

const char* FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Float:
            return "Float";
        case FieldKind::String:
            return "String";
        case FieldKind::Date:
            return "Date";
        case FieldKind::Memo:
            return "Memo";
    }
    return "Unknown";
}

// Folds only a to z; other bytes, including those from 0x80 up, must match exactly, whatever the
// locale.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

bool IsValidFieldName(std::string_view name) {
    if (name.empty() || name.size() > pf::kMaxFieldNameLength)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit is accepted only after the first character: F1 passes, 1F does not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

void ValidateFieldDefs(const std::vector<FieldDef>& fields) {
    if (fields.size() > pf::kMaxFieldCount)
        throw PacketError("Packet has too many fields");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        if (!IsValidFieldName(f.name))
            throw PacketError("Invalid field name '" + f.name + "'");
        // The kind may come from a raw byte cast to the enum, so values outside the enumerators
        // are possible and both ends are tested.
        const auto kind = static_cast<unsigned>(f.kind);
        if (kind < static_cast<unsigned>(FieldKind::Float) ||
            kind > static_cast<unsigned>(FieldKind::Memo))
            throw PacketError("Field '" + f.name + "' has an unknown kind");
        if (f.kind == FieldKind::String ? f.size == 0 : f.size != 0)
            throw PacketError("Field '" + f.name + "' has an invalid size");
        // Names clash regardless of case, so ID after Id is refused; fieldIndex returns the first
        // match and relies on there being one. The field limit above bounds this pairwise search.
        for (std::size_t j = 0; j < i; ++j) {
            if (EqualsIgnoreAsciiCase(fields[j].name, f.name))
                throw PacketError("Duplicate field name '" + f.name + "'");
        }
    }
}

bool HasBinaryMagic(const char* data, std::size_t size) {
    // Compares only as many bytes as there are, so input cut off inside the magic still counts as
    // binary and is reported as truncated instead of going to the XML parser.
    const std::size_t n = std::min(size, pf::kMagicSize);
    return n > 0 && std::memcmp(data, pf::kMagic, n) == 0;
}

std::uint64_t PacketChecksum(const char* data, std::size_t size) {
    return XXH3_64bits_withSeed(data, size, pf::kChecksumSeed);
}

PacketChecksumState::PacketChecksumState() : state_(XXH3_createState()) {
    if (!state_)
        throw std::bad_alloc();
    // The seed must be the one PacketChecksum uses, or a digest built in pieces would not match
    // the one-shot hash of the same bytes.
    XXH3_64bits_reset_withSeed(state_, pf::kChecksumSeed);
}

PacketChecksumState::~PacketChecksumState() {
    XXH3_freeState(state_);
}

void PacketChecksumState::update(const char* data, std::size_t size) {
    XXH3_64bits_update(state_, data, size);
}

std::uint64_t PacketChecksumState::digest() const {
    return XXH3_64bits_digest(state_);
}

PacketForm PacketFormForFileName(std::string_view fileName) {
    return fileName.size() >= 4 &&
                   EqualsIgnoreAsciiCase(fileName.substr(fileName.size() - 4), ".xml")
               ? PacketForm::Xml
               : PacketForm::Binary;
}

// ---- Packet ----

Packet::Packet() = default;
// Defaulted here because unique_ptr needs the complete Impl to delete it, and Packet.h only
// declares that type.
Packet::~Packet() = default;
Packet::Packet(Packet&&) noexcept = default;
Packet& Packet::operator=(Packet&&) noexcept = default;
Packet::Packet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Packet Packet::adopt(std::unique_ptr<Impl> impl) {
    return Packet(std::move(impl));
}

const Packet::Impl& Packet::impl() const {
    static const Impl kNone;
    return impl_ ? *impl_ : kNone;
}

Packet Packet::decode(std::string bytes) {
    if (bytes.empty())
        throw PacketError("Packet is empty");
    PacketBytes in;
    // Read the size before the move, which leaves the source string with unspecified contents.
    in.size = bytes.size();
    in.string = std::move(bytes);
    if (HasBinaryMagic(in.string.data(), in.size)) {
        // The trailer holds the checksum and is left out of the hash. Zero is a filler for input
        // shorter than a trailer; the decoder tests the minimum size before it compares checksums.
        const std::uint64_t sum =
            in.size >= pf::kChecksumSize
                ? PacketChecksum(in.string.data(), in.size - pf::kChecksumSize)
                : 0;
        return Packet(DecodeBinaryPacket(std::move(in), sum));
    }
    return DecodeXmlPacket(std::move(in));
}

Packet Packet::decode(os::GrowableBuffer bytes) {
    if (bytes.size() == 0)
        throw PacketError("Packet is empty");
    PacketBytes in;
    in.size = bytes.size();
    in.grown = std::move(bytes);
    if (HasBinaryMagic(in.grown.data(), in.size)) {
        const std::uint64_t sum = in.size >= pf::kChecksumSize
                                      ? PacketChecksum(in.grown.data(), in.size - pf::kChecksumSize)
                                      : 0;
        return Packet(DecodeBinaryPacket(std::move(in), sum));
    }
    return DecodeXmlPacket(std::move(in));
}

bool Packet::empty() const {
    return !impl_;
}

const std::vector<FieldDef>& Packet::fields() const {
    return impl().fields;
}

int Packet::fieldIndex(std::string_view name) const {
    const auto& fields = impl().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (EqualsIgnoreAsciiCase(fields[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

std::size_t Packet::recordCount() const {
    return impl().recordCount;
}

std::uint32_t Packet::options() const {
    return impl().options;
}

namespace {

const PacketColumn& CheckedColumn(const Packet::Impl& impl, std::size_t record, std::size_t field) {
    // An empty Packet has zero records, so any index throws here.
    if (record >= impl.recordCount || field >= impl.columns.size())
        throw std::out_of_range("Packet value out of range");
    return impl.columns[field];
}

}  // namespace

bool Packet::isNull(std::size_t record, std::size_t field) const {
    return CheckedColumn(impl(), record, field).isNull(record);
}

double Packet::floatValue(std::size_t record, std::size_t field) const {
    const PacketColumn& c = CheckedColumn(impl(), record, field);
    // Kinds differ in value width and layout, so reading through the wrong one would misread the
    // bytes.
    if (c.kind != FieldKind::Float)
        throw std::invalid_argument("Packet field is not a Float field");
    return c.floatAt(record);
}

DateDays Packet::dateValue(std::size_t record, std::size_t field) const {
    const PacketColumn& c = CheckedColumn(impl(), record, field);
    if (c.kind != FieldKind::Date)
        throw std::invalid_argument("Packet field is not a Date field");
    return c.dateAt(record);
}

std::string_view Packet::textValue(std::size_t record, std::size_t field) const {
    const PacketColumn& c = CheckedColumn(impl(), record, field);
    if (c.kind != FieldKind::String && c.kind != FieldKind::Memo)
        throw std::invalid_argument("Packet field is not a text field");
    return c.textAt(record);
}

// ---- Encoding ----

namespace {

void CheckOrder(const Packet::Impl& impl, const std::vector<std::uint32_t>* order) {
    if (!order)
        return;
    if (order->size() != impl.recordCount)
        throw std::invalid_argument("Record order does not list every record");
    // With the length equal to the record count, no index out of range and none repeated, each
    // record must appear exactly once. For three records, {2, 0, 2} has the right length but fails
    // at the second 2.
    std::vector<bool> seen(impl.recordCount);
    for (const std::uint32_t r : *order) {
        if (r >= impl.recordCount || seen[r])
            throw std::invalid_argument("Record order does not list every record once");
        seen[r] = true;
    }
}

}  // namespace

void EncodePacket(const Packet& packet, PacketForm form, const ByteSink& sink,
                  const std::vector<std::uint32_t>* order) {
    if (packet.empty())
        return;  // no packet: no bytes
    // Checked before the first byte goes out, so a bad order throws with the sink untouched.
    CheckOrder(packet.impl(), order);
    if (form == PacketForm::Binary)
        EncodeBinaryPacket(packet.impl(), sink, order);
    else
        EncodeXmlPacket(packet.impl(), sink, order);
}

std::string EncodePacket(const Packet& packet, PacketForm form,
                         const std::vector<std::uint32_t>* order) {
    std::string out;
    // For a packet decoded from the binary form this is the exact output length, since reordering
    // records changes no block's size.
    if (form == PacketForm::Binary && !packet.empty())
        out.reserve(packet.impl().size);
    EncodePacket(
        packet, form, [&out](std::string_view piece) { out.append(piece); }, order);
    return out;
}

}  // namespace kodrun
