/*
 * Takes a subcommand from its argument list to its exit status. RunCdsCommand wraps the command's
 * body; the parsers and readers called inside it report trouble by throwing, and the type of the
 * exception selects the message and the status. The mapped readers install their fault handler
 * before they touch the file, and one of them runs the checksum beside the decoding and the
 * caller's work.
 */
#include "tools/CdsCli.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "catalogue/CatalogueSets.h"
#include "util/Cp1251.h"

namespace kodrun {

namespace {

// Runs the conversion to CP1251 only for its verdict. A NotInCodePage failure counts as valid,
// since it concerns a character the code page lacks, not malformed bytes.
bool IsValidUtf8(const std::string& s) {
    std::string ignored;
    Cp1251Failure failure;
    if (Cp1251FromUtf8(s, ignored, &failure))
        return true;
    return failure.kind == Cp1251Failure::Kind::NotInCodePage;
}

}  // namespace

CdsArgs ParseCdsArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
                     std::size_t positionals) {
    CdsArgs args;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-", "-x" and an empty string are positional; only a leading "--" marks an
        // option.
        if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            args.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits, so "--set=a=b" has the value "a=b", and "--set=" an empty
        // one. Without "=", substr takes the whole argument as the name.
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        bool known = false;
        for (const auto& o : valueOptions)
            known = known || o == name;
        if (!known)
            throw UsageError("unknown option " + name);
        std::string value;
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like: "--set --x" gives the value
            // "--x". Advancing `i` keeps it from being read again.
            value = argv[++i];
        } else {
            throw UsageError("option " + name + " needs a value");
        }
        // emplace does not overwrite an existing key, so its false result reveals a repeated
        // option.
        if (!args.options.emplace(name, value).second) {
            throw UsageError("option " + name + " given twice");
        }
    }
    if (args.positional.size() != positionals) {
        throw UsageError(args.positional.size() < positionals ? "missing arguments"
                                                              : "too many arguments");
    }
    return args;
}

CatalogueSet SetByName(const std::string& name) {
    if (name == "topics")
        return CatalogueSet::Topics;
    if (name == "groups")
        return CatalogueSet::Groups;
    if (name == "functions")
        return CatalogueSet::Functions;
    throw UsageError("unknown set \"" + name + "\" (topics, groups or functions)");
}

std::string TerminalText(const std::string& message) {
    return IsValidUtf8(message) ? message : Utf8FromCp1251(message);
}

int RunCdsCommand(const std::string& name, const std::string& usage,
                  const std::function<int()>& body) {
    // The first matching handler wins, so the narrow types must stand before std::exception. Only
    // the usage handler returns by itself; the others fall through to status 1.
    try {
        return body();
    } catch (const UsageError& e) {
        std::cerr << "cds " << name << ": " << TerminalText(e.what()) << "\n"
                  << "usage: cds " << name << " " << usage << "\n";
        return 2;
    } catch (const FileContextError& e) {
        std::cerr << "cds " << name << ": " << e.file() << ": " << TerminalText(e.what()) << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "cds " << name << ": out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "cds " << name << ": " << TerminalText(e.what()) << "\n";
    }
    return 1;
}

std::uint64_t ParseCount(const std::string& text, const std::string& what, std::uint64_t max) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // For an unsigned type from_chars takes no sign and no leading space, and reports overflow in
    // `ec`. It stops at the first non-digit, so comparing `ptr` with the end is what rejects
    // "12x".
    const auto r = std::from_chars(text.data(), end, value);
    if (text.empty() || r.ec != std::errc() || r.ptr != end || value > max) {
        throw UsageError(what + " must be a whole number from 0 to " + std::to_string(max) +
                         ", not \"" + text + "\"");
    }
    return value;
}

Packet ReadMappedInput(const std::string& command, const std::string& path) {
    InstallMappedReadFaultHandler("cds " + command + ": " + path + " changed while being read\n");
    return ReadPacketFileMapped(path);
}

void ReadMappedInputCheckedAlongside(const std::string& command, const std::string& path,
                                     const std::function<void(Packet&)>& work) {
    InstallMappedReadFaultHandler("cds " + command + ": " + path + " changed while being read\n");
    MappedPacketFile file(path);
    // Each pointer is written by one thread only and read after the join, so no lock is needed.
    std::exception_ptr checkFailure, decodeFailure, workFailure;
    auto check = [&] {
        try {
            file.verifyChecksum();
        } catch (...) {
            checkFailure = std::current_exception();
        }
    };
    auto decodeAndWork = [&] {
        try {
            // The packet lives only inside this lambda, so `work` must not keep a reference to it.
            // The inner try separates a failure of `work` from one of decoding; at most one of the
            // two is ever set.
            Packet packet = file.decode();
            try {
                work(packet);
            } catch (...) {
                workFailure = std::current_exception();
            }
        } catch (...) {
            decodeFailure = std::current_exception();
        }
    };
    // The hash, one pass over every byte, is the longest piece that cannot be split, so it
    // runs here at once; the decode and `work` go to a thread of their own, which may take
    // a while to get a processor.
    std::thread worker;
    // If no thread can be started, `worker` stays unjoinable, which the test after the check uses
    // to run the job here instead.
    try {
        worker = std::thread(decodeAndWork);
    } catch (const std::system_error&) {
    }
    check();
    if (worker.joinable())
        worker.join();
    else
        decodeAndWork();
    // A failed decode has read the file again and raised the first of its faults in the
    // engine's order, the checksum included.
    if (decodeFailure)
        std::rethrow_exception(decodeFailure);
    if (checkFailure)
        std::rethrow_exception(checkFailure);
    if (workFailure)
        std::rethrow_exception(workFailure);
}

Packet ReadMappedPacketToPrint(const std::string& command, const std::string& path) {
    Packet packet;
    try {
        packet = ReadMappedInput(command, path);
    } catch (const PacketError& e) {
        throw FileContextError(path, e.what());
    }
    if (packet.empty())
        throw FileContextError(path, "holds no packet (0-byte file)");
    return packet;
}

}  // namespace kodrun
