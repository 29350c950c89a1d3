#pragma once
// A data packet of the record-set engine: field definitions followed by records. The byte
// layout of its binary and XML forms is written down in docs/packet_format.md; the constants
// live in PacketFormat.h. A Packet is read-only; its values are views into its own buffer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/Memory.h"

#include "util/Error.h"

namespace kodrun {

enum class FieldKind : std::uint8_t { Float = 1, String = 2, Date = 3, Memo = 4 };
// "Float", "String", "Date", "Memo" (the kind names of the type-mismatch error).
const char* FieldKindName(FieldKind kind);

struct FieldDef {
    std::string name;  // as spelled in the packet
    FieldKind kind = FieldKind::String;
    std::uint32_t size = 0;  // String: at most this many characters; 0 for the other kinds
};

// Packet options (flags carried in the header).
inline constexpr std::uint32_t kPacketOptionNoReset = 1u << 0;  // do not send the reset request

// A damaged, truncated or foreign packet. The text is the engine's own ("Packet checksum
// mismatch", ...); the record set puts its component name in front of it.
class PacketError : public Error {
  public:
    using Error::Error;
};

// Dates are whole days counted from 1970-01-01 (negative before it).
using DateDays = std::int32_t;

class Packet {
  public:
    Packet();
    ~Packet();
    Packet(Packet&&) noexcept;
    Packet& operator=(Packet&&) noexcept;

    // Parses the bytes of a packet in either form (binary by its magic, else XML). Raises
    // PacketError for anything that is not a complete, valid packet.
    static Packet decode(std::string bytes);
    // The same for bytes received into a growable block (the wire's packets): the packet keeps
    // the block as its bytes, without a copy.
    static Packet decode(os::GrowableBuffer bytes);

    bool empty() const;  // no packet at all (default-constructed)
    const std::vector<FieldDef>& fields() const;
    int fieldIndex(std::string_view name) const;  // ASCII case-blind; -1 when absent
    std::size_t recordCount() const;
    std::uint32_t options() const;

    bool isNull(std::size_t record, std::size_t field) const;
    double floatValue(std::size_t record, std::size_t field) const;           // 0 when null
    DateDays dateValue(std::size_t record, std::size_t field) const;          // 0 when null
    std::string_view textValue(std::size_t record, std::size_t field) const;  // "" when null

    struct Impl;
    // Engine internals (engine/PacketImpl.h): the parsed views, and wrapping a parsed packet.
    const Impl& impl() const;
    static Packet adopt(std::unique_ptr<Impl> impl);

  private:
    explicit Packet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend class PacketBuilder;
};

// Builds a packet record by record. Fields not set in a record are null (empty).
class PacketBuilder {
  public:
    explicit PacketBuilder(std::vector<FieldDef> fields, std::uint32_t options = 0);
    ~PacketBuilder();
    void beginRecord();
    void setNull(std::size_t field);
    void setFloat(std::size_t field, double value);
    void setDate(std::size_t field, DateDays days);
    void setText(std::size_t field, std::string_view text);  // String or Memo
    void endRecord();
    Packet finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

enum class PacketForm { Binary, Xml };
// Xml when the name ends in ".xml" (letter case ignored), else Binary.
PacketForm PacketFormForFileName(std::string_view fileName);

using ByteSink = std::function<void(std::string_view)>;
// Writes the packet in the given form to the sink, in pieces. `order`, when given, lists the
// records to write by index (every record once); otherwise records go in packet order. An
// empty Packet (no packet) gives no bytes.
void EncodePacket(const Packet& packet, PacketForm form, const ByteSink& sink,
                  const std::vector<std::uint32_t>* order = nullptr);
std::string EncodePacket(const Packet& packet, PacketForm form,
                         const std::vector<std::uint32_t>* order = nullptr);

// File layer. Writing is atomic (temporary file, fsync, rename, folder sync) and raises
// Error("Cannot create file " + path) when the file cannot be created, or the run-time I/O
// error of a failed write. Reading raises Error("Cannot open file " + path) when the file
// cannot be opened, PacketError when it is not a valid packet. A 0-byte file reads as an
// empty Packet (no packet).
void WritePacketFile(const std::string& path, const Packet& packet, PacketForm form,
                     const std::vector<std::uint32_t>* order = nullptr);
Packet ReadPacketFile(const std::string& path);
// As ReadPacketFile, but returns false (and leaves `out` alone) when no file of that name
// exists (ENOENT, or a folder part that is not a folder).
bool TryReadPacketFile(const std::string& path, Packet& out);

// As ReadPacketFile, for one-shot programs that read a file once and end (the cds commands):
// the bytes of a binary packet stay in a read-only private mapping of the file instead of a
// copy in fresh memory, which saves the copy and the page faults of a new buffer. The packet
// then depends on the file: if another program truncates it while the packet lives, the next
// read of a page past the new end raises SIGBUS (see InstallMappedReadFaultHandler). Our own
// writers replace a file by rename, which leaves a mapping as it was. A long-running program
// (the client's record sets) reads with ReadPacketFile. A file in the XML form, or one that
// cannot be mapped, is read as ReadPacketFile reads it.
Packet ReadPacketFileMapped(const std::string& path);

// ReadPacketFileMapped in two steps with the checksum left to the caller, so that a one-shot
// program can hash the bytes on one thread while it decodes and reads the packet on another.
// The constructor opens and maps the file (pages are mapped as they are first read) and raises
// what ReadPacketFileMapped raises for a file that cannot be opened; a file in the XML form, or
// one that cannot be mapped, is read and verified at once. verifyChecksum() hashes the mapped
// bytes and raises PacketError("Packet checksum mismatch") when they differ from the file's
// checksum; it may run on any thread, at any time while this object lives, also before or
// during decode(), and the bytes it reads stay mapped until it returns. decode() hands out the
// packet, decoded against the checksum the file holds: until verifyChecksum() has returned
// without raising, the packet may be damaged (its structure is checked, so reading it is
// safe), and nothing derived from it may be shown. A file whose decode fails is read again as
// ReadPacketFileMapped reads it, which raises the error that would have raised, so a checksum
// mismatch is told before a damaged structure (should the file have been replaced between the
// two reads, verifyChecksum() still tells of the first bytes). decode() is called at most once.
class MappedPacketFile {
  public:
    explicit MappedPacketFile(const std::string& path);
    ~MappedPacketFile();
    MappedPacketFile(const MappedPacketFile&) = delete;
    MappedPacketFile& operator=(const MappedPacketFile&) = delete;

    void verifyChecksum() const;
    Packet decode();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// For one-shot programs that read with ReadPacketFileMapped: a SIGBUS raised by a read of a
// mapped packet file's bytes (the file was cut short by another program) writes `message` to
// stderr and ends the process at once with status 1. Any other SIGBUS keeps its default
// action. Installing again replaces the message.
void InstallMappedReadFaultHandler(std::string message);

}  // namespace kodrun
