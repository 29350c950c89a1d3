#pragma once
// Several whole files replaced together: either every target gets its new content or none
// does, even when the process is killed in the middle (the record-set files of a catalogue,
// say, which only make sense as one generation).
//
// How (the format is written down in docs/file_helpers.md):
// 1. stage: each new content goes, through the atomic writer, to a staged file beside its
//    target (target name + kStagedSuffix), synced;
// 2. decide: a journal naming the targets is written atomically into the group's folder
//    (kJournalName); from the moment it exists the commit is decided;
// 3. commit: each staged file is renamed over its target, the folders are synced, and the
//    journal is removed.
// A failure before the journal exists removes the staged files and leaves every target as it
// was; a kill before it leaves staged files that the next CompletePendingCommit removes; a kill
// after it leaves a journal that the next CompletePendingCommit carries out.
//
// Targets follow the rules of the atomic writer (util/AtomicFile.h): a symbolic link is
// followed and the file it ends at is staged and replaced in its own folder (the journal then
// names that file), an existing file's permission bits are kept, a character device or a FIFO
// with a reader is written straight through when it is staged (it takes no part in the
// commit), and a folder or any other kind of file is refused. All file work goes through
// os::Env::Default().
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kodrun {

inline constexpr char kStagedSuffix[] = ".~new";
inline constexpr char kJournalName[] = "~commit.jnl";

class FileGroupCommit {
  public:
    using Sink = std::function<void(std::string_view)>;

    // Targets are named relative to `folder` (with its trailing separator), in it or below it.
    explicit FileGroupCommit(std::string folder);
    // Without commit(): the staged files are removed and every target stays as it was.
    ~FileGroupCommit();
    FileGroupCommit(const FileGroupCommit&) = delete;
    FileGroupCommit& operator=(const FileGroupCommit&) = delete;

    // Stages the new content of a target: `write` is given a sink that takes the content in
    // pieces. Raises Error("Cannot create file " + full target path) when the staged file
    // cannot be created, the run-time I/O error of a failed write ("Disk full", ...), or what
    // `write` raises.
    void stage(const std::string& target, const std::function<void(const Sink&)>& write);
    // Stages a copy of an existing file's bytes. Raises as above, and Error("Cannot open file "
    // + source) when the source cannot be read.
    void stageCopy(const std::string& target, const std::string& source);

    // Replaces every staged target. Raises the I/O error of the journal or of a rename; a
    // failure before the journal exists leaves every target as it was, one after it leaves the
    // journal for CompletePendingCommit.
    void commit();

  private:
    std::string folder_;
    std::vector<std::string> targets_;  // the files replaced, links followed, relative to
                                        // folder_ when below it, else full paths
    bool decided_ = false;
};

// Carries out a commit that a kill interrupted in `folder`: with a journal there, each staged
// file it names that is still there is renamed over its target and the journal removed;
// without one, the staged files of `targets` (relative names) left by a commit that never got
// that far are removed. Raises the I/O error of a rename that fails (the journal then stays).
void CompletePendingCommit(const std::string& folder, const std::vector<std::string>& targets);

}  // namespace kodrun
