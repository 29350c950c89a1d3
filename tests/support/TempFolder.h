#pragma once
// The one temporary folder of the tests: a fresh folder under the system's temporary folder,
// removed with everything in it when the object goes. Every fixture that needs a scratch or
// program folder holds one of these.
#include <string>
#include <vector>

namespace kodrun::test {

class TempFolder {
  public:
    // Makes the folder ("<tmp>/kodrun-<what>-XXXXXX"); throws std::runtime_error when it cannot.
    explicit TempFolder(const std::string& what = "test");
    ~TempFolder();  // removes the folder and everything in it; never throws
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }  // without a trailing '/'
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Sorted names of the entries in the folder (temporaries of interrupted writes included).
    std::vector<std::string> names() const;

  private:
    std::string path_;
};

// Whole-file helpers for fixtures. ReadBytes gives "" for a file that cannot be opened (a test
// compares it with what it expects); WriteBytes throws std::runtime_error when it cannot write.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

}  // namespace kodrun::test
