// Packet files: read in pieces with the checksum computed as the bytes arrive, or mapped for
// one-shot readers; written atomically through AtomicFileWriter.
#include <cerrno>
#include <cstdint>
#include <memory>

#include "engine/Packet.h"
#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"
#include "os/Env.h"
#include "util/AtomicFile.h"
#include "util/WriteBehind.h"

namespace kodrun {

namespace pf = packet_format;

namespace {

// Reads up to `n` bytes at `p`; returns how many arrived before the end of the file.
std::size_t ReadSome(os::File& file, char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        std::size_t r = 0;
        if (const int code = file.read(p + got, n - got, r))
            RaiseInOutError(code);
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

// The copying read: the bytes go into a buffer of their own, hashed piece by piece while each
// piece is still in the cache.
Packet ReadCopy(os::File& fd, std::size_t size) {
    PacketBytes bytes;
    bytes.buffer = std::make_unique_for_overwrite<char[]>(size);
    char* data = bytes.buffer.get();
    // The first piece tells the form; only the binary form is hashed.
    std::size_t got = ReadSome(fd, data, std::min(size, pf::kIoChunkSize));
    const bool binary = HasBinaryMagic(data, got);
    PacketChecksumState hash;
    const std::size_t hashed = size >= pf::kChecksumSize ? size - pf::kChecksumSize : 0;
    auto hashUpTo = [&](std::size_t from, std::size_t to) {
        to = std::min(to, hashed);
        if (binary && to > from)
            hash.update(data + from, to - from);
    };
    hashUpTo(0, got);
    while (got < size) {
        const std::size_t n = ReadSome(fd, data + got, std::min(size - got, pf::kIoChunkSize));
        if (n == 0)
            break;  // the file shrank while being read: the packet check reports it
        hashUpTo(got, got + n);
        got += n;
    }
    bytes.size = got;
    if (!binary)
        return DecodeXmlPacket(std::move(bytes));
    const std::uint64_t sum =
        got == size ? hash.digest()
                    : PacketChecksum(data, got >= pf::kChecksumSize ? got - pf::kChecksumSize : 0);
    return Packet::adopt(DecodeBinaryPacket(std::move(bytes), sum));
}

// The mapped read of a binary packet. Returns false, having touched nothing, when the file
// cannot be mapped or is not in the binary form (the XML form is parsed in place and needs a
// writable copy).
bool ReadMapped(os::File& fd, std::size_t size, Packet& out) {
    // Pages are mapped as the hash first reads them: in batches around each fault, which
    // costs less than mapping every page before the hash starts.
    std::unique_ptr<os::MappedRegion> region;
    if (os::Env::Default().mapFile(fd, size, region, os::MapPages::OnTouch) != 0)
        return false;
    auto mapping = std::make_unique<PacketFileMapping>(std::move(region));
    const char* data = mapping->data();
    if (!HasBinaryMagic(data, size))
        return false;
    const std::uint64_t sum =
        PacketChecksum(data, size >= pf::kChecksumSize ? size - pf::kChecksumSize : 0);
    PacketBytes bytes;
    bytes.mapping = std::move(mapping);
    bytes.size = size;
    out = Packet::adopt(DecodeBinaryPacket(std::move(bytes), sum));
    return true;
}

// Returns false when the file does not exist.
bool ReadFile(const std::string& path, Packet& out, bool mapped) {
    std::unique_ptr<os::File> fd;
    if (const int code = os::Env::Default().openFile(path, os::OpenMode::Read, 0, fd)) {
        if (code == ENOENT || code == ENOTDIR)
            return false;
        throw Error("Cannot open file " + path);
    }
    os::FileInfo info;
    if (fd->info(info) != 0 || info.kind != os::FileKind::Regular)
        throw Error("Cannot open file " + path);
    const auto size = static_cast<std::size_t>(info.size);
    if (size == 0) {
        out = Packet();
        return true;
    }
    if (!mapped || !ReadMapped(*fd, size, out))
        out = ReadCopy(*fd, size);
    return true;
}

}  // namespace

bool TryReadPacketFile(const std::string& path, Packet& out) {
    Packet read;
    if (!ReadFile(path, read, false))
        return false;
    out = std::move(read);
    return true;
}

Packet ReadPacketFile(const std::string& path) {
    Packet out;
    if (!ReadFile(path, out, false))
        throw Error("Cannot open file " + path);
    return out;
}

Packet ReadPacketFileMapped(const std::string& path) {
    Packet out;
    if (!ReadFile(path, out, true))
        throw Error("Cannot open file " + path);
    return out;
}

struct MappedPacketFile::State {
    std::string path;
    // Set when the file is mapped and in the binary form (the check reads it even after a
    // failed decode has read the file again).
    std::shared_ptr<const PacketFileMapping> mapping;
    std::uint64_t stored = 0;  // the checksum the file holds
    Packet readAtOnce;         // the XML form, or a file that could not be mapped
};

MappedPacketFile::MappedPacketFile(const std::string& path) : state_(std::make_unique<State>()) {
    state_->path = path;
    std::unique_ptr<os::File> fd;
    if (os::Env::Default().openFile(path, os::OpenMode::Read, 0, fd) == 0) {
        os::FileInfo info;
        std::unique_ptr<os::MappedRegion> region;
        if (fd->info(info) == 0 && info.kind == os::FileKind::Regular && info.size > 0 &&
            os::Env::Default().mapFile(*fd, static_cast<std::size_t>(info.size), region,
                                       os::MapPages::OnTouch) == 0) {
            auto mapping = std::make_shared<const PacketFileMapping>(std::move(region));
            const char* data = mapping->data();
            const std::size_t size = mapping->size();
            if (HasBinaryMagic(data, size) && size >= pf::kChecksumSize) {
                state_->stored = LoadU64(data + size - pf::kChecksumSize);
                state_->mapping = std::move(mapping);
                return;
            }
        }
    }
    state_->readAtOnce = ReadPacketFileMapped(path);
}

MappedPacketFile::~MappedPacketFile() = default;

void MappedPacketFile::verifyChecksum() const {
    // The copy keeps the bytes mapped while they are hashed, whatever decode() does meanwhile.
    const std::shared_ptr<const PacketFileMapping> mapping = state_->mapping;
    if (!mapping)
        return;
    if (PacketChecksum(mapping->data(), mapping->size() - pf::kChecksumSize) != state_->stored)
        throw PacketError("Packet checksum mismatch");
}

Packet MappedPacketFile::decode() {
    if (!state_->mapping)
        return std::move(state_->readAtOnce);
    PacketBytes bytes;
    bytes.mapping = state_->mapping;
    bytes.size = state_->mapping->size();
    try {
        return Packet::adopt(DecodeBinaryPacket(std::move(bytes), state_->stored));
    } catch (const PacketError&) {
        // Read again, so that the fault is told as ReadPacketFileMapped tells it (a checksum
        // mismatch before a damaged structure).
    }
    return ReadPacketFileMapped(state_->path);
}

void InstallMappedReadFaultHandler(std::string message) {
    os::SetMappedReadFaultMessage(std::move(message));
}

void WritePacketFile(const std::string& path, const Packet& packet, PacketForm form,
                     const std::vector<std::uint32_t>* order) {
    std::unique_ptr<AtomicFileWriter> writer;
    try {
        writer = std::make_unique<AtomicFileWriter>(path);
    } catch (const InOutError&) {
        throw Error("Cannot create file " + path);
    }
    const ByteSink toFile = [&writer](std::string_view piece) { writer->write(piece); };
    if (order) {
        // Gathering the records in another order is processor work on every piece: it goes on
        // while the pieces before are written.
        WriteBehind behind(toFile);
        EncodePacket(
            packet, form, [&behind](std::string_view piece) { behind.put(piece); }, order);
        behind.finish();
    } else {
        EncodePacket(packet, form, toFile, order);
    }
    writer->commit();
}

}  // namespace kodrun
