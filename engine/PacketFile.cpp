// Packet files: read in pieces with the checksum computed as the bytes arrive, or mapped for
// one-shot readers; written atomically through AtomicFileWriter.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>

#include "engine/Packet.h"
#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"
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

// The address ranges of the live mappings, read by the fault handler: lock-free atomics only.
// A mapping beyond the last slot is not listed (a fault in it keeps the default action).
constexpr int kMappingSlots = 16;
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
std::atomic<std::uintptr_t> gMappedBegin[kMappingSlots];
std::atomic<std::uintptr_t> gMappedEnd[kMappingSlots];

bool InMappedFile(std::uintptr_t address) {
    for (int i = 0; i < kMappingSlots; ++i) {
        const std::uintptr_t begin = gMappedBegin[i].load();
        const std::uintptr_t end = gMappedEnd[i].load();
        if (begin != 0 && address >= begin && address < end)
            return true;
    }
    return false;
}

// The fault handler's message: replaced only by InstallMappedReadFaultHandler.
std::atomic<const std::string*> gFaultMessage{nullptr};

void OnBusError(int signal, siginfo_t* info, void*) {
    const std::string* message = gFaultMessage.load();
    if (message && info->si_code > 0 &&
        InMappedFile(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        const char* p = message->data();
        std::size_t left = message->size();
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, p, left);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(1);
    }
    // Not a read of a mapped packet file: the default action (the signal is blocked here and
    // is delivered on return, before the faulting access runs again).
    const int savedErrno = errno;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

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

// The copying read: the bytes go into a buffer of their own, hashed piece by piece while each
// piece is still in the cache.
Packet ReadCopy(int fd, std::size_t size) {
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
bool ReadMapped(int fd, std::size_t size, Packet& out) {
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED)
        return false;
    std::unique_ptr<PacketFileMapping> mapping;
    try {
        mapping = std::make_unique<PacketFileMapping>(static_cast<const char*>(address), size);
    } catch (...) {
        ::munmap(address, size);
        throw;
    }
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
    if (!mapped || !ReadMapped(fd.get(), size, out))
        out = ReadCopy(fd.get(), size);
    return true;
}

}  // namespace

PacketFileMapping::PacketFileMapping(const char* data, std::size_t size)
    : data_(data), size_(size), slot_(-1) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (int i = 0; i < kMappingSlots && slot_ < 0; ++i) {
        std::uintptr_t free = 0;
        if (gMappedBegin[i].compare_exchange_strong(free, begin)) {
            gMappedEnd[i].store(begin + size);
            slot_ = i;
        }
    }
}

PacketFileMapping::~PacketFileMapping() {
    if (slot_ >= 0) {
        gMappedEnd[slot_].store(0);
        gMappedBegin[slot_].store(0);
    }
    ::munmap(const_cast<char*>(data_), size_);
}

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

void InstallMappedReadFaultHandler(std::string message) {
    const std::string* old = gFaultMessage.exchange(new std::string(std::move(message)));
    delete old;
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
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
