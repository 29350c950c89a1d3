// Packet files: read in pieces with the checksum computed as the bytes arrive, written
// atomically through AtomicFileWriter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <memory>

#include "platform/Packet.h"
#include "platform/PacketFormat.h"
#include "platform/PacketImpl.h"
#include "util/AtomicFile.h"

namespace kodrun {

namespace pf = packet_format;

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

struct XxhState {
    XxhState() : state(XXH3_createState()) {
        if (!state)
            throw std::bad_alloc();
        XXH3_64bits_reset_withSeed(state, pf::kChecksumSeed);
    }
    ~XxhState() { XXH3_freeState(state); }
    XXH3_state_t* state;
};

// Reads up to `n` bytes at `p`; returns how many arrived before the end of the file.
std::size_t ReadSome(int fd, char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            RaiseInOutError(errno);
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// nullopt-like: returns false when the file does not exist.
bool ReadFile(const std::string& path, Packet& out) {
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw Error("Cannot open file " + path);
    }
    Fd fd(raw);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Error("Cannot open file " + path);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
        out = Packet();
        return true;
    }

    PacketBytes bytes;
    bytes.buffer = std::make_unique_for_overwrite<char[]>(size);
    char* data = bytes.buffer.get();
    // The first piece tells the form. The binary form is hashed piece by piece as it arrives,
    // while the piece is still in the cache.
    std::size_t got = ReadSome(fd.get(), data, std::min(size, pf::kIoChunkSize));
    const bool binary = HasBinaryMagic(data, got);
    XxhState hash;
    const std::size_t hashed = size >= pf::kChecksumSize ? size - pf::kChecksumSize : 0;
    auto hashUpTo = [&](std::size_t from, std::size_t to) {
        to = std::min(to, hashed);
        if (binary && to > from)
            XXH3_64bits_update(hash.state, data + from, to - from);
    };
    hashUpTo(0, got);
    while (got < size) {
        const std::size_t n =
            ReadSome(fd.get(), data + got, std::min(size - got, pf::kIoChunkSize));
        if (n == 0)
            break;  // the file shrank while being read: the packet check reports it
        hashUpTo(got, got + n);
        got += n;
    }
    bytes.size = got;
    if (binary) {
        const std::uint64_t sum =
            got == size
                ? XXH3_64bits_digest(hash.state)
                : PacketChecksum(data, got >= pf::kChecksumSize ? got - pf::kChecksumSize : 0);
        out = Packet::adopt(DecodeBinaryPacket(std::move(bytes), sum));
    } else {
        out = DecodeXmlPacket(std::move(bytes));
    }
    return true;
}

}  // namespace

bool TryReadPacketFile(const std::string& path, Packet& out) {
    Packet read;
    if (!ReadFile(path, read))
        return false;
    out = std::move(read);
    return true;
}

Packet ReadPacketFile(const std::string& path) {
    Packet out;
    if (!ReadFile(path, out))
        throw Error("Cannot open file " + path);
    return out;
}

void WritePacketFile(const std::string& path, const Packet& packet, PacketForm form,
                     const std::vector<std::uint32_t>* order) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Error("Cannot create file " + path);
    std::unique_ptr<AtomicFileWriter> writer;
    try {
        writer = std::make_unique<AtomicFileWriter>(path);
    } catch (const InOutError&) {
        throw Error("Cannot create file " + path);
    }
    EncodePacket(
        packet, form, [&writer](std::string_view piece) { writer->write(piece); }, order);
    writer->commit();
}

}  // namespace kodrun
